// The desktop platform on a Wayland display with no X server at all (weston, headless, its
// output 1280 by 800, no input seat), the toolkit choosing Wayland by itself: an app starts
// without a toolkit warning, loads and answers its bridge; a kept maximized or full-screen
// frame opens; full screen gives the page the whole output; asking for attention marks
// the app's launcher entry, which this test reads on the private session bus as a dock
// does; a page's global hot key goes through the desktop portal, which this test plays on
// that bus, and without one the page is told so. Run by with-wayland.sh; the tests share
// the process's one display.
#include "../OrvoRuntime/DesktopBus.hpp"
#include "../OrvoRuntime/FakePortal.hpp"
#include "EndToEndSupport.hpp"
#include "ToolkitWindows.hpp"
#include "OrvoCore/DesktopEntry.hpp"
#include "OrvoCore/Hotkey.hpp"
#include "OrvoDesktop/Gtk/GtkPlatform.hpp"
#include "OrvoDesktop/Linux/MainLoop.hpp"
#include "OrvoRuntime/Runtime.hpp"
#include "OrvoRuntime/WindowFrame.hpp"
#include "Platform/Files.hpp"
#include "Platform/Json.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace OrvoRuntime;
using namespace std::chrono_literals;
using nlohmann::json;
using OrvoCore::AppKind;
using OrvoCore::AppRecord;
using OrvoCore::Capability;
using OrvoCore::WindowConfig;

using EndToEnd::appId;
constexpr int outputWidth = 1280;
constexpr int outputHeight = 800;

fs::path dataFolder() {
    static const fs::path folder = Platform::Files::makeTemporaryFolder("orvo-wayland-e2e");
    return folder;
}

fs::path resources() { return EndToEnd::bundleResources(dataFolder()); }
fs::path journalFile() { return dataFolder() / "journal.txt"; }
fs::path stateFolder() { return dataFolder() / "WindowState"; }

std::string journal() { return EndToEnd::readText(journalFile()); }

std::string applicationId() {
    return OrvoCore::DesktopEntry::applicationId(std::string("io.nimbrel.orvo.web.") + appId).value();
}

// Every warning and critical message the toolkit (or anything else in this process) logs,
// from before the toolkit starts; each is still written out as usual.
class Warnings {
public:
    static Warnings& shared() {
        static Warnings warnings;
        return warnings;
    }
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    Warnings() {
        g_log_set_writer_func(
            +[](GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
                if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
                    std::string domain, message;
                    for (gsize i = 0; i < count; ++i) {
                        if (fields[i].length >= 0 || !fields[i].value) continue;
                        const std::string_view key = fields[i].key;
                        if (key == "GLIB_DOMAIN") domain = static_cast<const char*>(fields[i].value);
                        if (key == "MESSAGE") message = static_cast<const char*>(fields[i].value);
                    }
                    auto* self = static_cast<Warnings*>(data);
                    std::lock_guard lock(self->mutex_);
                    self->seen_.push_back(domain + ": " + message);
                }
                return g_log_writer_default(level, fields, count, nullptr);
            },
            this, nullptr);
    }
    std::mutex mutex_;
    std::vector<std::string> seen_;
};

// The one platform of this process, with the app's desktop entry (for its launcher entry).
RuntimePlatform* desktop() {
    static RuntimePlatform* platform = [] {
        Warnings::shared();
        Gtk::Options options = EndToEnd::desktopOptions(dataFolder());
        options.journal = journalFile();
        options.windowStateFolder = stateFolder();
        options.applicationId = applicationId();
        return Gtk::makePlatform(std::move(options)).release();
    }();
    return platform;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return Linux::runLoopUntil(done, limit);
}

AppRecord packagedRecord(std::string name = "Mail",
                         const std::vector<Capability>& grants = {Capability::notifications, Capability::badge}) {
    return EndToEnd::packagedRecord(std::move(name), grants, WindowConfig(640, 480, "default"));
}

using EndToEnd::toplevelTitled;

// Whether the window shows its menu bar.
bool menuBarShown(GtkWindow* window) {
    if (!gtk_application_window_get_show_menubar(GTK_APPLICATION_WINDOW(window))) return false;
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(window)); child;
         child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_POPOVER_MENU_BAR(child)) return gtk_widget_get_visible(child);
    return false;
}

