// The Dock badge: set by the page through "badge.set", or read from the page title.
#include "BridgeFixture.hpp"

#include "Platform/Files.hpp"

namespace RuntimeTest {
namespace {

using nlohmann::json;

class DockBadge : public BridgeFixture {
protected:
    // What the host reads from the registry.
    std::int64_t stored() const { return OrvoCore::Registry(registryFolder()).badge(appId); }
    std::size_t posts() const {
        std::size_t count = 0;
        for (const auto& [name, info] : platform->distributed().posted)
            count += name == "io.nimbrel.orvo.registryChanged" && info == "{}";
        return count;
    }
    std::size_t labelChanges() { return journal().matching("app.setDockBadge*").size(); }
    // Lets a burst of badge changes pass, so that the latest is stored.
    void settle() { platform->queue().advance(WebAppDelegate::badgeWriteInterval); }
};

TEST_F(DockBadge, CountsFromThePage) {
    struct Row {
        json params;
        std::optional<std::string> label;
        std::int64_t stored;
    };
    const std::string bullet = "\u2022";
    const std::vector<Row> rows = {
        {{{"count", 5}}, "5", 5},
        {{{"count", 0}}, std::nullopt, 0},
        {{{"count", -3}}, std::nullopt, 0},
        {{{"count", 2.9}}, "2", 2},
        {{{"count", -0.5}}, std::nullopt, 0},
        {{{"count", true}}, "1", 1},
        {{{"count", false}}, std::nullopt, 0},
        {{{"count", nullptr}}, bullet, 1},
        {json::object(), bullet, 1},
        {{{"count", "7"}}, bullet, 1},
        {{{"count", json::object()}}, bullet, 1},
        {{{"count", json::array({3})}}, bullet, 1},
        // Numbers beyond any count are held at the largest whole number, never undefined.
        {{{"count", 1e300}}, "9223372036854775807", INT64_MAX},
        {{{"count", -1e300}}, std::nullopt, 0},
        {{{"count", 18446744073709551615ull}}, "9223372036854775807", INT64_MAX},
        {{{"count", 9007199254740993}}, "9007199254740993", 9007199254740993},
    };
    startAt(fullRecord());
    std::size_t n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.params.dump());
        EXPECT_EQ(call("badge.set", row.params), value(true));
        EXPECT_EQ(platform->app().dockBadge, row.label);
        settle();
        EXPECT_EQ(stored(), row.stored);
        EXPECT_EQ(posts(), ++n);
    }
    // The badge state is compact JSON in the registry's folder.
    EXPECT_EQ(Platform::Files::read(registryFolder() / (std::string(appId) + ".state.json")),
              std::string(R"({"badge":9007199254740993})"));
}

TEST_F(DockBadge, TheNumbersOfTheScriptsOwnTextAreReadExactly) {
    // What the page's JSON text says is what is shown: huge exponents and long fractions.
    startAt(fullRecord());
    EXPECT_EQ(post(R"({"method":"badge.set","params":{"count":12.99999}})"), value(true));
    EXPECT_EQ(platform->app().dockBadge, "12");
    EXPECT_EQ(post(R"({"method":"badge.set","params":{"count":1e400}})"), error("not allowed from this page"));
    EXPECT_EQ(post(R"({"method":"badge.set","params":{"count":-0}})"), value(true));
    EXPECT_EQ(platform->app().dockBadge, std::nullopt);
}

TEST_F(DockBadge, TitlesAreReadOnlyWhenTheRecordAsksForIt) {
    startAt(fullRecord());
    view().changeTitle("(3) Inbox");
    EXPECT_EQ(labelChanges(), 0u);
    EXPECT_EQ(posts(), 0u);
    EXPECT_EQ(delegate->dockBadge().titleCount(), 0);
}

