// Start-up: loading the record, the cannot-open path, the order of the first steps and
// the notification permission the page sees.
#include "RuntimeFixture.hpp"

namespace RuntimeTest {
namespace {

// The journal line the alert leaves, with the message and the informative text joined by " | ".
// The text is spelled out in full, so a change of wording in either part breaks the tests that
// look for it.
const std::string cannotOpen =
    "app.runModalAlert This app can't open | Its settings are missing or damaged. Remove it and install it again "
    "from Orvo.";

// Adds nothing to the fixture. A test that needs other options has to change them before start()
// or startWith(), because start() builds the platform from them.
class Startup : public RuntimeFixture {};

// Entries that end in "*" leave out the arguments, which are of no interest here. The others have
// to match with their arguments, such as the start address of makeRecord() in the load.
TEST_F(Startup, RunsTheStepsInOrder) {
    startWith(makeRecord());
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(journal().containsInOrder({
        "app.setActivationPolicy regular",
        "app.run",
        "app.handleOpenURLs",
        "app.setMainMenu Mail,Edit,View,Window",
        "notifications.setEvents",
        "notifications.getAuthorization",
        "platform.createWebView*",
        "platform.createWindow*",
        "webview.load https://mail.example.com/inbox 60",
    })) << ::testing::PrintToString(journal().entries());
    // The order check above would still pass if the handler were installed twice, so the number is
    // checked on its own.
    EXPECT_EQ(journal().matching("app.handleOpenURLs").size(), 1u);
    EXPECT_TRUE(platform->app().urlHandlerSet());
    // The loop came back because nothing was left to do, with status 0, and not because the app
    // had quit.
    EXPECT_FALSE(platform->app().quit);
}

// Builds the delegate by hand and calls the two launch steps itself. start() would run the loop
// until it is idle, and the moment between launching and the window would be gone.
TEST_F(Startup, WindowIsBuiltOnTheMainQueueAfterLaunching) {
    writeBundleRecord(makeRecord());
    platform = std::make_unique<HeadlessPlatform>(options);
    auto made = std::make_shared<WebAppDelegate>(*platform, OrvoCore::Registry(registryFolder()));
    delegate = made;
    made->applicationWillFinishLaunching();
    made->applicationDidFinishLaunching();
    // Launching has finished, the window waits for the queue.
    EXPECT_TRUE(made->record());
    EXPECT_FALSE(made->window());
    // Exactly one task waits, and running the queue is what makes the window appear.
    EXPECT_EQ(platform->queue().pendingCount(), 1u);
    runQueue();
    EXPECT_TRUE(made->window());
}

// Every way the bundle's record can be unusable ends in the alert and status 1, with no
// menu, window or address handler; even a good registry copy does not help.
TEST_F(Startup, UnusableRecordShowsTheAlertAndExitsWithStatusOne) {
    struct Case {
        const char* what;
        std::optional<std::string> bytes;  // none: no file
    };
    // A complete record in valid JSON whose start address is empty: it gets past the JSON reading
    // and fails on the address.
    auto emptyStart = makeRecord();
    emptyStart.startURL = "";
    const std::vector<Case> cases{
        {"no app.json", std::nullopt},
        {"not JSON", std::string("{ not json")},
        {"not a record", std::string(R"({"id": "x"})")},
        {"start address that does not parse", emptyStart.toJSON()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives each case a new temporary folder and drops the platform and delegate of the case
        // before. The calls stay paired with the SetUp and TearDown that the test framework makes
        // around the body. SetUp replaces only the resources folder in the options, so other
        // options carry over from case to case.
        TearDown();
        SetUp();
        // Keeps the alert open after start() has returned, so that the state before and after its
        // closing can be told apart.
        options.autoDismissAlerts = false;
        if (c.bytes) writeFile(resources / "app.json", *c.bytes);
        // A good copy of the same app in the registry.
        OrvoCore::Registry(registryFolder()).save(makeRecord());
        start();
        // Stops here when there is no alert, since the next lines read through it.
        ASSERT_TRUE(platform->app().openAlert);
        EXPECT_EQ(platform->app().openAlert->message, "This app can't open");
        EXPECT_EQ(platform->app().openAlert->informative,
                  "Its settings are missing or damaged. Remove it and install it again from Orvo.");
        // The exit waits for the alert to close.
        EXPECT_FALSE(platform->app().exitStatus);
        EXPECT_TRUE(platform->app().dismissAlert());
        EXPECT_EQ(platform->app().exitStatus, 1);
        EXPECT_TRUE(journal().contains(cannotOpen));
        EXPECT_FALSE(journal().contains("app.handleOpenURLs"));
        EXPECT_FALSE(journal().contains("app.setMainMenu*"));
        EXPECT_FALSE(journal().contains("platform.createWindow*"));
        EXPECT_FALSE(delegate->record());
        EXPECT_TRUE(platform->windows().empty());
    }
}

// SetUp has already filled in the folder, so it is taken out again. With alerts closing by
// themselves, start() gets as far as the exit and returns its status 1.
TEST_F(Startup, ResourcesFolderUnknownCannotOpen) {
    options.resourcesFolder.reset();
    options.autoDismissAlerts = true;
    EXPECT_EQ(start(), 1);
    EXPECT_TRUE(journal().containsInOrder({cannotOpen, "app.exit 1"}));
}

TEST_F(Startup, RegistryCopyReplacesTheBundleRecordOnlyForTheSameStartAndKind) {
    struct Case {
        const char* what;
        std::string registryStart;
        AppKind registryKind;
        bool registryUsed;
    };
    const std::vector<Case> cases{
        {"same start and kind", "https://mail.example.com/inbox", AppKind::remote, true},
        {"start with a trailing slash", "https://mail.example.com/inbox/", AppKind::remote, false},
        {"start in another case", "https://Mail.example.com/inbox", AppKind::remote, false},
        {"other kind", "https://mail.example.com/inbox", AppKind::packaged, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        writeBundleRecord(makeRecord());
        // The copy keeps the id, so it belongs to the same app. Its name and its single grant
        // differ from the bundle's record, which has two grants, so the result shows which of the
        // two was taken.
        auto stored = makeRecord();
        stored.name = "Mail (renamed)";
        stored.grants = {Capability::badge};
        stored.startURL = c.registryStart;
        stored.kind = c.registryKind;
        OrvoCore::Registry(registryFolder()).save(stored);
        start();
        ASSERT_TRUE(delegate->record());
        EXPECT_EQ(delegate->record()->name, c.registryUsed ? "Mail (renamed)" : "Mail");
        // The registry copy is used whole.
        EXPECT_EQ(delegate->record()->grants.size(), c.registryUsed ? 1u : 2u);
    }
}

// The damaged file carries the id of makeRecord() in its name. Unlike a damaged bundle record, it
// does not stop the app.
TEST_F(Startup, UnreadableRegistryCopyLeavesTheBundleRecord) {
    writeBundleRecord(makeRecord());
    writeFile(registryFolder() / "0f8fad5b-d9cb-469f-a165-70867728950e.json", "{ damaged");
    start();
    ASSERT_TRUE(delegate->record());
    EXPECT_EQ(delegate->record()->name, "Mail");
}

TEST_F(Startup, PagePermissionFollowsTheRecordThenTheSystem) {
    struct Case {
        bool allows;
        NotificationAuthorization system;
        const char* permission;
    };
    const std::vector<Case> cases{
        {false, NotificationAuthorization::Authorized, "denied"},
        {true, NotificationAuthorization::Authorized, "granted"},
        {true, NotificationAuthorization::Provisional, "granted"},
        {true, NotificationAuthorization::Denied, "denied"},
        {true, NotificationAuthorization::NotDetermined, "default"},
        {true, NotificationAuthorization::Ephemeral, "default"},
        {true, NotificationAuthorization::Other, "default"},
    };
    for (const auto& c : cases) {
        auto record = makeRecord();
        // Without the notifications grant the answer is "denied", even where the system has
        // authorized the app.
        if (!c.allows) record.grants = {Capability::badge};
        EXPECT_EQ(WebAppDelegate::pagePermission(record, c.system), c.permission);
    }
    // And the permission reaches the delegate through start-up.
    options.notificationAuthorization = NotificationAuthorization::Provisional;
    startWith(makeRecord());
    EXPECT_EQ(delegate->permission(), "granted");
}

TEST_F(Startup, ClosingTheWindowKeepsTheAppAndReopenBringsItBack) {
    startWith(makeRecord());
    EXPECT_FALSE(delegate->applicationShouldTerminateAfterLastWindowClosed());
    // The window object outlives its closing, which is why reopening can show the same window
    // again.
    EXPECT_FALSE(mainWindow().releasedWhenClosed);
    mainWindow().userClose();
    EXPECT_FALSE(mainWindow().visible);
    EXPECT_FALSE(platform->app().quit);
    // Leaves only the entries of the reopening for the order check below.
    journal().clear();
    EXPECT_TRUE(platform->app().reopen());
    EXPECT_TRUE(mainWindow().visible);
    EXPECT_TRUE(journal().containsInOrder({"window.makeKeyAndOrderFront", "app.activateIgnoringOtherApps"}));
}

TEST_F(Startup, DebugFlagIsOnlyTheExactValueOne) {
    for (const auto& [value, on] : std::vector<std::pair<std::string, bool>>{{"1", true}, {"true", false}, {"", false}}) {
        HeadlessOptions opts;
        opts.environment["ORVO_DEBUG"] = value;
        HeadlessPlatform p(opts);
        // Declared after the platform it refers to, so it is destroyed first, the same order
        // TearDown keeps.
        WebAppDelegate d(p, OrvoCore::Registry(registryFolder()));
        EXPECT_EQ(d.debug(), on) << value;
    }
}

}  // namespace
}  // namespace RuntimeTest