class Wayland : public EndToEnd::RuntimeTest {
protected:
    Wayland() : RuntimeTest(&desktop, dataFolder()) {}

    void SetUp() override {
        RuntimeTest::SetUp();
        if (!platform) return;
        fs::remove_all(stateFolder());
        fs::remove_all(registry);
    }

    // Opens the app with its main window and waits for its page.
    void open(const AppRecord& record) {
        fs::create_directories(resources() / "app");
        std::ofstream(resources() / "app" / "index.html") << "<!doctype html><title>main</title><body>Mail</body>";
        start(record);
        ASSERT_TRUE(waitFor([&] { return delegate->webView()->title() == "main"; })) << journal();
    }

    json run(const std::string& body) { return EndToEnd::valueOrError(EndToEnd::callAsync(*delegate->webView(), body, 20s)); }

    json pageSize() { return run("return [innerWidth, innerHeight];"); }

    // Waits until the page's viewport is `size`; false (and the last size seen) otherwise.
    ::testing::AssertionResult pageSizeBecomes(const json& size) {
        json seen;
        if (waitFor([&] { return (seen = pageSize()) == size; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the page's size stayed " << seen.dump();
    }
};

TEST_F(Wayland, AnAppStartsWithoutAToolkitWarningLoadsAndAnswersItsBridge) {
    // The first window of this process: the toolkit starts on the compositor, which has no
    // input seat.
    open(packagedRecord());
    GdkDisplay* display = gdk_display_get_default();
    ASSERT_TRUE(display);
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(display), "GdkWaylandDisplay");
    EXPECT_EQ(gdk_display_get_default_seat(display), nullptr) << "the compositor was expected to have no seat";

    const json answers = run(R"JS(
      const post = (method, params) => window.webkit.messageHandlers.orvo.postMessage({method, params})
        .then((value) => ({value}), (error) => ({error: error.message}));
      return [await post("badge.set", {count: 3}), await post("window.close", {})];)JS");
    EXPECT_EQ(answers, json::parse(R"([{"value": true}, {"error": "unknown method"}])"));
    EXPECT_NE(journal().find("app.setDockBadge 3"), std::string::npos) << journal();

    // The page has painted and answered: the start is over, and nothing was warned.
    EXPECT_EQ(Warnings::shared().seen(), std::vector<std::string>{});
}

TEST_F(Wayland, AMaximizedFrameOpensMaximized) {
    // The app was left maximized: a compositor that sees the window maximized before it was
    // ever shown ends the connection, and the app with it.
    ASSERT_TRUE(WindowFrameStore::save(stateFolder(), "OrvoMainWindow", SavedFrame{{700, 450}, true, false}));
    open(packagedRecord("Maximized Mail"));
    EXPECT_NE(journal().find("window.restoreFrame 700x450 maximized"), std::string::npos) << journal();
    GtkWindow* shown = toplevelTitled("Maximized Mail");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(waitFor([&] { return gtk_window_is_maximized(shown) && gtk_widget_get_width(GTK_WIDGET(shown)) == outputWidth; }))
        << gtk_widget_get_width(GTK_WIDGET(shown));
    // The page lays out in the whole width, and the size to go back to is kept.
    EXPECT_TRUE(waitFor([&] { return run("return innerWidth;") == json(outputWidth); })) << pageSize();
    delegate->window()->zoom();
    EXPECT_TRUE(waitFor([&] { return !gtk_window_is_maximized(shown); }));
    EXPECT_TRUE(waitFor([&] {
        return WindowFrameStore::load(stateFolder(), "OrvoMainWindow") == SavedFrame{{700, 450}, false, false};
    }));
}

TEST_F(Wayland, FullScreenGivesThePageTheWholeOutput) {
    // The app as it starts: registered, with its menus before its window.
    GApplication* application = g_application_get_default();
    ASSERT_TRUE(application);
    ASSERT_TRUE(g_application_get_is_registered(application) || g_application_register(application, nullptr, nullptr));
    platform->application().setMainMenu(WebAppDelegate::mainMenu("Full Mail"));
    ASSERT_TRUE(WindowFrameStore::save(stateFolder(), "OrvoMainWindow", SavedFrame{{700, 450}, false, true}));
    open(packagedRecord("Full Mail"));
    GtkWindow* shown = toplevelTitled("Full Mail");
    ASSERT_TRUE(shown);
    ASSERT_TRUE(waitFor([&] { return delegate->window()->isFullScreen(); }));
    // No title bar and no menu bar: the page has every pixel of the output.
    EXPECT_TRUE(pageSizeBecomes(json{outputWidth, outputHeight}));
    EXPECT_FALSE(menuBarShown(shown));

    // Leaving full screen brings the menu bar back, above the page.
    gtk_window_unfullscreen(shown);
    ASSERT_TRUE(waitFor([&] { return !delegate->window()->isFullScreen(); }));
    EXPECT_TRUE(menuBarShown(shown));
    EXPECT_TRUE(waitFor([&] {
        const json size = pageSize();
        return size.is_array() && size[1].get<int>() < 450 && size[0] == json(700);
    })) << pageSize();
}

TEST_F(Wayland, AskingForAttentionMarksTheLauncherEntry) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(address && *address);
    // The dock's side of the bus.
    GDBusConnection* dockBus = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_TRUE(dockBus);
    {
        DesktopTest::SignalRecorder dock(dockBus, "com.canonical.Unity.LauncherEntry");
        open(packagedRecord("Attention Mail"));
        GtkWindow* shown = toplevelTitled("Attention Mail");
        ASSERT_TRUE(shown);
        // With no seat the compositor never makes a window active: the app is in the background.
        EXPECT_FALSE(gtk_window_is_active(shown));
        platform->application().requestUserAttention();
        EXPECT_NE(journal().find("app.requestUserAttention\n"), std::string::npos) << journal();
        const std::string expected = "('application://" + applicationId() + ".desktop', {'urgent': <true>})";
        EXPECT_TRUE(waitFor([&] {
            for (const auto& signal : dock.signals)
                if (signal.member == "Update" && DesktopTest::printed(signal.parameters) == expected) return true;
            return false;
        })) << dock.signals.size() << " signals";
    }
    g_dbus_connection_close_sync(dockBus, nullptr, nullptr);
    g_object_unref(dockBus);
}

// The page's global hot keys: HotkeyCenter is shared by the whole process, so each test
// gives back what its page registered.
class WaylandHotkeys : public Wayland {
protected:
    void TearDown() override {
        OrvoCore::HotkeyCenter::shared().unregisterAll("js:");
        Wayland::TearDown();
    }

