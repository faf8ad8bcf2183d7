// What a user sees of the desktop window with the real engine on a virtual display: the
// window's frame kept across starts, the desktop's light or dark preference from its
// settings portal (played by this test on the private session bus), the page's theme
// colour, a popup a script opens without a click, a very long app name and the request for
// attention. Run under Xvfb with a private session bus.
#include "../OrvoRuntime/DesktopBus.hpp"
#include "../OrvoRuntime/LoopbackServer.hpp"
#include "EndToEndSupport.hpp"
#include "ToolkitWindows.hpp"
#include "OrvoCore/DesktopEntry.hpp"
#include "OrvoDesktop/Gtk/GtkPlatform.hpp"
#include "OrvoDesktop/Linux/MainLoop.hpp"
#include "OrvoRuntime/Navigation.hpp"
#include "OrvoRuntime/Runtime.hpp"
#include "OrvoRuntime/WindowFrame.hpp"
#include "Platform/Files.hpp"
#include "Platform/Json.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace OrvoRuntime;
using namespace std::chrono_literals;
using OrvoCore::AppKind;
using OrvoCore::AppRecord;
using OrvoCore::Capability;
using OrvoCore::WindowConfig;

fs::path dataFolder() {
    static const fs::path folder = Platform::Files::makeTemporaryFolder("orvo-fidelity-e2e");
    return folder;
}

fs::path resources() { return EndToEnd::bundleResources(dataFolder()); }
fs::path journalFile() { return dataFolder() / "journal.txt"; }
fs::path stateFolder() { return dataFolder() / "WindowState"; }

std::string journal() { return EndToEnd::readText(journalFile()); }

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The output of a shell command.
std::string output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 512> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
        ::pclose(pipe);
    }
    return out;
}

// ------------------------------------------------------------------ the settings portal

// The desktop's settings portal, as far as the appearance goes: answers ReadOne and Read
// for "org.freedesktop.appearance" "color-scheme" and signals its changes.
class SettingsPortal {
public:
    static SettingsPortal& shared() {
        static SettingsPortal portal;
        return portal;
    }

    bool running() const { return registration_ != 0; }

    void setScheme(std::uint32_t scheme) {
        scheme_ = scheme;
        g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                      "SettingChanged",
                                      g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                                    g_variant_new_uint32(scheme)),
                                      nullptr);
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }

private:
    SettingsPortal() {
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!bus_) return;
        GVariant* owned = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
            5000, nullptr, nullptr);
        if (!owned) return;
        guint32 answer = 0;
        g_variant_get(owned, "(u)", &answer);
        g_variant_unref(owned);
        // Only the primary owner is the portal the app talks to.
        if (answer != 1) return;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.portal.Settings'>"
            "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='v' direction='out'/></method>"
            "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='v' direction='out'/></method>"
            "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
            "</interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable{
            +[](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer data) {
                auto* self = static_cast<SettingsPortal*>(data);
                const char* space = nullptr;
                const char* key = nullptr;
                g_variant_get(parameters, "(&s&s)", &space, &key);
                if (std::string_view(space) != "org.freedesktop.appearance" || std::string_view(key) != "color-scheme") {
                    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                               "no such setting");
                    return;
                }
                GVariant* value = g_variant_new_uint32(self->scheme_);
                if (std::string_view(method) == "Read") value = g_variant_new_variant(value);
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
            },
            nullptr, nullptr, {}};
        registration_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                                          &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
    }

    GDBusConnection* bus_ = nullptr;
    guint registration_ = 0;
    // The desktop prefers light at first.
    std::uint32_t scheme_ = 2;
};

// The one platform of this process, made after the portal is on the bus.
RuntimePlatform* desktop() {
    static RuntimePlatform* platform = [] {
        SettingsPortal::shared();
        Gtk::Options options = EndToEnd::desktopOptions(dataFolder());
        options.journal = journalFile();
        options.windowStateFolder = stateFolder();
        // The app's desktop entry, which names its launcher entry.
        options.applicationId = OrvoCore::DesktopEntry::applicationId("io.nimbrel.orvo.web.fidelity");
        return Gtk::makePlatform(std::move(options)).release();
    }();
    return platform;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    return Linux::runLoopUntil(done, limit);
}

