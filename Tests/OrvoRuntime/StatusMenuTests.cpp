// The menu-bar item: the page's description made into the button and its menu, the
// progress ring, and the choices of the menu.
#include "BridgeFixture.hpp"

namespace RuntimeTest {
namespace {

using nlohmann::json;

// Drives the item as a page would, through the bridge call "tray.set", and reads the result from
// the headless status bar. The app is already running when a test body begins, and the item comes
// with the first set().
class StatusMenu : public BridgeFixture {
protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        startAt(fullRecord());
    }
    // Reads through the pointer unchecked, so it may be used only while an item exists: after a
    // set(), and not between a clear and the next set().
    HeadlessStatusItem& item() { return *platform->statusBarState().item; }
    // A failed ASSERT leaves this helper but not the test that called it; the failure is recorded
    // and the test goes on.
    void set(const json& description) {
        ASSERT_EQ(call("tray.set", description), value(true)) << description.dump();
        ASSERT_NE(platform->statusBarState().item, nullptr);
    }
    // The menu's titles, "-" for a separator, "(off)" after a disabled entry.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const auto& entry : item().menu.items)
            out.push_back(entry.isSeparator ? "-" : entry.title + (entry.enabled ? "" : " (off)"));
        return out;
    }
    // Builds well-formed entries: entries(3) gives E0, E1 and E2 with the ids "0", "1" and "2".
    static json entries(int count) {
        json menu = json::array();
        for (int i = 0; i < count; ++i) menu.push_back({{"title", "E" + std::to_string(i)}, {"id", std::to_string(i)}});
        return menu;
    }
};

// The app's name stands in only when there is neither a usable title nor a ring. A ring alone has
// an empty title, and a title beside a ring gets a space in front, as in " Upload". Progress is
// held between 0 and 1, so 1.7 gives a full ring and -1 an empty one.
TEST_F(StatusMenu, TheButton) {
    struct Row {
        json description;
        std::optional<double> ring;
        bool imageLeading;
        std::string title;
    };
    const std::vector<Row> rows = {
        {{{"title", "Recording"}}, std::nullopt, true, "Recording"},
        {json::object(), std::nullopt, false, "Mail"},
        {{{"title", ""}}, std::nullopt, false, "Mail"},
        {{{"progress", 0.25}, {"title", "Upload"}}, 0.25, true, " Upload"},
        {{{"progress", 1.7}}, 1.0, false, ""},
        {{{"progress", -1}}, 0.0, false, ""},
        {{{"progress", true}, {"title", 3}}, std::nullopt, false, "Mail"},  // wrong types count as missing
        {{{"title", std::string(41, 'x')}}, std::nullopt, true, std::string(40, 'x')},
        // Cut by characters: a family emoji is one character of many bytes.
        {{{"title", std::string(39, 'a') + "\U0001F468\u200D\U0001F469\u200D\U0001F467" + "b"}}, std::nullopt, true,
         std::string(39, 'a') + "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
    };
    // The rows share one item, so they also show that a description replaces the one before it:
    // the row with progress 1.7 keeps nothing of "Upload".
    for (const auto& row : rows) {
        SCOPED_TRACE(row.description.dump());
        set(row.description);
        ASSERT_TRUE(item().button);
        EXPECT_EQ(item().button->ringProgress, row.ring);
        EXPECT_EQ(item().button->imageLeading, row.imageLeading);
        EXPECT_EQ(item().button->title, row.title);
    }
}

// The second description has no tooltip, and that removes the first one instead of leaving it in
// place.
TEST_F(StatusMenu, ToolTipsAreCutAndNotKept) {
    set({{"tooltip", std::string(201, 't')}});
    EXPECT_EQ(item().button->toolTip, std::string(200, 't'));
    set({{"title", "Sync"}});
    EXPECT_EQ(item().button->toolTip, std::nullopt);
}

// The app's own two entries close every menu, with a separator before them only when the page
// supplied entries.
TEST_F(StatusMenu, TheMenu) {
    set(json::object());
    EXPECT_EQ(titles(), (std::vector<std::string>{"Open Mail", "Quit Mail"}));

    set({{"menu", {{{"title", "Status"}}}}});
    EXPECT_EQ(titles(), (std::vector<std::string>{"Status (off)", "-", "Open Mail", "Quit Mail"}));
    // An entry without an id has nothing to report, so it is disabled and carries neither an
    // action nor an attached value.
    EXPECT_EQ(item().menu.items[0].action, "");
    EXPECT_EQ(item().menu.items[0].attached, std::nullopt);
    EXPECT_EQ(item().menu.items[2].action, "openFromTray");
    EXPECT_EQ(item().menu.items[3].standardAction, StandardAction::Quit);

    set({{"menu",
          {{{"title", "Mute"}, {"id", "mute"}},
           {{"separator", true}, {"title", "ignored"}},
           {{"title", "Later"}, {"id", "later"}, {"disabled", true}},
           {{"id", "untitled"}},
           {{"title", 5}, {"id", "x"}},
           {{"title", std::string(81, 'e')}, {"id", "long"}},
           {{"separator", 1}, {"title", "Not a separator"}, {"id", "n"}}}}});
    // Of seven elements five remain. The one without a title and the one whose title is a number
    // are dropped, and the title of 81 characters is cut to 80. The number 1 is not the Boolean
    // true, so the last element stays an ordinary entry.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Mute", "-", "Later (off)", std::string(80, 'e'), "Not a separator",
                                                  "-", "Open Mail", "Quit Mail"}));
    // The page's entries share one action, and the attached id tells them apart.
    EXPECT_EQ(item().menu.items[0].action, "trayItemPicked");
    EXPECT_EQ(item().menu.items[0].attached, "mute");
}

