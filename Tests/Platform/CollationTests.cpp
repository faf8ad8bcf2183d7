/*
 * Checks the sort keys that give names an order without regard to case. Names are never compared
 * directly: each is turned into a key, and the keys alone decide order and equality, also for
 * empty text and for bytes that are not UTF-8.
 */
#include "Platform/Collation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Collation = Platform::Collation;

namespace {

TEST(Collation, CaseInsensitiveOrderWithoutTheProcessLocale) {
    std::vector<std::string> names = {"Zeta", "alpha", "\xC3\x89mail", "beta", "Alpha", "email", "Zebra", "10 Apps", "2 Apps"};
    // "alpha" and "Alpha" have equal keys, so only a stable sort fixes their order, which is the
    // one they had in the input.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return Collation::caseInsensitiveKey(a) < Collation::caseInsensitiveKey(b);
    });
    // Digits compare one at a time, not as numbers, which puts "10 Apps" before "2 Apps".
    EXPECT_EQ(names, (std::vector<std::string>{"10 Apps", "2 Apps", "alpha", "Alpha", "beta", "email", "\xC3\x89mail",
                                               "Zebra", "Zeta"}));
    EXPECT_EQ(Collation::caseInsensitiveKey("MAIL"), Collation::caseInsensitiveKey("mail"));
    EXPECT_NE(Collation::caseInsensitiveKey("mail"), Collation::caseInsensitiveKey("m\xC3\xA1il"));
    // Canonically equivalent spellings compare equal.
    EXPECT_EQ(Collation::caseInsensitiveKey("caf\xC3\xA9"), Collation::caseInsensitiveKey("cafe\xCC\x81"));
    EXPECT_LT(Collation::caseInsensitiveKey(""), Collation::caseInsensitiveKey("a"));
    EXPECT_FALSE(Collation::caseInsensitiveKey("\xFF").empty());
}

}  // namespace