AppRecord packagedRecord(std::string name = "Mail") {
    return EndToEnd::packagedRecord(std::move(name), {Capability::notifications, Capability::badge},
                                    WindowConfig(640, 480, "default"));
}

using EndToEnd::registerApplication;
using EndToEnd::toplevelTitled;

// The first child of a widget whose type has this name, searched depth first.
GtkWidget* findWidget(GtkWidget* root, std::string_view type) {
    if (type == G_OBJECT_TYPE_NAME(root)) return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = findWidget(child, type)) return found;
    return nullptr;
}

class Desktop : public EndToEnd::RuntimeTest {
protected:
    Desktop() : RuntimeTest(&desktop, dataFolder()) {}

    void SetUp() override {
        RuntimeTest::SetUp();
        // Every test starts without a kept frame.
        fs::remove_all(stateFolder());
    }

    void open(const AppRecord& record, const std::string& page) {
        writeFile(resources() / "app" / "index.html", page);
        start(record);
        ASSERT_TRUE(waitFor([&] { return delegate->webView()->title() == "main"; }));
    }

    nlohmann::json run(WebView& view, const std::string& body) {
        const auto result = EndToEnd::callAsync(view, body, 15s);
        if (!result || !result->valueJson) return nullptr;
        return Platform::Json::parse(*result->valueJson);
    }
};

TEST_F(Desktop, ASecondStartRestoresTheFrameTheUserLeft) {
    const std::string page = "<!doctype html><title>main</title>";
    open(packagedRecord(), page);
    Window& first = *delegate->window();
    ASSERT_TRUE(waitFor([&] { return first.frame().width() > 0; }));
    const Rect configured = first.frame();
    EXPECT_EQ(journal().find("window.restoreFrame"), std::string::npos);

    // The window is resized (as a user does): the new size is kept a moment later.
    first.setContentSize(Size{720, 530});
    ASSERT_TRUE(waitFor([&] { return first.frame().width() == configured.width() + 80; }));
    const Rect resized = first.frame();
    ASSERT_TRUE(waitFor([&] { return WindowFrameStore::load(stateFolder(), "OrvoMainWindow").has_value(); }));
    EXPECT_EQ(WindowFrameStore::load(stateFolder(), "OrvoMainWindow"), (SavedFrame{{720, 530}, false, false}));

    // The next start opens at that size, not at the record's.
    RuntimeTest::TearDown();
    RuntimeTest::SetUp();
    open(packagedRecord(), page);
    EXPECT_NE(journal().find("window.restoreFrame 720x530"), std::string::npos) << journal();
    EXPECT_TRUE(waitFor([&] { return delegate->window()->frame().width() == resized.width(); }))
        << delegate->window()->frame().width();
    EXPECT_EQ(delegate->window()->frame().height(), resized.height());
}

TEST_F(Desktop, AStateFileThatIsNoFileIsPassedOver) {
    // A FIFO where the frame should be: the start neither blocks nor fails.
    fs::create_directories(stateFolder());
    ASSERT_EQ(::mkfifo((stateFolder() / "OrvoMainWindow.json").c_str(), 0600), 0);
    const auto restoredBefore = occurrences(journal(), "window.restoreFrame");
    open(packagedRecord(), "<!doctype html><title>main</title>");
    EXPECT_EQ(occurrences(journal(), "window.restoreFrame"), restoredBefore);
    EXPECT_TRUE(waitFor([&] { return delegate->window()->frame().width() > 0; }));
}

