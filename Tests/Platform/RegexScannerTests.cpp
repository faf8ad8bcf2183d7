/*
 * Checks that RegexScanner reports matches in order, with groups that are views into the searched
 * text, and that a scan can end early. The helper scan() collects the groups of each match as
 * strings; the stopping test calls forEach directly, because it needs its own callback result.
 */
#include "Platform/RegexScanner.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using Platform::RegexScanner;

namespace {

// Returns one row per match, with the whole match first. A group that took no part becomes
// "<absent>", which keeps it apart from an empty one. Returning true asks for the next match.
std::vector<std::vector<std::string>> scan(const RegexScanner& scanner, std::string_view text) {
    std::vector<std::vector<std::string>> out;
    scanner.forEach(text, [&](const RegexScanner::Groups& groups) {
        std::vector<std::string> row;
        for (const auto& g : groups) row.push_back(g ? std::string(*g) : "<absent>");
        out.push_back(std::move(row));
        return true;
    });
    return out;
}

TEST(RegexScanner, GroupsAsViewsIntoTheText) {
    RegexScanner scanner("([a-z]+)=(?:\"([^\"]*)\"|(\\S+))");
    EXPECT_EQ(scan(scanner, "a=\"x y\" b=2 =3"),
              (std::vector<std::vector<std::string>>{{"a=\"x y\"", "a", "x y", "<absent>"},
                                                     {"b=2", "b", "<absent>", "2"}}));
    EXPECT_TRUE(scan(scanner, "").empty());
}

TEST(RegexScanner, OffsetsPastMultiByteCharacters) {
    // Two-, three- and four-byte characters (the last one two UTF-16 units) before and inside matches.
    RegexScanner scanner("<(\\w+)>", {.caseInsensitive = true});
    // Byte and UTF-16 offsets drift apart along the text: "<c>" starts at byte 17 but at unit 11.
    EXPECT_EQ(scan(scanner, "\xC3\xA9<a>\xE2\x82\xAC<b\xC3\xA9>\xF0\x9F\x98\x80<c>"),
              (std::vector<std::vector<std::string>>{{"<a>", "a"}, {"<b\xC3\xA9>", "b\xC3\xA9"}, {"<c>", "c"}}));
    // Ill-formed bytes read as U+FFFD.
    EXPECT_EQ(scan(RegexScanner("x."), "x\xFFx\xC3"),
              (std::vector<std::vector<std::string>>{{"x\xEF\xBF\xBD"}, {"x\xEF\xBF\xBD"}}));
}

TEST(RegexScanner, CaseInsensitiveAndStopping) {
    RegexScanner scanner("ab", {.caseInsensitive = true});
    int seen = 0;
    // The second call returns false (2 < 2), so the third match "aB" is never reported.
    scanner.forEach("AB ab aB", [&](const RegexScanner::Groups&) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);
    EXPECT_THROW(RegexScanner("(unclosed"), std::invalid_argument);
}

TEST(RegexScanner, WorkLimitEndsTheScan) {
    // No b follows, so backtracking tries ever more ways to split the 40 a's. At the limit the
    // scan ends quietly, without a match or an exception.
    RegexScanner scanner("(a+)+b", {.timeLimit = 1});
    EXPECT_TRUE(scan(scanner, std::string(40, 'a') + "c").empty());
}

}  // namespace
