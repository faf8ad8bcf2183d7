#include "Platform/Regex.hpp"

#include <gtest/gtest.h>

#include <chrono>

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

TEST(Regex, WorkLimitCountsAsNoMatch) {
    Regex re("(a+)+$", {.timeLimit = 1});
    std::string hostile(40, 'a');
    hostile += '!';
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(re.search(hostile));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