TEST_F(Desktop, TheDesktopsDarkPreferenceReachesThePageAndTheWindowWithoutAReload) {
    ASSERT_TRUE(SettingsPortal::shared().running());
    open(packagedRecord(), "<!doctype html><title>main</title><script>window.loaded = (window.loaded || 0) + 1;</script>");
    // The portal states light (its first answer may have come already, or not).
    SettingsPortal::shared().setScheme(2);
    ASSERT_TRUE(waitFor([] { return journal().find("desktop: appearance from the settings portal: 2") != std::string::npos; }))
        << journal();
    Application& application = platform->application();
    EXPECT_EQ(application.effectiveAppearance(), Appearance::Light);
    const std::string darkQuery = "return matchMedia('(prefers-color-scheme: dark)').matches;";
    EXPECT_EQ(run(*delegate->webView(), darkQuery), false);
    const auto chromeBefore = occurrences(journal(), "window.setBackgroundColor");

    SettingsPortal::shared().setScheme(1);
    ASSERT_TRUE(waitFor([&] { return application.effectiveAppearance() == Appearance::Dark; }));
    EXPECT_TRUE(waitFor([&] { return run(*delegate->webView(), darkQuery) == true; }));
    // The window's colours were worked out again, and the page was never loaded again.
    EXPECT_GT(occurrences(journal(), "window.setBackgroundColor"), chromeBefore);
    EXPECT_EQ(run(*delegate->webView(), "return window.loaded;"), 1);

    SettingsPortal::shared().setScheme(2);
    EXPECT_TRUE(waitFor([&] { return application.effectiveAppearance() == Appearance::Light; }));
    EXPECT_TRUE(waitFor([&] { return run(*delegate->webView(), darkQuery) == false; }));

    // Without a preference of the portal's, GTK's own setting counts.
    SettingsPortal::shared().setScheme(0);
    ASSERT_TRUE(waitFor([] { return journal().find("settings portal: 0") != std::string::npos; }));
    EXPECT_EQ(application.effectiveAppearance(), Appearance::Light);
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    EXPECT_EQ(application.effectiveAppearance(), Appearance::Dark);
    EXPECT_TRUE(waitFor([&] { return run(*delegate->webView(), darkQuery) == true; }));
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
    EXPECT_EQ(application.effectiveAppearance(), Appearance::Light);
    EXPECT_EQ(run(*delegate->webView(), "return window.loaded;"), 1);
}

TEST_F(Desktop, APageThatChangesItsThemeColourRecoloursTheWindow) {
    open(packagedRecord(), R"(<!doctype html><meta name="theme-color" content="#102030"><title>main</title>
      <script>window.loaded = (window.loaded || 0) + 1;</script>)");
    ASSERT_TRUE(waitFor([] { return journal().find("window.setBackgroundColor rgb(16,32,48)") != std::string::npos; }))
        << journal();
    EXPECT_EQ(delegate->window()->appearanceSetting(), Appearance::Dark);

    delegate->webView()->evaluateJavaScript(
        "document.querySelector('meta[name=theme-color]').setAttribute('content', '#f0e0d0')");
    ASSERT_TRUE(waitFor([] { return journal().find("window.setBackgroundColor rgb(240,224,208)") != std::string::npos; }))
        << journal();
    EXPECT_EQ(delegate->window()->appearanceSetting(), Appearance::Light);
    EXPECT_EQ(run(*delegate->webView(), "return window.loaded;"), 1);
}

TEST_F(Desktop, WithoutAThemeColourTheWindowTakesTheColourBehindThePage) {
    auto record = packagedRecord();
    record.backgroundColor = "#203040";
    open(record, "<!doctype html><title>main</title>");
    // No theme colour anywhere: the web view's own ground shows in the window.
    EXPECT_NE(journal().find("window.setBackgroundColor rgb(32,48,64)"), std::string::npos) << journal();
    EXPECT_EQ(delegate->window()->appearanceSetting(), Appearance::Dark);

    // With no colour of the app's at all, the window keeps the desktop's.
    RuntimeTest::TearDown();
    RuntimeTest::SetUp();
    const auto systemBefore = occurrences(journal(), "window.setBackgroundColor system");
    open(packagedRecord(), "<!doctype html><title>main</title>");
    EXPECT_GT(occurrences(journal(), "window.setBackgroundColor system"), systemBefore);
    EXPECT_EQ(delegate->window()->appearanceSetting(), std::nullopt);
}

