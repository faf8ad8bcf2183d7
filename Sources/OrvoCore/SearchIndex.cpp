#include "OrvoCore/SearchIndex.hpp"

#include <string.h>  // memmem

#include <algorithm>
#include <array>
#include <cstdint>

#include "OrvoCore/Fuzzy.hpp"
#include "OrvoCore/Internal/FuzzyDetail.hpp"
#include "Platform/Text.hpp"

namespace OrvoCore {

namespace {

inline bool isWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool allBelow0x80(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool hasCrLf(std::string_view s) { return s.find("\r\n") != std::string_view::npos; }

// Which bytes a text holds: one bit for each ASCII letter (either case) and digit, the
// other bytes sharing the remaining bits. Every tier of the score needs each byte of the
// lower-cased, composed query somewhere in the lower-cased, composed text (the character
// path turns a text away on exactly that before anything else), so a key whose summary
// lacks a bit of the query's cannot match. Shared bits only ever let a key through to
// the walk, never turn one away.
constexpr std::array<std::uint64_t, 256> summaryBits = [] {
    std::array<std::uint64_t, 256> bits{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned bit;
        if (b >= 'a' && b <= 'z') bit = b - 'a';
        else if (b >= 'A' && b <= 'Z') bit = b - 'A';
        else if (b >= '0' && b <= '9') bit = 26 + (b - '0');
        else if (b < 0x80) bit = 36 + b % 12;
        else bit = 48 + (b & 15);
        bits[b] = std::uint64_t{1} << bit;
    }
    return bits;
}();

std::uint64_t byteSummary(std::string_view bytes) {
    std::uint64_t summary = 0;
    for (char c : bytes) summary |= summaryBits[static_cast<unsigned char>(c)];
    return summary;
}

}  // namespace

// ---------------------------------------------------------------- SearchQuery

SearchQuery::SearchQuery(std::string_view typed)
    : text_(Platform::Text::trimmingWhitespace(Platform::Text::lowercased(typed))),
      bytes_(Platform::Text::nfc(text_)) {
    ascii_ = allBelow0x80(bytes_);
    // A CR LF pair is one character to Fuzzy::score but two bytes here; such queries
    // are scored by characters so both ways always agree.
    bytewise_ = ascii_ && !hasCrLf(bytes_);
    // Of the query as the character path prepares it from text(), so that the check
    // before a key's walk holds on every path.
    namespace T = Platform::Text;
    summary_ = byteSummary(T::nfc(T::trimmingWhitespace(T::lowercased(text_))));
}

// ---------------------------------------------------------------- SearchKey

SearchKey::SearchKey(std::string_view text) : text_(text) {
    std::string lower = Platform::Text::lowercased(text_);
    const bool ascii = allBelow0x80(lower);
    // Composed as the character path composes it (ASCII is its own composition).
    summary_ = byteSummary(ascii ? lower : Platform::Text::nfc(lower));
    if (!ascii || hasCrLf(lower)) return;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        auto c = static_cast<unsigned char>(lower[i]);
        if (isWordByte(c) && (i == 0 || !isWordByte(static_cast<unsigned char>(lower[i - 1])))) {
            starts_.push_back(i);
            initials_.push_back(lower[i]);
        }
    }
    bytes_ = std::move(lower);
}

std::optional<double> Fuzzy::detail::scoreKeyFully(const SearchQuery& query, const SearchKey& key) {
    if (!key.bytes() || !query.bytewise()) return Fuzzy::score(query.text(), key.text());
    // The byte tiers of Fuzzy::score for ASCII texts, on the key's lower-cased bytes.
    const std::string& q = query.bytes();
    const std::string& k = *key.bytes();
    return scoreBytes(reinterpret_cast<const unsigned char*>(q.data()), q.size(),
                      reinterpret_cast<const unsigned char*>(k.data()), k.size());
}

std::optional<double> SearchKey::walk(const SearchQuery& query) const { return Fuzzy::detail::scoreKeyFully(query, *this); }

std::optional<double> SearchKey::score(const SearchQuery& query, const SearchKey& title,
                                       const std::vector<SearchKey>& keywords) {
    std::optional<double> best = title.score(query);
    for (const SearchKey& keyword : keywords) {
        std::optional<double> s = keyword.score(query);
        if (!s) continue;
        double v = Fuzzy::detail::keywordFactor * *s;
        if ((!best && v > -1) || (best && v > *best)) best = v;
    }
    return best;
}

// ---------------------------------------------------------------- SearchBody

SearchBody::SearchBody(std::string_view text) : bytes_(Platform::Text::nfc(Platform::Text::lowercased(text))) {}

std::optional<std::size_t> SearchBody::find(std::string_view needle, std::string_view haystack, std::size_t start) {
    if (needle.empty() || start > haystack.size() || needle.size() > haystack.size() - start) return std::nullopt;
    const void* hit = memmem(haystack.data() + start, haystack.size() - start, needle.data(), needle.size());
    if (hit == nullptr) return std::nullopt;
    return static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
}

bool SearchBody::contains(const SearchQuery& query) const {
    const std::string& q = query.bytes();
    if (q.empty()) return true;
    if (bytes_.size() < q.size()) return false;
    return find(q, bytes_, 0).has_value();
}

std::optional<double> SearchBody::score(const SearchQuery& query) const {
    constexpr double boundaryScore = Fuzzy::detail::wordStartScore;
    constexpr double insideScore = Fuzzy::detail::substringScore;
    constexpr int maxOccurrences = 64;
    const std::string& q = query.bytes();
    if (q.empty()) return 0.0;
    auto atBoundary = [this](std::size_t p) {
        if (p == 0) return true;
        auto before = static_cast<unsigned char>(bytes_[p - 1]);
        return before < 0x80 && !isWordByte(before);
    };
    std::optional<std::size_t> p = find(q, bytes_, 0);
    if (!p) return std::nullopt;
    for (int examined = 1;; ++examined) {
        if (atBoundary(*p)) return boundaryScore;
        if (examined == maxOccurrences) return insideScore;
        p = find(q, bytes_, *p + 1);
        if (!p) return insideScore;
    }
}

}  // namespace OrvoCore
