// The desktop services of the real platform with the whole runtime, started as a stub
// starts it, in a real window: a page posts a notification, sets the badge and the
// menu-bar item and registers a global shortcut; this test, in the desktop's place on the
// session bus, sees each call, clicks the notification and the menu entry, presses the
// shortcut with xdotool, starts the app a second time with an address of its scheme, and
// the page receives each event. Run under Xvfb with a session bus of its own
// (with-display.sh).
#include "../OrvoRuntime/DesktopBus.hpp"
#include "EndToEndSupport.hpp"
#include "OrvoCore/Hotkey.hpp"
#include "OrvoCore/Registry.hpp"
#include "OrvoDesktop/Gtk/GtkPlatform.hpp"
#include "OrvoRuntime/Runtime.hpp"
#include "OrvoCore/DesktopEntry.hpp"
#include "Platform/Files.hpp"
#include "Platform/Json.hpp"
#include "Platform/PropertyList.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace OrvoRuntime;
using namespace DesktopTest;
using nlohmann::json;
using OrvoCore::AppKind;
using OrvoCore::AppRecord;
using OrvoCore::Capability;
using OrvoCore::WindowConfig;

constexpr const char* appId = "0f8fad5b-d9cb-469f-a165-70867728950e";
// Set in the second start of the app, which this test program plays itself.
constexpr const char* secondStartVariable = "ORVO_E2E_SECOND_START";

std::string applicationId() { return OrvoCore::DesktopEntry::applicationId(std::string("io.nimbrel.orvo.web.") + appId).value(); }

fs::path dataFolder() {
    static const fs::path folder = Platform::Files::makeTemporaryFolder("orvo-linux-services-e2e");
    return folder;
}

fs::path bundle() { return dataFolder() / "Mail.app"; }
fs::path resources() { return EndToEnd::bundleResources(dataFolder()); }

std::unique_ptr<RuntimePlatform> makeDesktop(std::vector<std::string> arguments) {
    Gtk::Options options = EndToEnd::desktopOptions(dataFolder());
    options.launchArguments = std::move(arguments);
    options.applicationId = applicationId();
    return Gtk::makePlatform(std::move(options));
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return Linux::runLoopUntil(done, limit);
}

json run(const std::string& body) {
    auto delegate = WebAppDelegate::shared;
    return EndToEnd::valueOrError(EndToEnd::callAsync(*delegate->webView(), body, 20s));
}

// Whether the page has seen the event (it records them in window.seen).
bool pageSaw(const std::string& event) {
    return waitFor([&] {
        const json events = run("return window.seen || [];");
        return events.is_array() && std::find(events.begin(), events.end(), json(event)) != events.end();
    });
}

std::string pageEvents() { return run("return window.seen || [];").dump(); }

// The stub bundle's files the runtime reads: the record, the page and the bundle's name.
void writeBundle() {
    const std::vector<Capability> grants = {Capability::notifications, Capability::badge, Capability::tray,
                                            Capability::shortcut, Capability::commands};
    const AppRecord record(appId, "Mail", AppKind::packaged, "orvo-app://app/index.html", "orvo-app://app/",
                           std::nullopt, false, grants, grants, {OrvoCore::AppCommand("compose", "Compose")},
                           WindowConfig(480, 360, "default"), "", Platform::Date{1740821400}, "");
    fs::create_directories(resources() / "app");
    std::ofstream(resources() / "app.json") << record.toJSON();
    std::ofstream(resources() / "app" / "index.html")
        << "<!doctype html><title>ready</title><body>Mail<script>window.seen = [];"
           "orvo.commands.on('compose', () => window.seen.push('command:compose'));</script></body>";
    Platform::PropertyList::Dictionary info{{"CFBundleName", "Mail"},
                                            {"CFBundleIdentifier", std::string("io.nimbrel.orvo.web.") + appId}};
    std::ofstream(bundle() / "Contents" / "Info.plist") << Platform::PropertyList::write(info);
}

