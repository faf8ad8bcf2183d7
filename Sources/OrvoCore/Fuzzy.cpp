#include "OrvoCore/Fuzzy.hpp"

#include <unicode/utf8.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "OrvoCore/Internal/FuzzyDetail.hpp"
#include "Platform/Text.hpp"

namespace OrvoCore::Fuzzy {

namespace {

// ---------------------------------------------------------------- general path

bool isWordCharacter(const std::string& character) {
    char32_t c = Platform::Text::firstScalar(character);
    return Platform::Text::isLetter(c) || Platform::Text::isNumber(c);
}

using Characters = std::vector<std::string>;

bool matchesAt(const Characters& text, std::size_t at, const Characters& part) {
    if (at + part.size() > text.size()) return false;
    for (std::size_t i = 0; i < part.size(); ++i)
        if (text[at + i] != part[i]) return false;
    return true;
}

// ---------------------------------------------------------------- ASCII path

inline unsigned char lowerByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

inline bool isWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The word-at-a-time scans below read the lowest address as the lowest byte.
static_assert(std::endian::native == std::endian::little);

// Plain ASCII has one character per byte, except that a CR followed by an LF is one
// character: such texts take the general path.
bool isSimpleAscii(std::string_view s) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const char* p = s.data();
    const std::size_t n = s.size();
    std::uint64_t high = 0, carriageReturns = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        high |= word;
        std::uint64_t x = word ^ (ones * '\r');  // a zero byte where there was a CR
        carriageReturns |= (x - ones) & ~x;
    }
    if (i < n && n >= 8) {
        // The last, partly read word again, overlapping the one before.
        std::uint64_t word;
        std::memcpy(&word, p + n - 8, 8);
        high |= word;
        std::uint64_t x = word ^ (ones * '\r');
        carriageReturns |= (x - ones) & ~x;
    } else {
        for (; i < n; ++i) {
            auto c = static_cast<unsigned char>(p[i]);
            high |= c;
            if (c == '\r') carriageReturns |= highs;
        }
    }
    if (high & highs) return false;
    if (carriageReturns & highs) return s.find("\r\n") == std::string_view::npos;
    return true;
}

}  // namespace

std::optional<double> detail::scoreBytes(const unsigned char* q, std::size_t n, const unsigned char* t, std::size_t m) {
    if (n == 0) return 0.0;
    if (m == 0) return std::nullopt;
    // A byte b lower-cases to a letter c exactly when (b | 0x20) == c, and to any
    // other byte c only when b == c.
    auto caseBit = [](unsigned char c) -> unsigned char { return (c >= 'a' && c <= 'z') ? 0x20 : 0; };
    // Eight bytes at a time: a zero byte in (word | bits) ^ pattern is a match, and the
    // lowest flagged byte is the first one.
    auto find = [t, m](std::size_t i, unsigned char c, unsigned char bit) {
        constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
        const std::uint64_t pattern = ones * c, bits = ones * bit;
        for (; i + 8 <= m; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, t + i, 8);
            std::uint64_t x = (word | bits) ^ pattern;
            std::uint64_t zero = (x - ones) & ~x & highs;
            if (zero != 0) return i + static_cast<std::size_t>(std::countr_zero(zero) >> 3);
        }
        if (i < m && m >= 8) {
            // The rest within the last eight bytes, ignoring those before i.
            std::uint64_t word;
            std::memcpy(&word, t + m - 8, 8);
            std::uint64_t x = (word | bits) ^ pattern;
            // Bytes before i become 0xFF: never a match, and no borrow into the next byte.
            x |= ~(~std::uint64_t{0} << (8 * (i - (m - 8))));
            std::uint64_t zero = (x - ones) & ~x & highs;
            return zero != 0 ? m - 8 + static_cast<std::size_t>(std::countr_zero(zero) >> 3) : m;
        }
        for (; i < m; ++i)
            if (static_cast<unsigned char>(t[i] | bit) == c) return i;
        return m;
    };
    // Every tier that scores needs the query's characters in order somewhere in the
    // text, so the greedy walk of the last tier comes first and turns most texts away.
    std::size_t firstMatch = 0, lastMatch = 0, i = 0;
    for (std::size_t j = 0; j < n; ++j, ++i) {
        const unsigned char c = q[j];
        i = find(i, c, caseBit(c));
        if (i == m) return std::nullopt;
        if (j == 0) firstMatch = i;
        lastMatch = i;
    }

    auto matches = [&](std::size_t at) {
        for (std::size_t i = 0; i < n; ++i)
            if (lowerByte(t[at + i]) != q[i]) return false;
        return true;
    };
    if (firstMatch == 0 && n <= m && matches(0)) {
        if (n == m) return exactScore;
        return prefixScore(m, n);
    }
    bool queryIsWord = true;
    for (std::size_t i = 0; i < n; ++i)
        if (!isWordByte(q[i])) { queryIsWord = false; break; }
    std::size_t firstWordStart = 0;
    while (firstWordStart < m && !isWordByte(t[firstWordStart])) ++firstWordStart;
    // Every contiguous match begins at an occurrence of the query's first character,
    // the first of which the walk above found. A match at a word start other than the
    // first one is the best remaining tier; any other match is a substring.
    bool substring = false;
    const unsigned char head = q[0], headBit = caseBit(head);
    for (std::size_t at = firstMatch; at + n <= m; at = find(at + 1, head, headBit)) {
        if (!matches(at)) continue;
        if (queryIsWord && at != firstWordStart && (at == 0 || !isWordByte(t[at - 1]))) return wordStartScore;
        substring = true;
    }
    if (n >= 2) {
        std::size_t k = 0;
        for (std::size_t i = firstWordStart; i < m && k < n; ++i) {
            if (!isWordByte(t[i]) || (i > 0 && isWordByte(t[i - 1]))) continue;
            if (lowerByte(t[i]) != q[k]) break;
            ++k;
        }
        if (k == n) return initialsScore;
    }
    if (substring) return substringScore;
    return subsequenceScore(n, lastMatch - firstMatch + 1);
}