    // A connection of the desktop's side to the private session bus, where the test plays
    // the portal: the app's own connection is another one of this process. Closed (and
    // the names it owns given up) when the test ends, however it ends.
    struct Closer {
        void operator()(GDBusConnection* connection) const {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
    };
    using Connection = std::unique_ptr<GDBusConnection, Closer>;
    static Connection desktopSide() {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!address || !*address) return nullptr;
        return Connection(g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr));
    }

    // Registers `keys` from the page with a callback that counts its presses in the
    // document's title ("<keys> <count>"); the page's answer, as {value} or {error}.
    json registerFromPage(const std::string& keys) {
        registerLater(keys);
        return answerTo(keys);
    }
    // The same, leaving the answer to answerTo.
    void registerLater(const std::string& keys) {
        run(R"JS(
          const keys = )JS" + json(keys).dump() + R"JS(;
          let presses = 0;
          window.answers = window.answers || {};
          window.answers[keys] = orvo.shortcut.register(keys, () => { document.title = keys + " " + (++presses); })
            .then((value) => ({value}), (error) => ({error: error.message}));
          return true;)JS");
    }
    json answerTo(const std::string& keys) { return run("return await window.answers[" + json(keys).dump() + "];"); }
    std::string title() { return delegate->webView()->title().value_or(""); }
    bool titleBecomes(const std::string& expected) {
        return waitFor([&] { return title() == expected; });
    }
};

// No portal on the bus, or the one a test played gone: the page is told plainly, not that
// the combination is taken.
TEST_F(WaylandHotkeys, WithNoPortalThePageIsToldGlobalShortcutsAreNotAvailable) {
    open(packagedRecord("Portless Mail", {Capability::shortcut}));
    EXPECT_EQ(registerFromPage("Ctrl+Alt+K"), json({{"error", "global shortcuts are not available on this desktop"}}));
    EXPECT_TRUE(OrvoCore::HotkeyCenter::shared().names().empty());
}