TEST(LinuxServicesEndToEnd, APageUsesTheDesktopServicesAndReceivesTheirEvents) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) GTEST_SKIP() << "no session bus";
    if (!havePrograms({"xdotool"})) GTEST_SKIP() << "needs xdotool";
    writeBundle();

    // The desktop's side of the bus, its services on it before the app starts: the app
    // asks the notification service what it can do as soon as it is made.
    GDBusConnection* peer = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_NE(peer, nullptr);
    auto notifications = std::make_unique<FakeNotificationServer>(peer);
    auto watcher = std::make_unique<FakeWatcher>(peer);
    auto dock = std::make_unique<SignalRecorder>(peer, "com.canonical.Unity.LauncherEntry");
    auto notices = std::make_unique<SignalRecorder>(peer, "io.nimbrel.orvo.DistributedNotifications");
    if (HasFatalFailure()) return;

    auto platform = makeDesktop({});
    if (!platform) GTEST_SKIP() << "no display";

    bool finished = false;
    // Once the application's loop runs:
    Linux::postToMainLoop([&] {
        // Whatever happens here, the app quits at the end.
        struct Quit {
            RuntimePlatform& platform;
            bool& finished;
            ~Quit() {
                finished = true;
                platform.application().terminate();
            }
        } quit{*platform, finished};

        ASSERT_TRUE(waitFor([] {
            auto delegate = WebAppDelegate::shared;
            return delegate && delegate->webView() && delegate->webView()->title() == "ready";
        })) << "the page did not load";

        const json answers = run(R"JS(
          const permission = await Notification.requestPermission();
          const note = new Notification("New mail", {body: "<b>Ann</b> wrote", tag: "n1"});
          note.addEventListener("click", () => window.seen.push("notificationclick:n1"));
          const badge = await window.webkit.messageHandlers.orvo.postMessage({method: "badge.set", params: {count: 4}});
          orvo.tray.onSelect((id) => window.seen.push("tray:" + id));
          const tray = await orvo.tray.set({title: "Sync", progress: 0.5, menu: [{title: "Mute", id: "mute"}]});
          const shortcut = await orvo.shortcut.register("Ctrl+Option+K", () => window.seen.push("shortcut"));
          return {permission, badge, tray, shortcut};)JS");
        EXPECT_EQ(answers, json({{"permission", "granted"}, {"badge", true}, {"tray", true}, {"shortcut", true}}))
            << answers.dump();

        // The notification, as the desktop's notification service got it.
        ASSERT_TRUE(waitFor([&] { return !notifications->notified.empty(); }));
        const auto shown = notifications->notified[0];
        EXPECT_EQ(shown.app, "Mail");
        EXPECT_EQ(shown.summary, "New mail");
        EXPECT_EQ(shown.body, "&lt;b&gt;Ann&lt;/b&gt; wrote");
        EXPECT_EQ(shown.hints.at("desktop-entry"), applicationId());

        // The badge, as docks get it, and the notice that tells the host.
        ASSERT_TRUE(waitFor([&] { return !dock->signals.empty(); }));
        EXPECT_EQ(printed(dock->signals[0].parameters),
                  "('application://" + applicationId() + ".desktop', {'count': <int64 4>, 'count-visible': <true>})");
        ASSERT_TRUE(waitFor([&] { return !notices->signals.empty(); }));
        EXPECT_EQ(printed(notices->signals[0].parameters), "('io.nimbrel.orvo.registryChanged', {})");

        // A burst of changes: every call is answered, and the dock and the state file end
        // with the last count.
        EXPECT_EQ(run(R"JS(
          const calls = [];
          for (let count = 1; count <= 300; count++) calls.push(navigator.setAppBadge(count));
          return (await Promise.all(calls)).filter((answer) => answer === true).length;)JS"),
                  json(300));
        EXPECT_TRUE(waitFor([&] {
            return printed(dock->signals.back().parameters).find("'count': <int64 300>") != std::string::npos;
        })) << printed(dock->signals.back().parameters);
        EXPECT_TRUE(waitFor([&] {
            return Platform::Files::read(dataFolder() / "registry" / (std::string(appId) + ".state.json")) ==
                   std::string(R"({"badge":300})");
        }));

        // The menu-bar item, as the panel gets it.
        ASSERT_TRUE(waitFor([&] { return !watcher->registered.empty(); }));
        const std::string item = watcher->registered[0].second;
        GVariant* label = call(peer, item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.kde.StatusNotifierItem", "XAyatanaLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(printed(label), "(<'Sync'>,)");
        g_variant_unref(label);
        GVariant* layout = call(peer, item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
        ASSERT_NE(layout, nullptr);
        // The page's entry first; then a separator, the entry that opens the app and Quit.
        const std::string menu = printed(layout);
        g_variant_unref(layout);
        EXPECT_NE(menu.find("<(1, {'label': <'Mute'>"), std::string::npos) << menu;
        EXPECT_NE(menu.find("<(3, {'label': <'Open Mail'>"), std::string::npos) << menu;

        // The user clicks the notification, chooses the menu entry and presses the shortcut.
        notifications->emit("ActionInvoked", g_variant_new("(us)", shown.id, "default"));
        EXPECT_TRUE(pageSaw("notificationclick:n1")) << pageEvents();
        GVariant* clicked = call(peer, item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                                 g_variant_new("(isvu)", 1, "clicked", g_variant_new_int32(0), 0u));
        if (clicked) g_variant_unref(clicked);
        EXPECT_TRUE(pageSaw("tray:mute")) << pageEvents();
        Child press({"xdotool", "key", "--delay", "20", "ctrl+alt+k"});
        ASSERT_TRUE(press.started());
        ASSERT_TRUE(waitFor([&] { return press.exited(); }));
        EXPECT_TRUE(pageSaw("shortcut")) << pageEvents();

        // The app started again with an address of its scheme (as the desktop starts it for
        // the address): the second start hands the address to this one and ends.
        const std::string command = std::string("orvo-") + appId + "://command/compose";
        gchar* self = g_file_read_link("/proc/self/exe", nullptr);
        Child second({self, "--gtest_also_run_disabled_tests", "--gtest_filter=LinuxServicesSecondStart.*"},
                     {std::string(secondStartVariable) + "=" + command});
        g_free(self);
        ASSERT_TRUE(second.started());
        ASSERT_TRUE(waitFor([&] { return second.exited(); }, 30s));
        EXPECT_EQ(second.wait(), 0);
        EXPECT_TRUE(pageSaw("command:compose")) << pageEvents();

        // Clearing the item takes it off the panel.
        EXPECT_EQ(run("return await orvo.tray.clear();"), json(true));
        EXPECT_TRUE(waitFor([&] { return hasOwner(peer, item) == false; }));
    });

    const int status = runWebApp(*platform, OrvoCore::Registry(dataFolder() / "registry"));
    EXPECT_TRUE(finished);
    EXPECT_EQ(status, 0);
    OrvoCore::HotkeyCenter::shared().unregisterAll("js:");
    WebAppDelegate::shared.reset();
    notices.reset();
    dock.reset();
    watcher.reset();
    notifications.reset();
    g_dbus_connection_close_sync(peer, nullptr, nullptr);
    g_object_unref(peer);
    (void)platform.release();  // the toolkit stays for the life of the process
}

// The second start, in a process of its own: the same app with an address as its argument.
// Only the test above runs it (disabled in a run of its own).
TEST(LinuxServicesSecondStart, DISABLED_HandsTheAddressToTheRunningApp) {
    const char* address = std::getenv(secondStartVariable);
    ASSERT_TRUE(address) << "run by the test above";
    auto platform = makeDesktop({address});
    ASSERT_TRUE(platform);
    struct NotLaunchedHere final : AppEvents {
        bool launched = false;
        void applicationWillFinishLaunching() override { launched = true; }
        void applicationDidFinishLaunching() override { launched = true; }
        bool applicationShouldTerminateAfterLastWindowClosed() override { return true; }
        bool applicationShouldHandleReopen(bool) override { return false; }
        void menuAction(const std::string&, const std::optional<std::string>&) override {}
    } events;
    EXPECT_EQ(platform->application().run(events), 0);
    EXPECT_FALSE(events.launched) << "the second start ran the app instead of handing the address on";
    (void)platform.release();
}

}  // namespace
