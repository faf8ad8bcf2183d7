/*
 * Checks how loosely typed JSON arguments become dates, date ranges and event drafts. JSON numbers
 * arrive in milliseconds since 1970, while Date counts seconds, so the expected values differ by a
 * factor of 1000. The tables of refused arguments go through failureOf, which turns a thrown
 * Failure into its message, so accepted and refused rows can share one table. All-day drafts
 * depend on the time zone as well, so those rows carry their own Calendar.
 */
#include "OrvoCore/CalendarRequest.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using OrvoCore::CalendarRequest::Calendar;
using OrvoCore::CalendarRequest::Draft;
using OrvoCore::CalendarRequest::Failure;
using Platform::Date;
namespace CalendarRequest = OrvoCore::CalendarRequest;

namespace {

// A text that does not parse is recorded as a failure, and the test goes on with a default Date
// instead of reading an empty optional.
Date iso(const char* text) {
    auto parsed = Platform::Iso8601::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(Date{});
}

std::optional<Date> dateOf(const json& value) { return CalendarRequest::date(&value); }

// The message of the failure `run` throws, or "" when it throws none.
template <typename Run>
std::string failureOf(Run run) {
    // Only Failure is caught here. An exception of another type passes through, and GoogleTest
    // then fails the whole test.
    try {
        run();
    } catch (const Failure& failure) {
        return failure.message();
    }
    return "";
}

const Calendar berlin{"Europe/Berlin"};

}  // namespace

// A bare day means midnight UTC, and an offset is taken off: 14:25:09+02:00 is 12:25:09Z. Negative
// numbers lie before 1970, so -1500 is 1.5 seconds before it.
TEST(CalendarRequestTests, ReadsDates) {
    EXPECT_EQ(dateOf(1.7e12), iso("2023-11-14T22:13:20Z"));
    EXPECT_EQ(dateOf(1700000000500LL), iso("2023-11-14T22:13:20.5Z"));
    EXPECT_EQ(dateOf(-1500), Date{-1.5});
    EXPECT_EQ(dateOf("2025-03-07"), iso("2025-03-07T00:00:00Z"));
    EXPECT_EQ(dateOf("2024-02-29"), iso("2024-02-29T00:00:00Z"));
    EXPECT_EQ(dateOf("2025-03-07T14:25:09.250Z"), iso("2025-03-07T14:25:09.25Z"));
    EXPECT_EQ(dateOf("2025-03-07T14:25:09+02:00"), iso("2025-03-07T12:25:09Z"));
    // Text must be a complete ISO date: digits alone are not taken as milliseconds, 2025 has no 29
    // February, and a one-digit month, a trailing space or a time without seconds is refused.
    // Infinity and NaN are numbers, but no dates.
    for (const json& unreadable :
         {json("tomorrow"), json("1700000000000"), json("2025-02-29"), json("2025-3-07"), json("2025-03-07 "),
          json("2025-03-07T14:25"), json::array({1}), json(nullptr), json(true), json::object(),
          json(std::numeric_limits<double>::infinity()), json(std::nan(""))})
        EXPECT_EQ(dateOf(unreadable), std::nullopt) << unreadable.dump();
    // A null pointer stands for an absent value, as opposed to the JSON null in the list above.
    EXPECT_EQ(CalendarRequest::date(nullptr), std::nullopt);
}

