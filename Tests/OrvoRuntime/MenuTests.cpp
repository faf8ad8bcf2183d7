// The menu bar and the page actions of the View menu.
#include "RuntimeFixture.hpp"

namespace RuntimeTest {
namespace {

// The tests read the menu table itself, then press keys, choose items by title or name an action,
// and look for the effect in the journal, the web view or the workspace's opened list. Apart from
// the table test and the last one, each starts the whole app first.
class Menus : public RuntimeFixture {};

struct Row {
    std::string title, key;
    Modifier modifiers;
    std::optional<StandardAction> standard;
    std::string action;
};

// A separator becomes a row titled "-" with the other fields empty, whatever the item itself
// holds, so tables can spell separators out like any other row.
std::vector<Row> rows(const Menu& menu) {
    std::vector<Row> out;
    for (const auto& item : menu.items) {
        if (item.isSeparator)
            out.push_back({"-", "", Modifier::None, std::nullopt, ""});
        else
            out.push_back({item.title, item.keyEquivalent, item.modifiers, item.standardAction, item.action});
    }
    return out;
}

void expectRows(const Menu& menu, const std::vector<Row>& expected) {
    const auto actual = rows(menu);
    // The size check guards the indexing below. A failed ASSERT leaves only this helper, so the
    // calling test still goes on to its next menu.
    ASSERT_EQ(actual.size(), expected.size()) << menu.title;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Names the place in a failure message, for example "View item 3 Home", since the field
        // checks alone would not say which row differed.
        SCOPED_TRACE(menu.title + " item " + std::to_string(i) + " " + expected[i].title);
        EXPECT_EQ(actual[i].title, expected[i].title);
        EXPECT_EQ(actual[i].key, expected[i].key);
        EXPECT_EQ(actual[i].modifiers, expected[i].modifiers);
        EXPECT_EQ(actual[i].standard, expected[i].standard);
        EXPECT_EQ(actual[i].action, expected[i].action);
    }
}

TEST_F(Menus, FourMenusWithTheirItems) {
    const auto bar = WebAppDelegate::mainMenu("Mail");
    ASSERT_EQ(bar.size(), 4u);
    const Modifier cmd = Modifier::Command, none = Modifier::None;
    // The name given to mainMenu shows up in Hide, Quit and the menu's title. The key "h" is used
    // three times across the bar, twice here and once for Home, and only the modifiers tell them
    // apart.
    expectRows(bar[0], {{"Hide Mail", "h", cmd, StandardAction::Hide, ""},
                        {"Hide Others", "h", cmd | Modifier::Option, StandardAction::HideOthers, ""},
                        {"-", "", none, std::nullopt, ""},
                        {"Quit Mail", "q", cmd, StandardAction::Quit, ""}});
    EXPECT_EQ(bar[0].title, "Mail");
    expectRows(bar[1], {{"Undo", "z", cmd, StandardAction::Undo, ""},
                        {"Redo", "z", cmd | Modifier::Shift, StandardAction::Redo, ""},
                        {"-", "", none, std::nullopt, ""},
                        {"Cut", "x", cmd, StandardAction::Cut, ""},
                        {"Copy", "c", cmd, StandardAction::Copy, ""},
                        {"Paste", "v", cmd, StandardAction::Paste, ""},
                        {"Select All", "a", cmd, StandardAction::SelectAll, ""}});
    EXPECT_EQ(bar[1].title, "Edit");
    // View items carry an action name in place of a standard action, and menuAction takes these
    // same names.
    expectRows(bar[2], {{"Reload", "r", cmd, std::nullopt, "reloadPage"},
                        {"Back", "[", cmd, std::nullopt, "goBack"},
                        {"Forward", "]", cmd, std::nullopt, "goForward"},
                        {"Home", "h", cmd | Modifier::Shift, std::nullopt, "goHome"},
                        {"-", "", none, std::nullopt, ""},
                        {"Actual Size", "0", cmd, std::nullopt, "zoomReset"},
                        {"Zoom In", "+", cmd, std::nullopt, "zoomIn"},
                        {"Zoom Out", "-", cmd, std::nullopt, "zoomOut"},
                        {"-", "", none, std::nullopt, ""},
                        {"Open Page in Browser", "o", cmd | Modifier::Shift, std::nullopt, "openInBrowser"}});
    EXPECT_EQ(bar[2].title, "View");
    expectRows(bar[3], {{"Minimize", "m", cmd, StandardAction::Minimize, ""},
                        {"Zoom", "", cmd, StandardAction::Zoom, ""},
                        {"Close", "w", cmd, StandardAction::Close, ""}});
    EXPECT_EQ(bar[3].title, "Window");
}

TEST_F(Menus, KeysReachTheirActions) {
    startWith(makeRecord());
    EXPECT_EQ(platform->app().mainMenu, WebAppDelegate::mainMenu("Mail"));
    auto& app = platform->app();
    // Starting the app loads the start address too, so that entry has to go before Home's load can
    // be told apart.
    journal().clear();
    EXPECT_TRUE(app.pressKey("h", Modifier::Command | Modifier::Shift));
    EXPECT_TRUE(app.pressKey("h", Modifier::Command | Modifier::Option));
    EXPECT_TRUE(app.pressKey("h", Modifier::Command));
    // The three presses differ only in modifiers. Finding the entries in press order shows that
    // Shift went to Home, Option to Hide Others and the bare Command to Hide.
    EXPECT_TRUE(journal().containsInOrder({"webview.load https://mail.example.com/inbox 60",
                                           "menu.standardAction hideOthers", "menu.standardAction hide"}));
    EXPECT_TRUE(app.hidden);
    journal().clear();
    EXPECT_TRUE(app.pressKey("r", Modifier::Command));
    EXPECT_TRUE(app.pressKey("[", Modifier::Command));
    EXPECT_TRUE(app.pressKey("]", Modifier::Command));
    EXPECT_TRUE(journal().containsInOrder({"webview.reload", "webview.goBack", "webview.goForward"}));
}

TEST_F(Menus, HomeLoadsTheStartAddressEvenWhenAlreadyThere) {
    startWith(makeRecord());
    view().completeLoad("https://mail.example.com/inbox");
    journal().clear();
    EXPECT_TRUE(platform->app().chooseMenuItem("View", "Home"));
    // The whole list is compared, so neither a skipped load nor a second one would pass.
    EXPECT_EQ(journal().matching("webview.load*"),
              std::vector<std::string>{"webview.load https://mail.example.com/inbox 60"});
}

TEST_F(Menus, ZoomStepsStayWithinTheirBounds) {
    startWith(makeRecord());
    struct Case {
        double from;
        const char* action;
        double to;
    };
    // Starting just short of a limit shows that a step is cut to fit: 2.95 zooms in to 3.0 and
    // 0.55 zooms out to 0.5. At a limit a further step changes nothing.
    for (const auto& c : {Case{2.95, "zoomIn", 3.0}, Case{3.0, "zoomIn", 3.0}, Case{0.55, "zoomOut", 0.5},
                          Case{0.5, "zoomOut", 0.5}, Case{2.5, "zoomReset", 1.0}}) {
        view().setPageZoom(c.from);
        delegate->menuAction(c.action, std::nullopt);
        EXPECT_DOUBLE_EQ(view().pageZoom(), c.to) << c.action << " from " << c.from;
    }
    view().setPageZoom(1.0);
    // Thirty fixed steps from 1.0 have to cover 2.0, so a step below about 0.067 would not arrive.
    // The comparison is exact, so rounding left over from the steps would fail it.
    for (int i = 0; i < 30; ++i) delegate->zoomIn();
    EXPECT_EQ(view().pageZoom(), 3.0);
    delegate->zoomReset();
    EXPECT_EQ(view().pageZoom(), 1.0);
}

TEST_F(Menus, OpenPageInBrowserOnlyForWebAddresses) {
    startWith(makeRecord());
    struct Case {
        const char* page;
        std::optional<std::string> opened;
    };
    // The address goes out whole, with its query and fragment. The scheme counts as written:
    // "https" and "http" pass, while "HTTPS" opens nothing.
    const std::vector<Case> cases{
        {"https://mail.example.com/inbox?x=1#top", "https://mail.example.com/inbox?x=1#top"},
        {"http://mail.example.com/", "http://mail.example.com/"},
        {"orvo-app://app/index.html", std::nullopt},
        {"about:blank", std::nullopt},
        {"data:text/html,hi", std::nullopt},
        {"HTTPS://mail.example.com/", std::nullopt},
    };
    for (const auto& c : cases) {
        platform->workspaceState().opened.clear();
        view().changeURL(std::string(c.page));
        delegate->openInBrowser();
        if (c.opened)
            EXPECT_EQ(platform->workspaceState().opened, std::vector<std::string>{*c.opened}) << c.page;
        else
            EXPECT_TRUE(platform->workspaceState().opened.empty()) << c.page;
    }
}

TEST_F(Menus, PageActionsBeforeTheWindowDoNothing) {
    writeBundleRecord(makeRecord());
    // Built by hand because startWith would go on to make the window; here launching stops after
    // applicationWillFinishLaunching.
    platform = std::make_unique<HeadlessPlatform>(options);
    delegate = std::make_shared<WebAppDelegate>(*platform, OrvoCore::Registry(registryFolder()));
    delegate->applicationWillFinishLaunching();
    for (const char* action : {"reloadPage", "goBack", "goForward", "goHome", "zoomReset", "zoomIn", "zoomOut",
                               "openInBrowser", "noSuchAction"})
        delegate->menuAction(action, std::nullopt);
    EXPECT_FALSE(journal().contains("webview*"));
    EXPECT_FALSE(journal().contains("workspace*"));
}

}  // namespace
}  // namespace RuntimeTest