TEST_F(Desktop, AScriptOpensASizedPopupWithoutAClick) {
    TestSupport::LoopbackServer server([](const TestSupport::HttpRequest&) {
        return TestSupport::HttpResponse::text("<!doctype html><title>popup</title>", "text/html; charset=utf-8");
    });
    // No user gesture: the page opens the window as soon as it runs.
    open(packagedRecord(), R"(<!doctype html><title>main</title><script>
      window.open(")" + server.url("/signin") + R"(", "signin", "width=420,height=380");
    </script>)");
    ASSERT_TRUE(waitFor([&] { return !delegate->popups().empty(); }));
    auto popup = delegate->popups().front();
    ASSERT_TRUE(waitFor([&] { return popup->webView()->title() == "popup"; }));
    EXPECT_EQ(run(*popup->webView(), "return [outerWidth, outerHeight];"), Platform::Json::parse("[420, 380]"));
    // The popup's style: no menu bar, and of the title bar's buttons no minimize. (Its
    // window shows once the engine has the page's features.)
    GtkWindow* shown = nullptr;
    ASSERT_TRUE(waitFor([&] { return (shown = toplevelTitled("popup")) != nullptr; }));
    EXPECT_FALSE(gtk_application_window_get_show_menubar(GTK_APPLICATION_WINDOW(shown)));
    GtkWidget* header = gtk_window_get_titlebar(shown);
    ASSERT_TRUE(header && GTK_IS_HEADER_BAR(header));
    const std::string layout = gtk_header_bar_get_decoration_layout(GTK_HEADER_BAR(header));
    EXPECT_EQ(layout.find("minimize"), std::string::npos) << layout;
    EXPECT_NE(layout.find("close"), std::string::npos) << layout;
    // The main window keeps its menu bar.
    GtkWindow* main = toplevelTitled("Mail");
    ASSERT_TRUE(main);
    EXPECT_TRUE(gtk_application_window_get_show_menubar(GTK_APPLICATION_WINDOW(main)));
    popup->webView()->evaluateJavaScript("window.close()");
    ASSERT_TRUE(waitFor([&] { return delegate->popups().empty(); }));
}

TEST_F(Desktop, AVeryLongNameNeverWidensTheWindow) {
    std::string name;
    while (name.size() < 230) name += "Quarterly Reports ";
    name.resize(230);
    auto record = packagedRecord(name);
    record.window = WindowConfig(900, 600, "default");
    ASSERT_TRUE(registerApplication());
    // As at start-up, the menus exist before the window.
    platform->application().setMainMenu(WebAppDelegate::mainMenu(name));
    open(record, "<!doctype html><title>main</title>");
    GtkWindow* shown = toplevelTitled(name);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(gtk_application_window_get_show_menubar(GTK_APPLICATION_WINDOW(shown)));
    ASSERT_TRUE(waitFor([&] { return gtk_widget_get_width(GTK_WIDGET(shown)) > 0; }));

    GdkRectangle screen{};
    GListModel* monitors = gdk_display_get_monitors(gtk_widget_get_display(GTK_WIDGET(shown)));
    ASSERT_GT(g_list_model_get_n_items(monitors), 0u);
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
    gdk_monitor_get_geometry(monitor, &screen);
    g_object_unref(monitor);

    // No wider than the record asks (the title and the menus give way), and narrower
    // than the screen.
    const int width = gtk_widget_get_width(GTK_WIDGET(shown));
    EXPECT_LE(width, 900);
    EXPECT_LE(width, screen.width);
    // The user can make it as narrow as the smallest first size.
    int minimum = 0;
    gtk_widget_measure(GTK_WIDGET(shown), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, nullptr, nullptr, nullptr);
    EXPECT_LE(minimum, WebAppDelegate::minimumWidth);
    // The X server's window is the size the record asks for.
    const std::string info = output("xwininfo -root -tree | grep -F 'Quarterly' | head -1");
    ASSERT_FALSE(info.empty());
    EXPECT_NE(info.find(" 900x600+"), std::string::npos) << info;
}