TEST(CalendarRequestTests, Range) {
    // In milliseconds, the unit of numeric arguments.
    const double day = 86400000;
    struct Case {
        json args;
        // Empty when the range is accepted, which is what failureOf returns when nothing is
        // thrown.
        std::string failure;
    };
    // Both dates must be readable before they are compared, and an empty range (5000 to 5000) is
    // refused like a reversed one. The limit is inclusive: exactly 400 days pass, one second more
    // does not.
    for (const Case& c : std::vector<Case>{
             {json::object(), "calendar.events needs from and to dates"},
             {json::array(), "calendar.events needs from and to dates"},
             {{{"from", 0}}, "calendar.events needs from and to dates"},
             {{{"from", "soon"}, {"to", 1000}}, "calendar.events needs from and to dates"},
             {{{"from", 5000}, {"to", 5000}}, "calendar.events needs to after from"},
             {{{"from", 5000}, {"to", 4000}}, "calendar.events needs to after from"},
             {{{"from", 0}, {"to", 400 * day + 1000}}, "calendar.events covers at most 400 days at a time"},
             {{{"from", 0}, {"to", 400 * day}}, ""},
             {{{"from", 1.7e12}, {"to", "2023-11-15T00:00:00Z"}}, ""},
         })
        EXPECT_EQ(failureOf([&] { CalendarRequest::range(c.args); }), c.failure) << c.args.dump();
    // The two ends are read separately, so a number and a text can be mixed. This range lasts 6400
    // seconds, from 22:13:20 to midnight.
    const auto [from, to] = CalendarRequest::range({{"from", 1.7e12}, {"to", "2023-11-15"}});
    EXPECT_EQ(from, iso("2023-11-14T22:13:20Z"));
    EXPECT_EQ(to, iso("2023-11-15T00:00:00Z"));
}

// The title is checked first, then the start, then the end, and the first fault is the one
// reported: with both an unreadable start and an end of 0, the message is about the start. The
// last row shows that an all-day event may end before it starts.
TEST(CalendarRequestTests, DraftChecksInOrder) {
    struct Case {
        json args;
        std::string failure;
    };
    for (const Case& c : std::vector<Case>{
             {{{"title", " \n\t"}}, "A new event needs a title"},
             {{{"title", 42}, {"start", 0}}, "A new event needs a title"},
             {json::array(), "A new event needs a title"},
             {{{"title", "Lunch"}}, "A new event needs a start date"},
             {{{"title", "Lunch"}, {"start", "noon"}, {"end", 0}}, "A new event needs a start date"},
             {{{"title", "Lunch"}, {"start", 1000}, {"end", 1000}}, "A new event must end after it starts"},
             {{{"title", "Lunch"}, {"start", 1000}, {"end", 0}}, "A new event must end after it starts"},
             {{{"title", "Lunch"}, {"start", 1000}, {"end", 0}, {"allDay", true}}, ""},
         })
        EXPECT_EQ(failureOf([&] { CalendarRequest::draft(c.args, berlin); }), c.failure) << c.args.dump();
}

TEST(CalendarRequestTests, TimedDrafts) {
    const Date start = iso("2025-03-07T14:00:00Z");
    const json base{{"title", "  Team sync \n"}, {"start", "2025-03-07T14:00:00Z"}, {"allDay", 1}};
    Draft draft = CalendarRequest::draft(base, berlin);
    EXPECT_EQ(draft.title, "Team sync");
    EXPECT_FALSE(draft.allDay);  // 1 is not a Boolean
    EXPECT_EQ(draft.start, start);
    // Without an end, a timed event lasts one hour.
    EXPECT_EQ(draft.end, Date{start.secondsSince1970 + 3600});

    // The end asked for is 20 days after the start; the draft is cut to 14 days without a failure.
    json longOne = base;
    longOne["end"] = "2025-03-27T14:00:00Z";
    EXPECT_EQ(CalendarRequest::draft(longOne, berlin).end, Date{start.secondsSince1970 + 14 * 86400});

    // Optional fields of the wrong type are dropped instead of failing the draft, so calendar 7
    // becomes no calendar. Notes keep their outer spaces, unlike the title, and an empty location
    // stays an empty text.
    json extras = base;
    extras.update({{"calendar", 7}, {"location", ""}, {"notes", " as is "}, {"url", "https://example.com/a?b=c"}});
    draft = CalendarRequest::draft(extras, berlin);
    EXPECT_EQ(draft.calendar, std::nullopt);
    EXPECT_EQ(draft.location, "");
    EXPECT_EQ(draft.notes, " as is ");
    ASSERT_TRUE(draft.url);
    EXPECT_EQ(draft.url->text(), "https://example.com/a?b=c");
    for (const json& url : {json(5), json(""), json(nullptr)}) {
        extras["url"] = url;
        EXPECT_EQ(CalendarRequest::draft(extras, berlin).url, std::nullopt) << url.dump();
    }
}

