/*
 * Checks how Platform::Numbers turns text into numbers and back: which spellings parse, how
 * out-of-range values end, and that formatting ignores the process locale. Text has to be used up
 * in full or the parser gives an empty optional. The locale test changes process-wide state, so it
 * sets LC_NUMERIC back to "C" afterwards.
 */
#include "Platform/Numbers.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace Numbers = Platform::Numbers;

TEST(Numbers, ParseDoubleLikeThePlatform) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // A number too large becomes infinity, while a blank at either end, a decimal comma or an
    // unfinished exponent gives no value.
    const Case cases[] = {
        {"12", 12.0}, {"-1.5", -1.5}, {"+5", 5.0}, {"1e3", 1000.0}, {".5", 0.5}, {"5.", 5.0}, {"0x10", 16.0},
        {"0x1p3", 8.0}, {"1e400", INFINITY}, {"", std::nullopt}, {" 5", std::nullopt}, {"5 ", std::nullopt},
        {"1,5", std::nullopt}, {"1e", std::nullopt}, {"abc", std::nullopt}, {"--1", std::nullopt}, {"1_000", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Numbers::parseDouble(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isinf(*Numbers::parseDouble("-infinity")));
    EXPECT_TRUE(std::isnan(*Numbers::parseDouble("nan")));
    EXPECT_FALSE(Numbers::parseDouble("nan(1)"));
}

TEST(Numbers, ParseInt) {
    EXPECT_EQ(Numbers::parseInt("42"), 42);
    EXPECT_EQ(Numbers::parseInt("+42"), 42);
    EXPECT_EQ(Numbers::parseInt("-9223372036854775808"), INT64_MIN);
    EXPECT_FALSE(Numbers::parseInt("9223372036854775808"));
    for (const char* bad : {"", "-", "4.2", " 4", "0x10", "1e3"}) EXPECT_FALSE(Numbers::parseInt(bad)) << bad;
}

TEST(Numbers, FormattingIgnoresTheProcessLocale) {
    // Returns null and changes nothing when this locale is not installed; the checks below then
    // run under the locale already set.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(Numbers::format("%.2f", 3.5), "3.50");
    EXPECT_EQ(Numbers::format("%.10g", 0.1 + 0.2), "0.3");
    EXPECT_EQ(Numbers::format("%g", -NAN), "nan");
    EXPECT_EQ(Numbers::parseDouble("3.5"), 3.5);
    if (previous) std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(Numbers::shortest(0.1), "0.1");
    EXPECT_EQ(Numbers::shortest(12.0), "12");
}

TEST(Numbers, GuardedConversions) {
    // Truncates toward zero; rounding down would give -3.
    EXPECT_EQ(Numbers::toInt64(-2.9), -2);
    EXPECT_FALSE(Numbers::toInt64(NAN));
    EXPECT_FALSE(Numbers::toInt64(INFINITY));
    EXPECT_FALSE(Numbers::toInt64(1e300));
    EXPECT_EQ(Numbers::clampToInt64(1e300), INT64_MAX);
    EXPECT_EQ(Numbers::clampToInt64(-1e300), INT64_MIN);
    // NaN lies near neither bound, so it becomes 0.
    EXPECT_EQ(Numbers::clampToInt64(NAN), 0);
}