TEST_F(Desktop, AHiddenTitleBarKeepsTheWindowsNameForTheDesktop) {
    auto record = packagedRecord("Hidden Mail");
    record.window = WindowConfig(640, 480, "hidden");
    open(record, "<!doctype html><title>main</title>");
    GtkWindow* shown = toplevelTitled("Hidden Mail");
    ASSERT_TRUE(shown) << "the toolkit window lost its title";
    // Only the drawn title goes.
    GtkWidget* header = gtk_window_get_titlebar(shown);
    ASSERT_TRUE(header && GTK_IS_HEADER_BAR(header));
    GtkWidget* drawn = gtk_header_bar_get_title_widget(GTK_HEADER_BAR(header));
    ASSERT_TRUE(drawn && GTK_IS_LABEL(drawn));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(drawn)), "");
    // Task bars and window switchers read the name the X server holds.
    const auto name = [] {
        return output("xprop -id \"$(xdotool search --name '^Hidden Mail$' | head -1)\" _NET_WM_NAME 2>&1");
    };
    EXPECT_TRUE(waitFor([&] { return name().find("= \"Hidden Mail\"") != std::string::npos; })) << name();
}

TEST_F(Desktop, TheMenuBarsTitlesAreLightOnADarkThemeColour) {
    ASSERT_TRUE(registerApplication());
    struct Case {
        const char* theme;
        GdkRGBA text;
    };
    for (const Case& c : {Case{"#102030", GdkRGBA{1, 1, 1, 1}}, Case{"#f0f0f0", GdkRGBA{0, 0, 0, 1}}}) {
        SCOPED_TRACE(c.theme);
        auto record = packagedRecord(std::string("Menu ") + c.theme);
        record.themeColor = c.theme;
        platform->application().setMainMenu(WebAppDelegate::mainMenu(record.name));
        open(record, "<!doctype html><title>main</title>");
        GtkWindow* shown = toplevelTitled(record.name);
        ASSERT_TRUE(shown);
        GtkWidget* bar = findWidget(GTK_WIDGET(shown), "GtkPopoverMenuBar");
        ASSERT_TRUE(bar);
        GtkWidget* label = findWidget(bar, "GtkLabel");
        ASSERT_TRUE(label);
        GdkRGBA colour{};
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_style_context_get_color(gtk_widget_get_style_context(label), &colour);
        G_GNUC_END_IGNORE_DEPRECATIONS
        EXPECT_TRUE(gdk_rgba_equal(&colour, &c.text)) << gdk_rgba_to_string(&colour);
        RuntimeTest::TearDown();
        RuntimeTest::SetUp();
    }
}

TEST_F(Desktop, AFinishedDownloadAsksForTheUsersAttention) {
    // The dock's side of the bus.
    GDBusConnection* dockBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(dockBus);
    DesktopTest::SignalRecorder dock(dockBus, "com.canonical.Unity.LauncherEntry");
    auto urgentSent = [&](bool urgent) {
        return waitFor([&] {
            return !dock.signals.empty() && DesktopTest::printed(dock.signals.back().parameters).find(
                                                std::string("'urgent': <") + (urgent ? "true" : "false") + ">") !=
                                                std::string::npos;
        });
    };
    open(packagedRecord("Attention Mail"), "<!doctype html><title>main</title>");
    GtkWindow* shown = toplevelTitled("Attention Mail");
    ASSERT_TRUE(shown);
    // Another window of the app takes the focus, so this one is in the background.
    GtkWidget* other = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(other), "other");
    gtk_window_present(GTK_WINDOW(other));
    ASSERT_TRUE(waitFor([&] { return gtk_window_is_active(GTK_WINDOW(other)) && !gtk_window_is_active(shown); }));
    auto hints = [] { return output("xprop -id $(xdotool search --name '^Attention Mail$' | head -1) WM_HINTS"); };
    EXPECT_EQ(hints().find("rgency"), std::string::npos) << hints();
    platform->application().requestUserAttention();
    EXPECT_NE(journal().find("app.requestUserAttention\n"), std::string::npos) << journal();
    // The window manager sees the window's urgency hint, and docks the launcher entry's.
    EXPECT_TRUE(waitFor([&] { return hints().find("rgency") != std::string::npos; })) << hints();
    EXPECT_TRUE(urgentSent(true));
    // Both are taken back once the window is active again.
    gtk_window_present(shown);
    ASSERT_TRUE(waitFor([&] { return gtk_window_is_active(shown); }));
    EXPECT_TRUE(waitFor([&] { return hints().find("rgency") == std::string::npos; })) << hints();
    EXPECT_TRUE(urgentSent(false));
    gtk_window_destroy(GTK_WINDOW(other));
    g_object_unref(dockBus);
}

}  // namespace