TEST(CalendarRequestTests, AllDayDraftsFollowTheCalendar) {
    struct Case {
        Calendar calendar;
        const char* start;
        const char* end;  // nullptr: no end given
        const char* expectedStart;
        const char* expectedEnd;
    };
    // Both times are moved to the edges of local days, the end being one second before the next
    // day begins. On 30 March Berlin goes from UTC+1 to UTC+2, so the day runs from 23:00Z to
    // 21:59:59Z. In Havana, 04:30Z on 1 November is 00:30 in the first of the two midnight hours,
    // and must still give the start at 04:00Z.
    for (const Case& c : std::vector<Case>{
             // 15:00 in Berlin, no end: that whole day.
             {berlin, "2025-03-07T14:00:00Z", nullptr, "2025-03-06T23:00:00Z", "2025-03-07T22:59:59Z"},
             // Three days later: to the end of the later day.
             {berlin, "2025-03-07T14:00:00Z", "2025-03-10T09:00:00Z", "2025-03-06T23:00:00Z", "2025-03-10T22:59:59Z"},
             // An end before the start still covers the start's day.
             {berlin, "2025-03-07T14:00:00Z", "2025-03-01T09:00:00Z", "2025-03-06T23:00:00Z", "2025-03-07T22:59:59Z"},
             // A day of 23 hours (clocks forward) and one of 25 (clocks back).
             {berlin, "2025-03-30T12:00:00Z", nullptr, "2025-03-29T23:00:00Z", "2025-03-30T21:59:59Z"},
             {berlin, "2025-10-26T12:00:00Z", nullptr, "2025-10-25T22:00:00Z", "2025-10-26T22:59:59Z"},
             // Midnight skipped: the day starts at 01:00.
             {{"America/Santiago"}, "2024-09-08T15:00:00Z", nullptr, "2024-09-08T04:00:00Z", "2024-09-09T02:59:59Z"},
             // Midnight twice (00:00 CDT, then 00:00 CST again): the day starts at the first
             // and lasts 25 hours; the day before ends before the first.
             {{"America/Havana"}, "2026-11-01T16:00:00Z", nullptr, "2026-11-01T04:00:00Z", "2026-11-02T04:59:59Z"},
             {{"America/Havana"}, "2026-11-01T04:30:00Z", nullptr, "2026-11-01T04:00:00Z", "2026-11-02T04:59:59Z"},
             {{"America/Havana"}, "2026-10-31T16:00:00Z", nullptr, "2026-10-31T04:00:00Z", "2026-11-01T03:59:59Z"},
             {{"America/Havana"}, "2026-11-05T16:00:00Z", nullptr, "2026-11-05T05:00:00Z", "2026-11-06T04:59:59Z"},
             // An unknown zone reads as UTC.
             {{"Nowhere/Special"}, "2025-03-07T14:00:00Z", nullptr, "2025-03-07T00:00:00Z", "2025-03-07T23:59:59Z"},
         }) {
        json args{{"title", "Holiday"}, {"start", c.start}, {"allDay", true}};
        // The key is left out when there is no end, since JSON text cannot be built from a null
        // pointer.
        if (c.end) args["end"] = c.end;
        const Draft draft = CalendarRequest::draft(args, c.calendar);
        EXPECT_TRUE(draft.allDay);
        EXPECT_EQ(Platform::Iso8601::formatRoundTrip(draft.start), c.expectedStart) << c.calendar.timeZone << c.start;
        EXPECT_EQ(Platform::Iso8601::formatRoundTrip(draft.end), c.expectedEnd) << c.calendar.timeZone << c.start;
    }
    // Far-off dates stay numbers.
    const Draft far = CalendarRequest::draft({{"title", "x"}, {"start", 1e300}, {"allDay", true}}, berlin);
    // 1e300 milliseconds is far beyond what calendar arithmetic can represent, so only finiteness
    // is required, not particular days.
    EXPECT_TRUE(std::isfinite(far.start.secondsSince1970) && std::isfinite(far.end.secondsSince1970));
}