namespace detail {

std::optional<double> scoreByCharacters(std::string_view query, std::string_view text) {
    namespace T = Platform::Text;
    // A list is scored against one query at a time: keep the last prepared query.
    struct PreparedQuery {
        bool ready = false;
        std::string raw;
        std::string normalized;
        Characters characters;
    };
    thread_local PreparedQuery last;
    if (!last.ready || last.raw != query) {
        last.ready = false;
        last.raw.assign(query);
        last.normalized = T::nfc(T::trimmingWhitespace(T::lowercased(query)));
        last.characters = T::characters(last.normalized);
        last.ready = true;
    }
    const Characters& q = last.characters;
    if (q.empty()) return 0.0;
    const std::string normalizedText = T::nfc(T::lowercased(text));
    // Every scoring tier needs the query's characters in order in the text, and then
    // its bytes in order in the text's bytes: most texts are turned away here, before
    // any character breaking.
    {
        std::size_t j = 0;
        const std::string& qb = last.normalized;
        for (std::size_t i = 0; i < normalizedText.size() && j < qb.size(); ++i)
            if (normalizedText[i] == qb[j]) ++j;
        if (j < qb.size()) return std::nullopt;
    }
    const Characters t = T::characters(normalizedText);
    if (t.empty()) return std::nullopt;
    if (q == t) return exactScore;
    if (matchesAt(t, 0, q)) return prefixScore(t.size(), q.size());

    // Words: maximal runs of letters and numbers, as (start, length).
    std::vector<std::pair<std::size_t, std::size_t>> words;
    for (std::size_t i = 0; i < t.size();) {
        if (!isWordCharacter(t[i])) { ++i; continue; }
        std::size_t start = i;
        while (i < t.size() && isWordCharacter(t[i])) ++i;
        words.emplace_back(start, i - start);
    }
    for (std::size_t w = 1; w < words.size(); ++w)
        if (words[w].second >= q.size() && matchesAt(t, words[w].first, q)) return wordStartScore;
    if (q.size() >= 2 && words.size() >= q.size()) {
        bool initials = true;
        for (std::size_t k = 0; k < q.size() && initials; ++k) initials = t[words[k].first] == q[k];
        if (initials) return initialsScore;
    }
    for (std::size_t at = 0; at + q.size() <= t.size(); ++at)
        if (matchesAt(t, at, q)) return substringScore;

    std::size_t j = 0, firstMatch = 0, lastMatch = 0;
    for (std::size_t i = 0; i < t.size() && j < q.size(); ++i) {
        if (t[i] != q[j]) continue;
        if (j == 0) firstMatch = i;
        lastMatch = i;
        ++j;
    }
    if (j < q.size()) return std::nullopt;
    return subsequenceScore(q.size(), lastMatch - firstMatch + 1);
}

std::optional<double> scoreAscii(std::string_view query, std::string_view text, bool& eligible) {
    // A list is scored against one query at a time: keep the last query, trimmed and
    // lower-cased, with whether it can take this path at all.
    struct PreparedQuery {
        bool ready = false;
        bool simple = false;
        std::string raw;
        std::string lowered;
    };
    thread_local PreparedQuery last;
    if (!last.ready || last.raw != query) {
        last.ready = false;
        last.raw.assign(query);
        last.simple = isSimpleAscii(query);
        last.lowered.clear();
        if (last.simple) {
            // Only spaces and tabs are blanks in ASCII.
            std::size_t begin = 0, end = query.size();
            while (begin < end && (query[begin] == ' ' || query[begin] == '\t')) ++begin;
            while (end > begin && (query[end - 1] == ' ' || query[end - 1] == '\t')) --end;
            for (std::size_t i = begin; i < end; ++i)
                last.lowered.push_back(static_cast<char>(lowerByte(static_cast<unsigned char>(query[i]))));
        }
        last.ready = true;
    }
    eligible = last.simple && isSimpleAscii(text);
    if (!eligible) return std::nullopt;
    return scoreBytes(reinterpret_cast<const unsigned char*>(last.lowered.data()), last.lowered.size(),
                      reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

}  // namespace detail

std::optional<double> score(std::string_view query, std::string_view text) {
    bool eligible = false;
    auto result = detail::scoreAscii(query, text, eligible);
    if (eligible) return result;
    return detail::scoreByCharacters(query, text);
}

std::optional<double> score(std::string_view query, std::string_view title, const std::vector<std::string>& keywords) {
    std::optional<double> best = score(query, title);
    for (const std::string& keyword : keywords) {
        std::optional<double> s = score(query, keyword);
        if (!s) continue;
        double v = detail::keywordFactor * *s;
        if (!best || v > *best) best = v;
    }
    return best;
}

}  // namespace OrvoCore::Fuzzy
