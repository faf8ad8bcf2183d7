/*
 * Checks the conversions between seconds since 1970 and ISO 8601 text, and between day counts and
 * calendar dates. The whole-second and full-date readers accept a single spelling, while the
 * general reader also takes fractions and offsets. What the round-trip writer produces must read
 * back as the same double.
 */
#include "Platform/Date.hpp"

#include <gtest/gtest.h>

using namespace Platform;

TEST(Date, WholeSecondForm) {
    EXPECT_EQ(Iso8601::formatWholeSeconds(Date{0}), "1970-01-01T00:00:00Z");
    EXPECT_EQ(Iso8601::formatWholeSeconds(Date{1740821400.75}), "2025-03-01T09:30:00Z");  // fraction dropped
    // Dropping the fraction rounds down, not towards zero: -0.5 becomes second -1, the last one of
    // 1969.
    EXPECT_EQ(Iso8601::formatWholeSeconds(Date{-0.5}), "1969-12-31T23:59:59Z");
    EXPECT_EQ(Iso8601::parseWholeSeconds("2025-03-01T09:30:00Z"), Date{1740821400});
    EXPECT_EQ(Iso8601::parseWholeSeconds("2024-02-29T23:59:59Z"), Date{1709251199});
    for (const char* bad : {"2025-03-01T09:30:00.250Z", "2025-03-01T09:30:00+00:00", "2025-03-01t09:30:00z",
                            "2025-02-29T00:00:00Z", "2025-03-01T24:00:00Z", "2025-03-01T09:30:60Z", "2025-3-01T09:30:00Z",
                            "", "2025-03-01T09:30:00Z ", "2025-03-01 09:30:00Z"}) {
        EXPECT_FALSE(Iso8601::parseWholeSeconds(bad)) << bad;
    }
}

TEST(Date, FullDateForm) {
    EXPECT_EQ(Iso8601::parseFullDate("2025-03-01"), Date{1740787200});
    EXPECT_EQ(Iso8601::parseFullDate("2024-02-29"), Date{1709164800});
    EXPECT_EQ(Iso8601::parseFullDate("1969-12-31"), Date{-86400});
    // "+025-03-01" has the right length and dashes, so only a check that the year is all digits
    // refuses it.
    for (const char* bad : {"2025-02-29", "2025-13-01", "2025-00-10", "2025-04-31", "2025-3-01", "2025-03-01T00:00:00Z",
                            "2025-03-01 ", "", "+025-03-01"}) {
        EXPECT_FALSE(Iso8601::parseFullDate(bad)) << bad;
    }
}

TEST(Date, RoundTripForm) {
    for (double s : {0.0, 1740821400.0, 1740821400.25, 1740821400.123456, 1.5, -1.25, 1e9 + 0.1}) {
        std::string text = Iso8601::formatRoundTrip(Date{s});
        auto back = Iso8601::parse(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(back->secondsSince1970, s) << text;
    }
    EXPECT_EQ(Iso8601::formatRoundTrip(Date{1740821400.25}), "2025-03-01T09:30:00.25Z");
    EXPECT_EQ(Iso8601::formatRoundTrip(Date{1740821400}), "2025-03-01T09:30:00Z");
    // Before 1970 the fraction counts up from the whole second below the instant.
    EXPECT_EQ(Iso8601::formatRoundTrip(Date{-0.3}), "1969-12-31T23:59:59.7Z");
    // A plain double sum of -1 and 0.7 gives -0.30000000000000004, which is not the -0.3 expected
    // here.
    EXPECT_EQ(Iso8601::parse("1969-12-31T23:59:59.7Z"), Date{-0.3});
    EXPECT_EQ(Iso8601::formatRoundTrip(Date{253402300799.5}), "9999-12-31T23:59:59.5Z");
    EXPECT_EQ(Iso8601::parse("2025-03-01T10:30:00+01:00"), Date{1740821400});
    // 08:00 at an offset of -01:30 is 09:30 UTC; the colon in the offset may be left out.
    EXPECT_EQ(Iso8601::parse("2025-03-01T08:00:00-0130"), Date{1740821400});
    EXPECT_FALSE(Iso8601::parse("2025-03-01T09:30:00"));
    EXPECT_FALSE(Iso8601::parse("2025-03-01T09:30:00.Z"));
}

TEST(Date, CivilDays) {
    // These days are 0000-03-01, 1969-12-31, 1970-01-01, the leap day 2000-02-29 and 9999-12-31.
    for (long long days : {-719468LL, -1LL, 0LL, 11016LL, 2932896LL}) {
        long long y;
        unsigned m, d;
        civilFromDays(days, y, m, d);
        EXPECT_EQ(daysFromCivil(y, m, d), days);
    }
}