TEST_F(DockBadge, TitleSequence) {
    auto record = fullRecord();
    record.badgeFromTitle = true;
    startAt(record);
    view().changeTitle("Inbox");
    EXPECT_EQ(labelChanges(), 0u);
    view().changeTitle("(3) Inbox");
    EXPECT_EQ(platform->app().dockBadge, "3");
    EXPECT_EQ(stored(), 3);
    EXPECT_EQ(posts(), 1u);
    view().changeTitle("(3) Inbox - mail@example.com");
    EXPECT_EQ(labelChanges(), 1u);
    view().changeTitle("Inbox");
    EXPECT_EQ(platform->app().dockBadge, std::nullopt);
    settle();
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(posts(), 2u);
    EXPECT_EQ(labelChanges(), 2u);
}

TEST_F(DockBadge, TitleCounts) {
    auto record = fullRecord();
    record.badgeFromTitle = true;
    startAt(record);
    const std::vector<std::pair<std::string, std::int64_t>> titles = {
        {"Inbox (3)", 3}, {"[12+] Chat", 12}, {"(0) Mail", 0},   {"(2) before (5)", 2}, {"[7)", 7},
        {"(9999+)", 9999}, {"(12345)", 0},     {"(+3)", 0},       {"3 new", 0},          {"", 0},
        // Digits of another script are not a count.
        {"(\u0663) Inbox", 0}, {"Inbox (\uFF14)", 0}, {"(4) x", 4},
    };
    for (const auto& [title, count] : titles) {
        view().changeTitle(title);
        EXPECT_EQ(delegate->dockBadge().titleCount(), count) << title;
    }
}

TEST_F(DockBadge, TitlesOfPagesOutsideTheScopeOrWithoutTheCapabilityAreIgnored) {
    auto record = fullRecord();
    record.badgeFromTitle = true;
    startAt(record);
    view().completeLoad("https://elsewhere.example.com/");
    view().changeTitle("(4) Elsewhere");
    EXPECT_EQ(labelChanges(), 0u);

    record.grants = {Capability::notifications};
    delegate->setRecord(record);
    view().completeLoad(inside);
    view().changeTitle("(5) Inbox");
    EXPECT_EQ(labelChanges(), 0u);
    EXPECT_EQ(posts(), 0u);
}

TEST_F(DockBadge, PageAndTitleShareTheOneBadge) {
    auto record = fullRecord();
    record.badgeFromTitle = true;
    startAt(record);
    EXPECT_EQ(call("badge.set", {{"count", 9}}), value(true));
    EXPECT_EQ(delegate->dockBadge().titleCount(), 0);
    // A title without a count equals the last title count: the page's badge stays.
    view().changeTitle("Inbox");
    EXPECT_EQ(platform->app().dockBadge, "9");
    view().changeTitle("(2) Inbox");
    EXPECT_EQ(platform->app().dockBadge, "2");
    settle();
    EXPECT_EQ(stored(), 2);
}

TEST_F(DockBadge, ABurstOfCountsIsStoredOnceItHasPassed) {
    // Every call shows its count at once; the store holds the first at once and the last
    // once the burst has passed, each write followed by one notice to the host.
    startAt(fullRecord());
    for (int count = 1; count <= 1000; ++count) {
        EXPECT_EQ(call("badge.set", {{"count", count}}), value(true));
        ASSERT_EQ(platform->app().dockBadge, std::to_string(count));
    }
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(posts(), 1u);
    settle();
    EXPECT_EQ(stored(), 1000);
    EXPECT_EQ(posts(), 2u);
    // Nothing more was waiting: time passing writes nothing again.
    settle();
    EXPECT_EQ(posts(), 2u);
    // A later change, after a quiet spell, is stored at once.
    EXPECT_EQ(call("badge.set", {{"count", 7}}), value(true));
    EXPECT_EQ(stored(), 7);
    EXPECT_EQ(posts(), 3u);
}

TEST_F(DockBadge, ACountLeftWaitingIsStoredWhenTheAppEnds) {
    startAt(fullRecord());
    EXPECT_EQ(call("badge.set", {{"count", 1}}), value(true));
    EXPECT_EQ(call("badge.set", {{"count", 2}}), value(true));
    EXPECT_EQ(stored(), 1);
    delegate->storePendingBadge();
    EXPECT_EQ(stored(), 2);
    EXPECT_EQ(posts(), 2u);
}

}  // namespace
}  // namespace RuntimeTest