TEST_F(WaylandHotkeys, AHotKeyBoundThroughThePortalRunsThePagesCallback) {
    const Connection desktopBus = desktopSide();
    ASSERT_TRUE(desktopBus);
    {
        DesktopTest::FakeShortcutsPortal portal(desktopBus.get());
        open(packagedRecord("Keys Mail", {Capability::shortcut}));

        // The page's answer waits for the portal's: the combination in the portal's form,
        // described with the app's name, approved as proposed.
        EXPECT_EQ(registerFromPage("Ctrl+Alt+K"), json({{"value", true}}));
        ASSERT_EQ(portal.sessions.size(), 1u);
        ASSERT_EQ(portal.sessions[0].shortcuts.size(), 1u);
        EXPECT_EQ(portal.sessions[0].shortcuts[0].preferredTrigger, "CTRL+ALT+k");
        EXPECT_EQ(portal.sessions[0].shortcuts[0].description, "Keys Mail: Ctrl+Alt+K");
        EXPECT_TRUE(portal.sessions[0].bound);
        EXPECT_EQ(portal.sessions[0].trigger, "CTRL+ALT+k");

        // The user presses the bound keys: the page's callback runs, once a press.
        portal.activate(portal.sessions[0]);
        EXPECT_TRUE(titleBecomes("Ctrl+Alt+K 1")) << title();
        portal.deactivate(portal.sessions[0]);
        portal.activate(portal.sessions[0]);
        EXPECT_TRUE(titleBecomes("Ctrl+Alt+K 2")) << title();

        // The user binds other keys than the page proposed: still registered, and their
        // presses run the callback the page gave with its own text.
        portal.answer = DesktopTest::FakeShortcutsPortal::Answer::pickOther;
        EXPECT_EQ(registerFromPage("Ctrl+Alt+J"), json({{"value", true}}));
        ASSERT_EQ(portal.sessions.size(), 2u);
        EXPECT_EQ(portal.sessions[1].trigger, portal.otherTrigger);
        portal.activate(portal.sessions[1]);
        EXPECT_TRUE(titleBecomes("Ctrl+Alt+J 1")) << title();

        // Giving a hot key back closes its portal session, and the other stays bound.
        EXPECT_EQ(run(R"JS(return await orvo.shortcut.unregister("Ctrl+Alt+K");)JS"), json(true));
        EXPECT_TRUE(waitFor([&] { return portal.sessions[0].closed; }));
        EXPECT_FALSE(portal.sessions[1].closed);
    }
}

// A shortcut the user turned down gets the same answer at once on the next registration,
// with no new dialog. While the portal is gone the page is told there are no global
// shortcuts; the portal that starts again gets the page's hot key, and its presses run the
// callback the page gave before.
TEST_F(WaylandHotkeys, ATurnedDownShortcutIsNotAskedAgainAndAReturningPortalGetsTheHotKeys) {
    using Answer = DesktopTest::FakeShortcutsPortal::Answer;
    open(packagedRecord("Restart Mail", {Capability::shortcut}));
    const json declined = {{"error", "that shortcut was declined on this desktop"}};
    {
        const Connection first = desktopSide();
        ASSERT_TRUE(first);
        DesktopTest::FakeShortcutsPortal portal(first.get());
        portal.answer = Answer::cancel;
        EXPECT_EQ(registerFromPage("Ctrl+Alt+J"), declined);
        EXPECT_EQ(registerFromPage("Ctrl+Alt+J"), declined);
        EXPECT_EQ(portal.sessions.size(), 1u);
        portal.answer = Answer::approve;
        EXPECT_EQ(registerFromPage("Ctrl+Alt+K"), json({{"value", true}}));

        portal.leave();
        EXPECT_TRUE(waitFor([&] { return journal().find("portal left the bus") != std::string::npos; })) << journal();
        EXPECT_EQ(registerFromPage("Ctrl+Alt+K"),
                  json({{"error", "global shortcuts are not available on this desktop"}}));
    }
    const Connection second = desktopSide();
    ASSERT_TRUE(second);
    DesktopTest::FakeShortcutsPortal portal(second.get());
    ASSERT_TRUE(waitFor([&] { return portal.sessions.size() == 1 && portal.sessions[0].bound; }));
    EXPECT_EQ(portal.sessions[0].shortcuts[0].preferredTrigger, "CTRL+ALT+k");
    portal.activate(portal.sessions[0]);
    EXPECT_TRUE(titleBecomes("Ctrl+Alt+K 1")) << title();
    // Asked anew of the portal that returned.
    EXPECT_EQ(registerFromPage("Ctrl+Alt+J"), json({{"value", true}}));
}

