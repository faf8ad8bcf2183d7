#pragma once
// The insides of the fuzzy score (OrvoCore/Fuzzy.hpp) that the search index shares and
// the project's own tests reach. Not part of the installed interface (this folder is not
// copied with the headers) and not exported: tests link the core layer itself.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

namespace OrvoCore {
class SearchKey;
class SearchQuery;
}  // namespace OrvoCore

namespace OrvoCore::Fuzzy::detail {

// The tier values, shared by every path that scores like Fuzzy::score. Operand order is
// fixed here so that all of them round alike.
inline double prefixScore(std::size_t textLength, std::size_t queryLength) {
    return 0.95 - std::min(0.002 * static_cast<double>(textLength - queryLength), 0.1);
}
inline double subsequenceScore(std::size_t queryLength, std::size_t span) {
    return 0.25 + 0.3 * (static_cast<double>(queryLength) / static_cast<double>(span));
}
constexpr double exactScore = 1.0;
constexpr double wordStartScore = 0.82;
constexpr double initialsScore = 0.78;
constexpr double substringScore = 0.7;
constexpr double keywordFactor = 0.9;

// The character-by-character path that every text takes when it is not plain ASCII.
// Fuzzy::score takes a byte-wise path for ASCII texts that must agree with this one to
// the last bit; tests compare the two.
std::optional<double> scoreByCharacters(std::string_view query, std::string_view text);
// The byte-wise path; absent also when either text is not eligible for it (returns
// false in `eligible`).
std::optional<double> scoreAscii(std::string_view query, std::string_view text, bool& eligible);
// The byte-wise tiers of that path, for ASCII without a CR LF pair: q (n bytes) is
// lower-cased and trimmed, t (m bytes) is compared lower-cased on the fly.
std::optional<double> scoreBytes(const unsigned char* q, std::size_t n, const unsigned char* t, std::size_t m);

// SearchKey::score without the check of the key's byte summary: every key walked.
// Tests compare the two.
std::optional<double> scoreKeyFully(const SearchQuery& query, const SearchKey& key);

}  // namespace OrvoCore::Fuzzy::detail
