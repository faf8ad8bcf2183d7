#pragma once
// The one fuzzy-match score of the launcher: how well a typed query matches a text,
// from 0 to 1, or absent when it does not match at all. Exact matches beat prefixes,
// which beat later word starts, initials, substrings and finally the query's
// characters in order with few gaps.
#include "OrvoCore/Export.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore::Fuzzy {

// Score of a query in one text. The query is lower-cased and trimmed of spaces and
// tabs, the text lower-cased; both are compared by user-perceived characters under
// canonical equivalence. An empty (or all-blank) query scores 0 against any text.
std::optional<double> score(std::string_view query, std::string_view text);

// The best of the title's score and 0.9 times each keyword's score (a keyword replaces
// the best only when strictly greater); absent when nothing matched.
std::optional<double> score(std::string_view query, std::string_view title,
                            const std::vector<std::string>& keywords);

namespace detail {
// The tier values, shared by every path that scores like this one. Operand order is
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
// `score` takes a byte-wise path for ASCII texts that must agree with this one to
// the last bit; tests compare the two.
std::optional<double> scoreByCharacters(std::string_view query, std::string_view text);
// The byte-wise path; absent also when either text is not eligible for it (returns
// false in `eligible`).
std::optional<double> scoreAscii(std::string_view query, std::string_view text, bool& eligible);
}  // namespace detail

}  // namespace OrvoCore::Fuzzy

ORVO_EXPORT_END