// The page loads again while the portal is gone, and its hot key is refused: the portal
// that returns is not given it (the page holds nothing a press could reach), only what the
// page registers anew.
TEST_F(WaylandHotkeys, AReturningPortalGetsOnlyWhatThePageHolds) {
    open(packagedRecord("Reloading Mail", {Capability::shortcut}));
    {
        const Connection first = desktopSide();
        ASSERT_TRUE(first);
        DesktopTest::FakeShortcutsPortal portal(first.get());
        EXPECT_EQ(registerFromPage("Ctrl+Alt+K"), json({{"value", true}}));
        portal.leave();
        EXPECT_TRUE(waitFor([&] { return journal().find("portal left the bus") != std::string::npos; })) << journal();
        run("document.title = 'old'; return true;");
        delegate->webView()->reload();
        ASSERT_TRUE(titleBecomes("main")) << title();
        EXPECT_EQ(registerFromPage("Ctrl+Alt+K"),
                  json({{"error", "global shortcuts are not available on this desktop"}}));
    }
    const Connection second = desktopSide();
    ASSERT_TRUE(second);
    DesktopTest::FakeShortcutsPortal portal(second.get());
    // A hot key bound again would be asked for before this one is bound.
    EXPECT_EQ(registerFromPage("Ctrl+Alt+M"), json({{"value", true}}));
    ASSERT_EQ(portal.sessions.size(), 1u);
    EXPECT_EQ(portal.sessions[0].shortcuts[0].id, "js:Ctrl+Alt+M");
    EXPECT_EQ(OrvoCore::HotkeyCenter::shared().names(), std::vector<std::string>{"js:Ctrl+Alt+M"});
}

// The page gives a shortcut back before the user answered the portal: its registration is
// answered as not registered, and the session the portal made for it is closed.
TEST_F(WaylandHotkeys, AShortcutGivenBackWhileTheUserIsAskedIsNotRegistered) {
    const Connection desktopBus = desktopSide();
    ASSERT_TRUE(desktopBus);
    DesktopTest::FakeShortcutsPortal portal(desktopBus.get());
    portal.answer = DesktopTest::FakeShortcutsPortal::Answer::hold;
    open(packagedRecord("Undecided Mail", {Capability::shortcut}));
    registerLater("Ctrl+Shift+J");
    ASSERT_TRUE(waitFor([&] { return portal.heldCount() == 1; }));
    EXPECT_EQ(run(R"JS(return await orvo.shortcut.unregister("Ctrl+Shift+J");)JS"), json(true));
    ASSERT_TRUE(portal.respond(0));
    EXPECT_EQ(answerTo("Ctrl+Shift+J"),
              json({{"error", "that shortcut was unregistered or registered again before the desktop answered"}}));
    EXPECT_TRUE(waitFor([&] { return portal.sessions[0].closed; }));
    EXPECT_TRUE(OrvoCore::HotkeyCenter::shared().names().empty());
}

// Another program takes the portal's name while the old one stays on the bus: the app's
// session there is closed, and the page's hot key is bound on the new owner, whose presses
// reach the page.
TEST_F(WaylandHotkeys, APortalTakenOverIsLeftAndTheHotKeyBoundOnTheNewOne) {
    const Connection first = desktopSide();
    const Connection second = desktopSide();
    ASSERT_TRUE(first && second);
    DesktopTest::FakeShortcutsPortal old(first.get());
    open(packagedRecord("Moving Mail", {Capability::shortcut}));
    EXPECT_EQ(registerFromPage("Ctrl+Alt+K"), json({{"value", true}}));

    DesktopTest::FakeShortcutsPortal portal(second.get(), 1, DesktopTest::FakeShortcutsPortal::Arrival::takingOver);
    EXPECT_TRUE(waitFor([&] { return old.sessions[0].closed; }));
    ASSERT_TRUE(waitFor([&] { return portal.sessions.size() == 1 && portal.sessions[0].bound; }));
    EXPECT_EQ(portal.sessions[0].shortcuts[0].preferredTrigger, "CTRL+ALT+k");
    portal.activate(portal.sessions[0]);
    EXPECT_TRUE(titleBecomes("Ctrl+Alt+K 1")) << title();
}

