#include "OrvoCore/SearchIndex.hpp"

#include <string.h>  // memmem

#include <algorithm>
#include <cstring>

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

}  // namespace

// ---------------------------------------------------------------- SearchQuery

SearchQuery::SearchQuery(std::string_view typed)
    : text_(Platform::Text::trimmingWhitespace(Platform::Text::lowercased(typed))),
      bytes_(Platform::Text::nfc(text_)) {
    ascii_ = allBelow0x80(bytes_);
    // A CR LF pair is one character to Fuzzy::score but two bytes here; such queries
    // are scored by characters so both ways always agree.
    bytewise_ = ascii_ && !hasCrLf(bytes_);
}

// ---------------------------------------------------------------- SearchKey

SearchKey::SearchKey(std::string_view text) : text_(text) {
    std::string lower = Platform::Text::lowercased(text_);
    if (!allBelow0x80(lower) || hasCrLf(lower)) return;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        auto c = static_cast<unsigned char>(lower[i]);
        if (isWordByte(c) && (i == 0 || !isWordByte(static_cast<unsigned char>(lower[i - 1])))) {
            starts_.push_back(i);
            initials_.push_back(lower[i]);
        }
    }
    bytes_ = std::move(lower);
}

std::optional<double> SearchKey::score(const SearchQuery& query) const {
    using namespace Fuzzy::detail;
    if (!bytes_ || !query.bytewise()) return Fuzzy::score(query.text(), text_);
    const std::string& q = query.bytes();
    const std::string& k = *bytes_;
    const std::size_t n = q.size(), m = k.size();
    if (n == 0) return 0.0;
    if (m < n) return std::nullopt;
    // Every tier below needs the query's bytes in order somewhere in the key, so the
    // greedy walk of the last tier runs first and turns most keys away early. Its first
    // match is also where the earliest occurrence of the query can begin.
    std::size_t j = 0, first = 0, last = 0;
    for (std::size_t i = 0; i < m; ++i) {
        if (k[i] != q[j]) continue;
        if (j == 0) first = i;
        last = i;
        if (++j == n) break;
    }
    if (j != n) return std::nullopt;

    if (first == 0 && std::memcmp(k.data(), q.data(), n) == 0) {
        if (m == n) return exactScore;
        return prefixScore(m, n);
    }
    if (starts_.size() >= 2 && std::all_of(q.begin(), q.end(), [](char c) { return isWordByte(static_cast<unsigned char>(c)); })) {
        for (std::size_t i = 1; i < starts_.size(); ++i) {
            std::size_t s = starts_[i];
            if (s + n <= m && std::memcmp(k.data() + s, q.data(), n) == 0) return wordStartScore;
        }
    }
    if (n != 1 && initials_.size() >= n && std::memcmp(initials_.data(), q.data(), n) == 0) return initialsScore;
    if (SearchBody::find(q, k, first)) return substringScore;
    return subsequenceScore(n, last - first + 1);
}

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