TEST_F(StatusMenu, OnlyTheFirstThirtyElementsAreLookedAt) {
    set({{"menu", entries(35)}});
    // The thirty entries are followed by the separator, "Open Mail" and "Quit Mail".
    EXPECT_EQ(titles().size(), 30u + 3u);
    EXPECT_EQ(titles()[29], "E29");

    json menu = entries(30);
    // Takes the titles from the elements 0, 6, 12, 18 and 24, which leaves 25 of the 30.
    for (int i = 0; i < 5; ++i) menu[i * 6].erase("title");
    set({{"menu", menu}});
    EXPECT_EQ(titles().size(), 25u + 3u);

    // One element that is no object: no menu at all.
    menu = entries(3);
    // The three good entries before it are lost as well.
    menu.push_back("stray");
    set({{"menu", menu}});
    EXPECT_EQ(titles(), (std::vector<std::string>{"Open Mail", "Quit Mail"}));
    set({{"menu", {{"title", "not an array"}}}});
    EXPECT_EQ(titles(), (std::vector<std::string>{"Open Mail", "Quit Mail"}));
}

TEST_F(StatusMenu, ChoicesReachThePage) {
    set({{"menu", {{{"title", "Mute"}, {"id", "mute"}}, {{"title", "Off"}, {"id", "off"}, {"disabled", true}}}}});
    EXPECT_TRUE(item().choose("Mute"));
    // A disabled entry cannot be chosen, so the page hears of "mute" alone.
    EXPECT_FALSE(item().choose("Off"));
    EXPECT_EQ(events(), std::vector<std::string>{R"("tray", {"id":"mute"})"});

    journal().clear();
    EXPECT_TRUE(item().choose("Open Mail"));
    EXPECT_TRUE(journal().containsInOrder({"window.makeKeyAndOrderFront", "app.activateIgnoringOtherApps"}));
    EXPECT_TRUE(item().choose("Quit Mail"));
    EXPECT_TRUE(journal().contains("statusItem.standardAction*"));
    // A chosen entry without an id does nothing.
    delegate->trayItemPicked(std::nullopt);
    // Still the one event from "Mute": opening, quitting and the entry without an id send the page
    // nothing.
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(StatusMenu, ClearRemovesTheItemAndTheNextCallMakesANewOne) {
    set({{"title", "One"}});
    set({{"title", "Two"}});
    // The second description changed the item that was already there.
    EXPECT_EQ(journal().matching("statusBar.createItem").size(), 1u);
    EXPECT_EQ(call("tray.set", {{"clear", true}, {"title", "ignored"}}), value(true));
    EXPECT_EQ(platform->statusBarState().item, nullptr);
    EXPECT_FALSE(delegate->menuBarItem().shown());
    // Only the Boolean true clears.
    set({{"clear", 1}, {"title", "Three"}});
    // The journal has not been cleared, so the count covers both items: the first one and the one
    // made after the clear.
    EXPECT_EQ(journal().matching("statusBar.createItem").size(), 2u);
    EXPECT_EQ(item().button->title, "Three");
}

// The arc starts at 90 degrees and ends at 90 - 360 × progress: 0.25 ends at 0, 0.5 at -90 and a
// full ring at -270. Zero, negative values and NaN have no arc at all. The progress is compared as
// well, because NaN has to come out as 0.
TEST_F(StatusMenu, TheRingImage) {
    using Arc = RingImage::Arc;
    struct Row {
        double progress;
        double drawn;
        std::optional<Arc> arc;
    };
    const std::vector<Row> rows = {
        {0.25, 0.25, Arc{90, 0, true}},
        {0.5, 0.5, Arc{90, -90, true}},
        {1.7, 1, Arc{90, -270, false}},
        {1, 1, Arc{90, -270, false}},
        {0, 0, std::nullopt},
        {-1, 0, std::nullopt},
        {std::nan(""), 0, std::nullopt},
    };
    for (const auto& row : rows) {
        const auto image = WebAppDelegate::ring(row.progress);
        EXPECT_EQ(image.progress, row.drawn) << row.progress;
        EXPECT_EQ(image.arc, row.arc) << row.progress;
        EXPECT_EQ(image.center, (Point{8, 8}));
    }
}

}  // namespace
}  // namespace RuntimeTest
