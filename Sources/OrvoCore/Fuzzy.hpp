#pragma once
// The one fuzzy-match score of the launcher: how well a typed query matches a text,
// from 0 to 1, or absent when it does not match at all. Exact matches beat prefixes,
// which beat later word starts, initials, substrings and finally the query's
// characters in order with few gaps.
#include "OrvoCore/Export.hpp"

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

}  // namespace OrvoCore::Fuzzy

ORVO_EXPORT_END
