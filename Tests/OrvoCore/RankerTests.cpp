/*
 * Tests usage-based ranking in two layers: the boost an id earns from its use count and last use,
 * and the ordering that adds this boost to a match score. The counts are filled through record or
 * set directly in entries, and must survive a round trip through JSON. Both forms of rank get an
 * item's id from a callback and look up its boost with it; one takes the score from another
 * callback, the other works it out from a query, title and keywords. Times hang on one fixed now,
 * so results do not depend on the clock.
 */
#include "OrvoCore/Ranker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Json.hpp"

using OrvoCore::UsageStats;
using Platform::Date;
namespace Ranker = OrvoCore::Ranker;

namespace {

constexpr double day = 86400;
const Date now{1'750'000'000};

Date daysBefore(double days) { return Date{now.secondsSince1970 - days * day}; }

// The expected values follow 0.06 * log2(count + 1), capped at 0.3 and halved for every seven days
// since the last use. Count 3 gives 0.06 * 2 = 0.12, count 31 reaches 0.3 and count 1000 stays
// there. A last use after now counts as age zero instead of raising the boost, and counts of zero
// or less give 0.
TEST(UsageStats, Boost) {
    struct Case {
        const char* what;
        std::int64_t count;
        Date lastUsed;
        double boost;
    };
    const Case cases[] = {
        {"count 1 now", 1, now, 0.06},
        {"count 1 seven days ago", 1, daysBefore(7), 0.03},
        {"count 1 fourteen days ago", 1, daysBefore(14), 0.015},
        {"count 3", 3, now, 0.12},
        {"count 7", 7, now, 0.18},
        {"count 15", 15, now, 0.24},
        {"count 31", 31, now, 0.3},
        {"count 1000", 1000, now, 0.3},
        {"count 0", 0, now, 0},
        {"last use after now", 3, daysBefore(-5), 0.12},
        {"largest count", std::numeric_limits<std::int64_t>::max(), now, 0.3},
        {"negative count", -1, now, 0},
        {"very negative count", std::numeric_limits<std::int64_t>::min(), now, 0},
        {"years ago", 1000, daysBefore(365 * 40), 0},
    };
    for (const auto& c : cases) {
        UsageStats stats;
        stats.entries["x"] = {c.count, c.lastUsed};
        EXPECT_NEAR(stats.boost("x", now), c.boost, 1e-12) << c.what;
        EXPECT_EQ(stats.boost("never", now), 0) << c.what;
    }
    // A date that is not a number must give exactly 0, since a NaN boost would spread into the sum
    // that rank sorts by.
    UsageStats stats;
    stats.entries["x"] = {5, Date{std::nan("")}};
    EXPECT_EQ(stats.boost("x", now), 0);
}

TEST(UsageStats, RecordCountsAndTakesTheLatestCall) {
    UsageStats stats;
    stats.record("a", now);
    EXPECT_EQ(stats.entries.at("a"), (UsageStats::Entry{1, now}));
    stats.record("a", daysBefore(3));  // an earlier date still replaces the stored one
    EXPECT_EQ(stats.entries.at("a"), (UsageStats::Entry{2, daysBefore(3)}));

    // The count sticks at its largest value: one more call must not overflow a signed integer,
    // which is undefined behaviour in C++.
    stats.entries["b"] = {std::numeric_limits<std::int64_t>::max(), now};
    stats.record("b", now);
    EXPECT_EQ(stats.entries.at("b").count, std::numeric_limits<std::int64_t>::max());
}

TEST(UsageStats, Json) {
    UsageStats stats;
    stats.record("app:Mail", Date{1'700'000'000.25});
    stats.record("app:Mail", Date{1'700'000'000.25});
    // The date lies before 1970, so the text has to borrow from the previous day: 5.5 seconds
    // before midnight is 23:59:54.5. Fractions of .25 and .5 are exact in binary, which lets the
    // decoded stats compare equal below.
    stats.record("cmd:\xC3\xA9", Date{-5.5});
    const std::string json = stats.toJSON();
    EXPECT_EQ(json,
              R"({"entries":{"app:Mail":{"count":2,"lastUsed":"2023-11-14T22:13:20.25Z"},)"
              R"("cmd:)" "\xC3\xA9" R"(":{"count":1,"lastUsed":"1969-12-31T23:59:54.5Z"}}})");
    EXPECT_EQ(UsageStats::fromJSON(json), stats);

    EXPECT_TRUE(UsageStats::fromJSON(R"({"entries":{}})").entries.empty());
    // Unknown members, here x inside an entry and v at the top, are ignored rather than refused.
    auto read = UsageStats::fromJSON(R"({"entries":{"a":{"count":3,"lastUsed":"2024-01-01T00:00:00Z","x":1}},"v":2})");
    EXPECT_EQ(read.entries.at("a").count, 3);
    // The ends of the range, also written with a fraction, read exactly.
    for (const auto& [written, count] : std::vector<std::pair<std::string, std::int64_t>>{
             {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
             {"9223372036854775807.0", std::numeric_limits<std::int64_t>::max()},
             {"9007199254740993.000", 9007199254740993}}) {
        // 9007199254740993 is 2^53 + 1, which a double cannot hold: a count read by way of a
        // double would come back as 9007199254740992.
        EXPECT_EQ(UsageStats::fromJSON(R"({"entries":{"a":{"count":)" + written + R"(,"lastUsed":"2024-01-01T00:00:00Z"}}})")
                      .entries.at("a")
                      .count,
                  count)
            << written;
    }

    const char* bad[] = {
        "{}",
        "[]",
        "null",
        R"({"entries":[]})",
        R"({"entries":null})",
        R"({"entries":{"a":{"lastUsed":"2024-01-01T00:00:00Z"}}})",
        R"({"entries":{"a":{"count":1}}})",
        R"({"entries":{"a":{"count":true,"lastUsed":"2024-01-01T00:00:00Z"}}})",
        R"({"entries":{"a":{"count":1.5,"lastUsed":"2024-01-01T00:00:00Z"}}})",
        R"({"entries":{"a":{"count":"1","lastUsed":"2024-01-01T00:00:00Z"}}})",
        R"({"entries":{"a":{"count":1e30,"lastUsed":"2024-01-01T00:00:00Z"}}})",
        // Just outside 64 bits: not the nearest 64-bit count.
        R"({"entries":{"a":{"count":-9223372036854775809,"lastUsed":"2024-01-01T00:00:00Z"}}})",
        R"({"entries":{"a":{"count":9223372036854775808,"lastUsed":"2024-01-01T00:00:00Z"}}})",
        R"({"entries":{"a":{"count":1,"lastUsed":"yesterday"}}})",
        R"({"entries":{"a":{"count":1,"lastUsed":null}}})",
        R"({"entries":{"a":{"count":1,"lastUsed":12345}}})",
        R"({"entries":{"a":5}})",
        "{\"entries\":",
    };
    for (const char* text : bad) EXPECT_THROW(UsageStats::fromJSON(text), Platform::Json::DecodeError) << text;
}

struct Item {
    std::string id;
    std::string title;
    std::vector<std::string> keywords;
    std::optional<double> score;
};

std::vector<std::string> ids(const std::vector<Ranker::Scored<Item>>& ranked) {
    std::vector<std::string> out;
    for (const auto& r : ranked) out.push_back(r.item().id);
    return out;
}

// With its boost, "used" rises from 0.7 to about 0.82, level with "d", and stays ahead of it as in
// the input. "a" and "c" tie at 0.5 and keep their input order too. Items with no score or a NaN
// score drop out, so the large boost of "ghost" cannot bring it back.
TEST(Ranker, BoostsSortsAndKeepsTies) {
    UsageStats stats;
    stats.entries["used"] = {3, now};      // boost 0.12
    stats.entries["ghost"] = {1000, now};  // boost 0.3, but no score
    const std::vector<Item> items = {
        {"a", "", {}, 0.5},         {"b", "", {}, 0.8},   {"used", "", {}, 0.7}, {"ghost", "", {}, std::nullopt},
        {"c", "", {}, 0.5},         {"d", "", {}, 0.82},  {"nan", "", {}, std::nan("")},
    };
    int idCalls = 0;
    auto ranked = Ranker::rank(
        items, stats, now,
        [&](const Item& i) {
            // The id is asked for once per item that has a usable score: seven items less "ghost"
            // and "nan" make the five calls expected below.
            ++idCalls;
            EXPECT_NE(i.id, "ghost");
            EXPECT_NE(i.id, "nan");
            return i.id;
        },
        [](const Item& i) { return i.score; });
    EXPECT_EQ(ids(ranked), (std::vector<std::string>{"used", "d", "b", "a", "c"}));
    EXPECT_EQ(idCalls, 5);
    EXPECT_DOUBLE_EQ(ranked[0].score(), 0.7 + 0.12);
    EXPECT_EQ(ranked[1].score(), 0.82);
}

TEST(Ranker, QueryForm) {
    UsageStats stats;
    stats.entries["notes"] = {1, now};
    const std::vector<Item> items = {
        {"mail", "Gmail", {"mail", "inbox"}, {}},
        {"docs", "Google Docs", {}, {}},
        {"notes", "Notes", {}, {}},
        {"chat", "Chat", {"talk"}, {}},
    };
    std::vector<std::string> calls;
    auto id = [](const Item& i) { return i.id; };
    auto title = [&](const Item& i) {
        calls.push_back("title " + i.id);
        return i.title;
    };
    auto keywords = [&](const Item& i) {
        calls.push_back("keywords " + i.id);
        return i.keywords;
    };
    // The query matches despite its capitals and outer spaces. "notes" has a usage boost but does
    // not match, so it is left out: the boost only lifts items that match.
    auto ranked = Ranker::rank(items, " MAIL ", stats, now, id, title, keywords);
    EXPECT_EQ(ids(ranked), (std::vector<std::string>{"mail"}));
    EXPECT_DOUBLE_EQ(ranked[0].score(), 0.9);
    // Only the first two calls are pinned: the title of an item is fetched before its keywords.
    EXPECT_EQ(calls.front(), "title mail");
    EXPECT_EQ(calls.at(1), "keywords mail");

    // An empty query keeps every item, ordered by usage alone.
    ranked = Ranker::rank(items, "", stats, now, id, title, keywords);
    // Only "notes" has been used, so it leads with 0.06; the other three tie and keep their input
    // order.
    EXPECT_EQ(ids(ranked), (std::vector<std::string>{"notes", "mail", "docs", "chat"}));
    EXPECT_DOUBLE_EQ(ranked[0].score(), 0.06);
}

}  // namespace
