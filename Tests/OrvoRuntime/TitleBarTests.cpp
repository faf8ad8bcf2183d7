// The main window's title bar and colours: the hidden title bar over in-scope pages, the
// window buttons' placement, the insets, drags and double clicks, and the chrome colours.
#include "RuntimeFixture.hpp"

namespace RuntimeTest {
namespace {

using OrvoCore::TrafficLights;
using OrvoCore::WindowInsets;

// Differs from makeRecord() in the window settings alone. Without lights the record stores no
// position, and the placement is worked out from the system's close button.
AppRecord hiddenRecord(std::optional<TrafficLights> lights = std::nullopt) {
    auto record = makeRecord();
    record.window = WindowConfig(1200, 800, "hidden", lights);
    return record;
}

// The shared parts a title bar reads, made by hand.
struct AppShape final : AppParts {
    const std::optional<AppRecord>& record() const override { return shownRecord; }
    // Lends the window out while this object keeps owning it. The window therefore goes when the
    // test body ends, before TearDown drops the platform.
    Window* window() const override { return shownWindow.get(); }
    WebView* webView() const override { return nullptr; }
    std::optional<AppRecord> shownRecord;
    std::unique_ptr<Window> shownWindow;
};

// Has the same name as the class under test and hides it in this namespace, so the tests have to
// write OrvoRuntime::TitleBar for the real one.
class TitleBar : public RuntimeFixture {
protected:
    // One entry for each button moved, so a placement of all three buttons gives three.
    std::vector<std::string> origins() const {
        return platform->journal().matching("window.setButtonOrigin *");
    }
};

// With the close button measured at x 7, the three origins are 11, 31 and 51. The zoom button ends
// at 51 + 14 = 65, and 10 more give the controls' width of 75. The strip's 46 is the other inset.
TEST_F(TitleBar, DefaultPlacementFollowsTheSystemCloseButton) {
    startWith(hiddenRecord());
    // The headless buttons: close at x 7, 14 by 16 points, 20 apart.
    EXPECT_EQ(delegate->trafficLights(), TrafficLights::standard(7));
    EXPECT_EQ(delegate->titleBar().systemLightsX(), 7);
    // The strip's y counts from the bottom of the window, so a strip along the top begins at the
    // frame's height less its own 46.
    const double frameHeight = mainWindow().frame().height();
    // Strip 2 × 15 + 16 high along the top, buttons centred in it at 11, 31 and 51.
    EXPECT_EQ(mainWindow().strip, (Rect{{0, frameHeight - 46}, {1200, 46}}));
    EXPECT_EQ(mainWindow().buttonRow, (Rect{{0, 0}, {1200, 46}}));
    EXPECT_EQ(mainWindow().buttons[WindowButton::Close].origin, (Point{11, 15}));
    EXPECT_EQ(mainWindow().buttons[WindowButton::Minimize].origin, (Point{31, 15}));
    EXPECT_EQ(mainWindow().buttons[WindowButton::Zoom].origin, (Point{51, 15}));
    // Right edge of the zoom button plus 10, and the strip's height.
    EXPECT_EQ(delegate->insets(), WindowInsets(46, 75));
    EXPECT_TRUE(mainWindow().fullSizeContent);
    EXPECT_FALSE(mainWindow().titleVisible);
}

// A stored position is taken without correction, even one this far in. The zoom button stands two
// steps of 20 further at 110, and the strip grows to 2 × 70 + 16 = 156.
TEST_F(TitleBar, StoredPositionIsUsedAsItIs) {
    startWith(hiddenRecord(TrafficLights::stored(70, 70)));
    EXPECT_EQ(delegate->trafficLights(), TrafficLights::stored(70, 70));
    EXPECT_EQ(mainWindow().buttons[WindowButton::Close].origin, (Point{70, 70}));
    EXPECT_EQ(mainWindow().buttons[WindowButton::Zoom].origin, (Point{110, 70}));
    EXPECT_EQ(mainWindow().strip->height(), 156);
    // The measured close button is kept for the whole process; a title bar that has not
    // measured it yet measures it even for a stored position.
    mainWindow().buttons[WindowButton::Close].origin.x = 30;
    EXPECT_EQ(delegate->titleBar().systemLightsX(), 7);
    // A second title bar over the same window and the same app parts. It shares nothing measured
    // with the delegate's own, so it finds the moved button at 30 while the delegate's keeps 7.
    OrvoRuntime::TitleBar fresh(*platform, *delegate);
    EXPECT_EQ(fresh.trafficLights(), TrafficLights::stored(70, 70));
    EXPECT_EQ(fresh.systemLightsX(), 30);
}

TEST_F(TitleBar, WithoutACloseButtonTheDefaultStartsAtNineAndNothingIsCached) {
    // Only the platform is made, with no delegate, so that the title bar can be given a window
    // with a button missing.
    platform = std::make_unique<HeadlessPlatform>(options);
    AppShape app;
    app.shownRecord = hiddenRecord();
    app.shownWindow = platform->createWindow(WindowSpec{Size{800, 600}});
    // The same window that AppShape now owns, reached through the platform's list because its type
    // there gives access to the buttons.
    auto& window = *platform->windows().front();
    window.buttons.erase(WindowButton::Close);
    OrvoRuntime::TitleBar titleBar(*platform, app);
    EXPECT_EQ(titleBar.trafficLights(), TrafficLights::standard(9));
    EXPECT_FALSE(titleBar.systemLightsX());
    // Without all three buttons nothing is placed.
    platform->journal().clear();
    titleBar.placeTrafficLights();
    EXPECT_TRUE(platform->journal().matching("window.set*").empty());
}

// The delegate is given its record directly and is never launched, so there is no window to
// measure. A hidden title bar then answers with fixed figures, 28 high and 78 wide, and an
// ordinary one with zeros.
TEST_F(TitleBar, InsetsBeforeTheWindowExistAreTheEstimate) {
    platform = std::make_unique<HeadlessPlatform>(options);
    delegate = std::make_shared<WebAppDelegate>(*platform, OrvoCore::Registry(registryFolder()));
    delegate->setRecord(hiddenRecord());
    EXPECT_EQ(delegate->insets(), WindowInsets(28, 78));
    delegate->setRecord(makeRecord());
    EXPECT_EQ(delegate->insets(), WindowInsets(0, 0));
    EXPECT_FALSE(delegate->dragWindow());
}

TEST_F(TitleBar, FullScreenGivesNoInsetsAndLeavingItPlacesTheButtonsAgain) {
    startWith(hiddenRecord());
    view().completeLoad();
    // Drops what the start and the load sent to the page, so that the comparison below sees the
    // change to full screen alone.
    view().evaluatedScripts.clear();
    platform->journal().clear();

    mainWindow().enterFullScreen();
    // In full screen there is no placement to report and no button is moved, but the page is told
    // once that both insets are now zero.
    EXPECT_FALSE(delegate->trafficLights());
    EXPECT_EQ(delegate->insets(), WindowInsets(0, 0));
    EXPECT_TRUE(origins().empty());
    EXPECT_EQ(view().evaluatedScripts,
              std::vector<std::string>{
                  R"(window.__orvo && window.__orvo.dispatch("window", {"controlsWidth":0,"titleBarHeight":0}))"});

    // The system put the buttons back meanwhile.
    mainWindow().buttons[WindowButton::Close].origin = Point{7, 6};
    mainWindow().buttons[WindowButton::Minimize].origin = Point{27, 6};
    mainWindow().buttons[WindowButton::Zoom].origin = Point{47, 6};
    view().evaluatedScripts.clear();
    mainWindow().exitFullScreen();
    // The button is back in its place, and the page receives the same 75 and 46 that the first
    // placement gave.
    EXPECT_EQ(mainWindow().buttons[WindowButton::Close].origin, (Point{11, 15}));
    EXPECT_EQ(view().evaluatedScripts,
              std::vector<std::string>{
                  R"(window.__orvo && window.__orvo.dispatch("window", {"controlsWidth":75,"titleBarHeight":46}))"});

    platform->journal().clear();
    mainWindow().resize(Size{900, 700});
    // The strip stays at the top edge of the new height, and the resize places each of the three
    // buttons once.
    EXPECT_EQ(mainWindow().strip->minY(), mainWindow().frame().height() - 46);
    EXPECT_EQ(origins().size(), 3u);
}

TEST_F(TitleBar, OutOfScopePagesGetTheOrdinaryTitleBar) {
    startWith(hiddenRecord());
    // The page lies outside the record's scope. The window gets its title back and the insets fall
    // to zero although the record still says "hidden".
    view().completeLoad("https://accounts.other.example/login");
    EXPECT_FALSE(delegate->hidesTitleBar());
    EXPECT_FALSE(mainWindow().fullSizeContent);
    EXPECT_TRUE(mainWindow().titleVisible);
    EXPECT_FALSE(delegate->trafficLights());
    EXPECT_EQ(delegate->insets(), WindowInsets(0, 0));

    // Coming back into scope hides the title bar again without a restart.
    view().completeLoad("https://mail.example.com/inbox");
    EXPECT_TRUE(mainWindow().fullSizeContent);
    EXPECT_FALSE(mainWindow().titleVisible);

    // A record that keeps its title bar never re-applies it on a commit.
    TearDown();
    SetUp();
    startWith(makeRecord());
    // Forgets the calls made while the window was built, so any entry found below comes from the
    // page's commit.
    platform->journal().clear();
    view().completeLoad("https://mail.example.com/inbox");
    EXPECT_FALSE(journal().contains("window.setFullSizeContent*"));
}

TEST_F(TitleBar, PlacementDoesNotReenterFromItsOwnStripChange) {
    startWith(hiddenRecord());
    // The strip reports its change from inside setTitleBarStripFrame (the headless window
    // does so synchronously): one placement moves each button once.
    mainWindow().strip = Rect{{0, 0}, {10, 10}};
    platform->journal().clear();
    delegate->placeTrafficLights();
    // If the strip's report started another placement, there would be a second strip entry and
    // more than three button moves.
    EXPECT_EQ(journal().matching("window.setTitleBarStripFrame *").size(), 1u);
    EXPECT_EQ(origins().size(), 3u);
    // The guard is down again after the placement, and the strip is still being followed, so later
    // changes by the system are not missed.
    EXPECT_FALSE(delegate->titleBar().placing());
    EXPECT_TRUE(delegate->titleBar().followsStrip());
}

TEST_F(TitleBar, DragStartsOnlyFromAPressInTheMainWindowThatIsStillDown) {
    startWith(hiddenRecord());
    EXPECT_FALSE(delegate->dragWindow());  // no press yet

    platform->app().pressMouse(MouseDown{mainWindow().id(), Point{40, 12}, nullptr});
    // The press is remembered because the page's request to drag comes later. The drag is then
    // started from that press, at its own point 40,12.
    ASSERT_TRUE(delegate->titleBar().lastMouseDown());
    EXPECT_TRUE(delegate->dragWindow());
    EXPECT_TRUE(journal().contains("window.performDrag 40,12"));

    // Letting go ends the chance to drag, even though the press was in the right window.
    platform->app().releaseMouse();
    EXPECT_FALSE(delegate->dragWindow());

    // An id that is not the main window's. The button is down, but the press belongs elsewhere and
    // starts no drag.
    platform->app().pressMouse(MouseDown{mainWindow().id() + 100, Point{1, 1}, nullptr});
    EXPECT_FALSE(delegate->dragWindow());
    EXPECT_FALSE(journal().contains("window.performDrag 1,1"));

    // A page outside the scope still drags: the record's setting decides.
    platform->app().pressMouse(MouseDown{mainWindow().id(), Point{5, 5}, nullptr});
    view().completeLoad("https://elsewhere.example/");
    EXPECT_TRUE(delegate->dragWindow());

    // A record with the ordinary title bar never drags and installs no monitor.
    TearDown();
    SetUp();
    startWith(makeRecord());
    // Without the monitor the press below is not seen at all, so there is nothing a drag could
    // start from.
    EXPECT_FALSE(delegate->titleBar().watchesPresses());
    platform->app().pressMouse(MouseDown{mainWindow().id(), Point{5, 5}, nullptr});
    EXPECT_FALSE(delegate->dragWindow());
}

// The setting is compared exactly. "Minimize" minimizes and "None" does nothing, while everything
// else zooms: no setting, "Maximize", and also "minimize" in lower case.
TEST_F(TitleBar, DoubleClickFollowsTheUserSetting) {
    struct Case {
        std::optional<std::string> setting;
        bool zoomed, minimized;
    };
    for (const auto& c : {Case{"Minimize", false, true}, Case{"None", false, false}, Case{std::nullopt, true, false},
                          Case{"Maximize", true, false}, Case{"minimize", true, false}}) {
        TearDown();
        SetUp();
        // Comes after SetUp and before startWith(), which builds the platform from the options.
        options.titleBarDoubleClick = c.setting;
        startWith(hiddenRecord());
        delegate->titleBarDoubleClick();
        EXPECT_EQ(mainWindow().zoomed, c.zoomed) << c.setting.value_or("(none)");
        EXPECT_EQ(mainWindow().miniaturized, c.minimized) << c.setting.value_or("(none)");
    }
    // Nothing for an app whose title bar is not hidden.
    TearDown();
    // The options still hold "minimize" from the last case, which zoomed a window with a hidden
    // title bar. That this window stays as it is comes from its record.
    SetUp();
    startWith(makeRecord());
    delegate->titleBarDoubleClick();
    EXPECT_FALSE(mainWindow().zoomed);
}

// ------------------------------------------------------------------ chrome colours

class Chrome : public RuntimeFixture {};

constexpr Color black{0, 0, 0, 1};
constexpr Color white{1, 1, 1, 1};

// A usable record colour comes first, then the page's theme colour, then the under-page colour:
// red wins over blue when both are given. The appearance follows from the colour chosen, dark for
// black, red and blue, light for white. A colour of alpha 0.5 or one that does not parse counts as
// none, and without any colour both stay unset.
TEST_F(Chrome, WindowColourAndAppearanceFollowTheAppsColours) {
    struct Case {
        const char* name;
        std::optional<std::string> theme, background;
        std::string titleBar;
        std::optional<Color> pageTheme, underPage;
        std::optional<Color> window;
        std::optional<Appearance> appearance;
    };
    const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1}, faint{0, 0, 0, 0.5};
    const std::vector<Case> cases{
        {"black theme", "#000000", std::nullopt, "default", std::nullopt, std::nullopt, black, Appearance::Dark},
        {"white theme", "#ffffff", std::nullopt, "default", std::nullopt, std::nullopt, white, Appearance::Light},
        {"page theme", std::nullopt, std::nullopt, "default", red, blue, red, Appearance::Dark},
        {"under-page colour", std::nullopt, std::nullopt, "default", std::nullopt, blue, blue, Appearance::Dark},
        {"alpha one half", std::nullopt, std::nullopt, "default", faint, std::nullopt, std::nullopt, std::nullopt},
        {"invalid record colour", "#12", std::nullopt, "default", std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
        {"hidden title bar takes the ground", "#000000", "#ffffff", "hidden", std::nullopt, std::nullopt, white,
         Appearance::Light},
        {"visible title bar takes the theme", "#000000", "#ffffff", "default", std::nullopt, std::nullopt, black,
         Appearance::Dark},
        {"no colour at all", std::nullopt, std::nullopt, "hidden", std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        auto record = makeRecord();
        record.themeColor = c.theme;
        record.backgroundColor = c.background;
        record.window = WindowConfig(1200, 800, c.titleBar);
        startWith(record);
        // The page's colours can be set only now, because the web view exists once the app has
        // started.
        view().changeThemeColor(c.pageTheme);
        view().changeUnderPageBackgroundColor(c.underPage);
        delegate->applyChrome();
        EXPECT_EQ(mainWindow().backgroundColor, c.window) << c.name;
        EXPECT_EQ(mainWindow().appearance, c.appearance) << c.name;
        // The record's background also goes to the web view, whichever colour the window took.
        // Both cases that have one use "#ffffff", so the expected colour can be fixed as white.
        if (c.background) {
            EXPECT_FALSE(view().drawsBackground) << c.name;
            EXPECT_EQ(view().backgroundColor, white) << c.name;
        } else {
            EXPECT_TRUE(view().drawsBackground) << c.name;
        }
    }
}

TEST_F(Chrome, OutOfScopePageOfAHiddenTitleBarAppTakesTheThemeColour) {
    auto record = makeRecord();
    record.themeColor = "#000000";
    record.window = WindowConfig(1200, 800, "hidden");
    startWith(record);
    // In scope the hidden title bar takes the page's ground, so white wins over the record's black
    // theme.
    delegate->setPageGround(white);
    EXPECT_EQ(mainWindow().backgroundColor, white);
    // Out of scope the ordinary title bar is back, and with it the theme colour decides.
    view().completeLoad("https://elsewhere.example/");
    delegate->applyChrome();
    EXPECT_EQ(mainWindow().backgroundColor, black);
    EXPECT_EQ(mainWindow().appearance, Appearance::Dark);
    // The page's ground stays on the web view.
    EXPECT_EQ(view().backgroundColor, white);
}

TEST_F(Chrome, ObservedChangesReapplyAndTheWebViewFollowsTheSystem) {
    auto record = makeRecord();
    record.themeColor = "#ffffff";
    startWith(record);
    EXPECT_EQ(view().appearance, Appearance::Light);
    platform->journal().clear();
    platform->app().changeAppearance(Appearance::Dark);
    EXPECT_EQ(view().appearance, Appearance::Dark);
    // The window keeps the appearance its colour asks for; an equal one is left alone.
    EXPECT_EQ(mainWindow().appearance, Appearance::Light);
    // The window already had the light appearance, so it is not set a second time.
    EXPECT_FALSE(journal().contains("window.setAppearance*"));

    // Without a record colour the page's theme colour counts, and changes of it re-apply.
    TearDown();
    SetUp();
    startWith(makeRecord());
    // No call to applyChrome() follows: the change of the page's colour has to reach the window by
    // itself.
    view().changeThemeColor(black);
    EXPECT_EQ(mainWindow().backgroundColor, black);
    EXPECT_EQ(mainWindow().appearance, Appearance::Dark);
    // Taking the colour away clears the window's colour and appearance instead of leaving the last
    // ones.
    view().changeThemeColor(std::nullopt);
    EXPECT_EQ(mainWindow().backgroundColor, std::nullopt);
    EXPECT_EQ(mainWindow().appearance, std::nullopt);
}

// applyChrome() places the buttons at once and again from the main queue, so that the second
// placement comes after the system's own layout. Only the close button is counted, which gives one
// entry for each placement.
TEST_F(Chrome, ButtonsArePlacedAgainAfterTheSystemLaidTheTitleBarOut) {
    startWith(hiddenRecord());
    platform->journal().clear();
    delegate->applyChrome();
    EXPECT_EQ(journal().matching("window.setButtonOrigin close*").size(), 1u);
    runQueue();
    EXPECT_EQ(journal().matching("window.setButtonOrigin close*").size(), 2u);
}

}  // namespace
}  // namespace RuntimeTest