// The menu bar's item of that title, chosen as the user does; false when there is none.
bool chooseMenuItem(GMenuModel* model, const std::string& title) {
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        gchar* label = nullptr;
        gchar* action = nullptr;
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
        const bool found = label && action && title == label && g_str_has_prefix(action, "app.");
        GAction* chosen =
            found ? g_action_map_lookup_action(G_ACTION_MAP(g_application_get_default()), action + 4) : nullptr;
        g_free(label);
        g_free(action);
        if (chosen) {
            g_action_activate(chosen, nullptr);
            return true;
        }
        GMenuLinkIter* links = g_menu_model_iterate_item_links(model, i);
        GMenuModel* child = nullptr;
        bool chosenBelow = false;
        while (!chosenBelow && g_menu_link_iter_get_next(links, nullptr, &child)) {
            chosenBelow = chooseMenuItem(child, title);
            g_object_unref(child);
        }
        g_object_unref(links);
        if (chosenBelow) return true;
    }
    return false;
}

// Quitting through the Quit menu item while the portal holds its answer, to CreateSession
// or to BindShortcuts, closes the request and every session the app has on the portal:
// the one being made or asked about and that of the hot key already bound. The page is
// told the hot key it waited for is not available. (The platform is the process's: the
// quit does not end this program, which runs no application loop.)
TEST_F(WaylandHotkeys, QuittingClosesEveryRequestAndSessionOnThePortal) {
    using Answer = DesktopTest::FakeShortcutsPortal::Answer;
    const Connection desktopBus = desktopSide();
    ASSERT_TRUE(desktopBus);
    DesktopTest::FakeShortcutsPortal portal(desktopBus.get());
    // The app as it starts: registered, with its menus before its window.
    GApplication* application = g_application_get_default();
    ASSERT_TRUE(application);
    ASSERT_TRUE(g_application_get_is_registered(application) || g_application_register(application, nullptr, nullptr));
    platform->application().setMainMenu(WebAppDelegate::mainMenu("Leaving Mail"));
    open(packagedRecord("Leaving Mail", {Capability::shortcut}));
    GMenuModel* bar = gtk_application_get_menubar(GTK_APPLICATION(application));
    ASSERT_TRUE(bar);
    for (const bool makingSession : {true, false}) {
        SCOPED_TRACE(makingSession ? "while the session is made" : "while the binding is asked about");
        portal.answer = Answer::approve;
        portal.holdSessions = false;
        EXPECT_EQ(registerFromPage("Ctrl+Alt+B"), json({{"value", true}}));
        const std::string bound = "session " + portal.sessions.back().path;
        portal.answer = Answer::hold;
        portal.holdSessions = makingSession;
        portal.closings.clear();
        const auto requests = portal.requests.size();
        registerLater("Ctrl+Alt+Q");
        ASSERT_TRUE(waitFor([&] { return portal.requests.size() == requests + (makingSession ? 1 : 2); }));

        ASSERT_TRUE(chooseMenuItem(bar, "Quit Leaving Mail"));
        ASSERT_TRUE(waitFor([&] { return portal.closings.size() == 3; })) << portal.closings.size() << " closed";
        EXPECT_EQ(portal.closings[0], "request " + portal.requests.back());
        std::vector<std::string> sessions(portal.closings.begin() + 1, portal.closings.end());
        std::sort(sessions.begin(), sessions.end());
        std::vector<std::string> expected{bound, "session " + portal.sessions.back().path};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sessions, expected);
        EXPECT_EQ(portal.openSessions(), 0u);
        EXPECT_EQ(answerTo("Ctrl+Alt+Q"), json({{"error", "global shortcuts are not available on this desktop"}}));
    }
}

}  // namespace
