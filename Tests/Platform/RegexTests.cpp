#include "Platform/Regex.hpp"

#include <gtest/gtest.h>


using Platform::Regex;

TEST(Regex, GroupsAndByteOffsetsAcrossNonAsciiText) {
    Regex re("(\\w+)=(\\d+)?");
    auto m = re.firstMatch("\xC3\xA9t\xC3\xA9=42 x=");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->begin, 0u);
    EXPECT_EQ(*m->groups[1], "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(*m->groups[2], "42");
    auto all = re.allMatches("\xC3\xA9t\xC3\xA9=42 x=");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_FALSE(all[1].groups[2].has_value());
    EXPECT_EQ(all[1].begin, 9u);
}

TEST(Regex, EngineSemantics) {
    // `$` also matches before a final line terminator, as on the platform.
    EXPECT_TRUE(Regex("^[a-z]+$").search("mail\n"));
    EXPECT_FALSE(Regex("^a.b$").search("a\nb"));
    EXPECT_TRUE(Regex("^a.b$", {.dotMatchesLineSeparators = true}).search("a\nb"));
    EXPECT_TRUE(Regex("\\d").search("\xD9\xA3"));  // Arabic-Indic digit
    EXPECT_TRUE(Regex("ABC", {.caseInsensitive = true}).matchesWhole("abc"));
    EXPECT_FALSE(Regex("ab").matchesWhole("abc"));
    EXPECT_THROW(Regex("(unclosed"), std::invalid_argument);
}

// The limit counts the engine's steps, not time. The first branch backtracks through 2^20
// ways of splitting the a's before the second matches: without a limit the text matches,
// with one the search gives up on the first branch and counts as no match.
TEST(Regex, WorkLimitCountsAsNoMatch) {
    const std::string text = std::string(20, 'a') + "!";
    EXPECT_TRUE(Regex("(a+)+b|a+!").search(text));
    EXPECT_FALSE(Regex("(a+)+b|a+!", {.timeLimit = 1}).search(text));
    EXPECT_FALSE(Regex("(a+)+$", {.timeLimit = 1}).search(std::string(40, 'a') + "!"));
}
