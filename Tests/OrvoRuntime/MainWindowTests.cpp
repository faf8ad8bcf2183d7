// The main window and its web view: configuration, build order, size and observations.
#include "RuntimeFixture.hpp"

namespace RuntimeTest {
namespace {

class MainWindow : public RuntimeFixture {};

// The default record has a UUID as its id, which is why the first entry names a store. The page
// load closes the list, after the view's events, observers and window are in place.
TEST_F(MainWindow, IsBuiltInOrder) {
    startWith(makeRecord());
    EXPECT_TRUE(journal().containsInOrder({
        "platform.createWebView store=0f8fad5b-d9cb-469f-a165-70867728950e agent=Version/18.0 Safari/605.1.15 "
        "fullscreen=true handler=orvo schemes=none",
        "webview.setEvents",
        "webview.setAllowsBackForwardGestures true",
        "webview.setInspectable true",
        "platform.createWindow 1200x800 titled closable miniaturizable resizable",
        "window.setTitle Mail",
        "window.setReleasedWhenClosed false",
        "window.setTitlebarTransparent true",
        "window.setContent",
        "window.setFullSizeContent false",
        "webview.observe themeColor",
        "webview.observe underPageBackgroundColor",
        "app.observeAppearance",
        "webview.observe title",
        "window.center",
        "window.setFrameAutosaveName OrvoMainWindow",
        "window.makeKeyAndOrderFront",
        "app.activateIgnoringOtherApps",
        "webview.load https://mail.example.com/inbox 60",
    })) << ::testing::PrintToString(journal().entries());
    // The four observations stay in force.
    EXPECT_EQ(view().observerCount(WebViewProperty::ThemeColor), 1u);
    EXPECT_EQ(view().observerCount(WebViewProperty::UnderPageBackgroundColor), 1u);
    EXPECT_EQ(view().observerCount(WebViewProperty::Title), 1u);
    EXPECT_EQ(platform->app().appearanceObserverCount(), 1u);
    // This setting has no part in the journal text above, so it is read from the configuration
    // itself.
    EXPECT_TRUE(view().configuration().javaScriptCanOpenWindowsAutomatically);
    // Both checks compare addresses: the delegate's view and the window's content must be the very
    // view the platform made.
    EXPECT_EQ(delegate->webView(), &view());
    EXPECT_EQ(mainWindow().content, delegate->webView());
}

TEST_F(MainWindow, ContentSizeHasALowerBound) {
    struct Case {
        double width, height, expectedWidth, expectedHeight;
    };
    // Width and height are raised separately: 100x900 becomes 320x900, with the height untouched.
    // 320x240 is the bound itself and stays as it is.
    for (const auto& c : {Case{200, 100, 320, 240}, Case{1200, 800, 1200, 800}, Case{320, 240, 320, 240},
                          Case{100, 900, 320, 900}}) {
        // GoogleTest calls SetUp once before the body and TearDown once after it, so this pair
        // gives each case a fresh fixture and keeps the calls balanced.
        TearDown();
        SetUp();
        auto record = makeRecord();
        record.window = WindowConfig(c.width, c.height, "default");
        startWith(record);
        EXPECT_EQ(mainWindow().spec.contentSize, (Size{c.expectedWidth, c.expectedHeight}))
            << c.width << "x" << c.height;
    }
}

TEST_F(MainWindow, WebsiteDataStoreIsTheIdOnlyWhenItIsAUUID) {
    struct Case {
        const char* id;
        std::optional<std::string> store;
    };
    // The last id is one digit short, with 11 in its final group instead of 12, so a near miss
    // must give no store, just as a plain word does.
    const std::vector<Case> cases{
        {"0f8fad5b-d9cb-469f-a165-70867728950e", "0f8fad5b-d9cb-469f-a165-70867728950e"},
        // Either case names the same store.
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", "0f8fad5b-d9cb-469f-a165-70867728950e"},
        {"mail", std::nullopt},
        {"0f8fad5b-d9cb-469f-a165-70867728950", std::nullopt},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        startWith(makeRecord(c.id));
        EXPECT_EQ(view().configuration().websiteDataStore, c.store) << c.id;
    }
}

TEST_F(MainWindow, OnlyPackagedAppsServeTheirFolder) {
    startWith(makeRecord());
    EXPECT_TRUE(view().configuration().schemeHandlers.empty());

    TearDown();
    SetUp();
    startWith(makeRecord("0f8fad5b-d9cb-469f-a165-70867728950e", "Notes", AppKind::packaged, "orvo-app://app/"));
    const auto& handlers = view().configuration().schemeHandlers;
    // An assertion that stops the test, since the next lines index the first element.
    ASSERT_EQ(handlers.size(), 1u);
    EXPECT_EQ(handlers[0].first, "orvo-app");
    // The cast yields null for any other handler type, and the assertion below stops before it is
    // dereferenced. The configuration keeps ownership.
    auto* packaged = dynamic_cast<PackagedSchemeHandler*>(handlers[0].second.get());
    ASSERT_TRUE(packaged);
    EXPECT_EQ(packaged->root(), resources / "app");
    EXPECT_TRUE(journal().contains("webview.load orvo-app://app/ 60"));
}

// The title is observed, as the build order test shows, so this checks that the observer leaves
// the window's own title alone.
TEST_F(MainWindow, PageTitleNeverBecomesTheWindowTitle) {
    startWith(makeRecord());
    view().changeTitle("(3) Inbox");
    EXPECT_EQ(mainWindow().title, "Mail");
}

// Sets up the platform and delegate by hand instead of through startWith, so that insets can be
// read while no window exists.
TEST_F(MainWindow, InsetsBeforeAndAfterTheWindowExists) {
    auto record = makeRecord();
    record.window = WindowConfig(1200, 800, "hidden");
    writeBundleRecord(record);
    platform = std::make_unique<HeadlessPlatform>(options);
    delegate = std::make_shared<WebAppDelegate>(*platform, OrvoCore::Registry(registryFolder()));
    delegate->setRecord(record);
    // With no buttons to measure yet, the hidden style gives the fixed pair 28 and 78.
    EXPECT_EQ(delegate->insets(), OrvoCore::WindowInsets(28, 78));
    // Changing the record is enough to change the answer; no window has to be built in between.
    record.window = WindowConfig(1200, 800, "default");
    delegate->setRecord(record);
    EXPECT_EQ(delegate->insets(), OrvoCore::WindowInsets(0, 0));

    // Back to hidden before building, so the same style is now measured from real button positions
    // and 28, 78 turns into 46, 75.
    record.window = WindowConfig(1200, 800, "hidden");
    delegate->setRecord(record);
    delegate->buildWindow("default");
    // The close button of the headless window sits at x 7: buttons at (11, 15), 14 by 16.
    // Strip height 2 * 15 + 16 = 46; right edge of zoom 11 + 40 + 14 = 65, plus 10.
    EXPECT_EQ(delegate->trafficLights(), OrvoCore::TrafficLights(11, 15));
    EXPECT_EQ(delegate->insets(), OrvoCore::WindowInsets(46, 75));
    // Full screen brings both insets to zero although the record still says hidden.
    mainWindow().enterFullScreen();
    EXPECT_EQ(delegate->insets(), OrvoCore::WindowInsets(0, 0));
}

}  // namespace
}  // namespace RuntimeTest
