// The app's windows under a window manager (openbox, started on the virtual display by
// with-openbox.sh), read as the window manager keeps them: a popup of the page had the
// focus and the user turned to another application; asked to open one of its addresses or
// to run one of its commands, the app comes forward with its main window active and on
// top, and a request for the user's attention is the main window's. Run under Xvfb.
#include "../OrvoRuntime/LoopbackServer.hpp"
#include "EndToEndSupport.hpp"
#include "ToolkitWindows.hpp"
#include "X11Probe.hpp"
#include "OrvoDesktop/Gtk/GtkPlatform.hpp"
#include "OrvoDesktop/Linux/MainLoop.hpp"
#include "OrvoRuntime/Navigation.hpp"
#include "OrvoRuntime/Runtime.hpp"
#include "Platform/Files.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace OrvoRuntime;
using namespace std::chrono_literals;
using EndToEnd::X11Probe;
using OrvoCore::AppCommand;
using OrvoCore::Capability;
using OrvoCore::WindowConfig;

fs::path dataFolder() {
    static const fs::path folder = Platform::Files::makeTemporaryFolder("orvo-wm-e2e");
    return folder;
}

fs::path resources() { return EndToEnd::bundleResources(dataFolder()); }

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The one platform of this process (the toolkit starts once per process).
RuntimePlatform* desktop() {
    static RuntimePlatform* platform = Gtk::makePlatform(EndToEnd::desktopOptions(dataFolder())).release();
    return platform;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    return Linux::runLoopUntil(done, limit);
}

class WindowManager : public EndToEnd::RuntimeTest {
protected:
    WindowManager() : RuntimeTest(desktop, dataFolder()) {}

    void SetUp() override {
        if (!probe.connected()) GTEST_SKIP() << "no display";
        // The window manager manages the display before the toolkit starts on it.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!probe.windowManagerRuns() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(probe.windowManagerRuns()) << "no window manager on the display (run under with-openbox.sh)";
        RuntimeTest::SetUp();
    }

    // The window whose title is this, once the window manager manages it.
    X11Probe::WindowId client(const std::string& title) {
        std::optional<X11Probe::WindowId> found;
        EXPECT_TRUE(waitFor([&] { return (found = probe.clientTitled(title)).has_value(); })) << title;
        return found.value_or(0);
    }

    bool activeOnTop(X11Probe::WindowId window) {
        const auto stacking = probe.stacking();
        return probe.activeWindow() == window && !stacking.empty() && stacking.back() == window;
    }

    // The user turns to a window (as a click or a pager does), and the app has seen it: the
    // toolkit's window of the app (`own`), or none of them for another application's.
    bool userTurnsTo(X11Probe::WindowId window, GtkWindow* own) {
        probe.activate(window);
        return waitFor([&] { return activeOnTop(window) && (own ? gtk_window_is_active(own) : !anyActive()); });
    }

    static bool anyActive() {
        GListModel* toplevels = gtk_window_get_toplevels();
        bool active = false;
        for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !active; ++i) {
            auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
            active = gtk_window_is_active(window);
            g_object_unref(window);
        }
        return active;
    }

    // The window is active and on top, and still so once the app's requests and the window
    // manager have all been handled.
    bool endsActiveOnTop(X11Probe::WindowId window) {
        if (!waitFor([&] { return activeOnTop(window); })) return false;
        gdk_display_sync(gdk_display_get_default());
        return probe.windowManagerCaughtUp(15s) && activeOnTop(window);
    }

    // The active window and the stacking, bottom first, each by its name in `names`.
    std::string described(const std::map<X11Probe::WindowId, std::string>& names) {
        auto name = [&](X11Probe::WindowId window) {
            const auto it = names.find(window);
            if (it != names.end()) return it->second;
            std::ostringstream id;
            id << "0x" << std::hex << window;
            return id.str();
        };
        std::string text = "active: " + (probe.activeWindow() ? name(*probe.activeWindow()) : "none") + "; stacking:";
        for (const auto window : probe.stacking()) text += " " + name(window);
        return text;
    }

    X11Probe probe;
};

TEST_F(WindowManager, TheMainWindowComesForwardOverThePagesPopup) {
    ASSERT_TRUE(EndToEnd::registerApplication());
    TestSupport::LoopbackServer server([](const TestSupport::HttpRequest&) {
        return TestSupport::HttpResponse::text("<!doctype html><title>Sign-in popup</title>", "text/html; charset=utf-8");
    });
    writeFile(resources() / "app" / "index.html", R"(<!doctype html><title>main</title><script>
      window.open(")" + server.url("/signin") + R"(", "signin", "width=420,height=380");
    </script>)");
    writeFile(resources() / "app" / "opened.html", "<!doctype html><title>opened</title>");
    writeFile(resources() / "app" / "compose.html", "<!doctype html><title>compose</title>");
    auto record = EndToEnd::packagedRecord("Stacking Mail", {Capability::commands}, WindowConfig(640, 480, "default"));
    record.commands = {AppCommand("compose", "Compose", "orvo-app://app/compose.html")};
    writeFile(resources() / "app.json", record.toJSON());
    start(record);

    const auto main = client("Stacking Mail");
    const auto popup = client("Sign-in popup");
    probe.openOtherApplication("Another application");
    const auto other = client("Another application");
    ASSERT_TRUE(main && popup && other);
    const std::map<X11Probe::WindowId, std::string> names{{main, "main"}, {popup, "popup"}, {other, "other"}};
    GtkWindow* popupWindow = EndToEnd::toplevelTitled("Sign-in popup");
    ASSERT_TRUE(popupWindow);

    // A finished download asks for attention while the popup was the app's last active
    // window: the main window's hint, not the popup's.
    ASSERT_TRUE(userTurnsTo(popup, popupWindow)) << described(names);
    ASSERT_TRUE(userTurnsTo(other, nullptr)) << described(names);
    platform->application().requestUserAttention();
    EXPECT_TRUE(waitFor([&] { return probe.urgent(main); }));
    EXPECT_FALSE(probe.urgent(popup));

    struct Case {
        const char* what;
        std::string address;
        std::string title;
    };
    for (const Case& c : {Case{"an address of the app", record.returnURL() + "?url=orvo-app://app/opened.html", "opened"},
                          Case{"a command", record.openURL(record.commands.front())->text(), "compose"}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(userTurnsTo(popup, popupWindow)) << described(names);
        ASSERT_TRUE(userTurnsTo(other, nullptr)) << described(names);
        delegate->handleURL(c.address);
        EXPECT_TRUE(waitFor([&] { return delegate->webView()->title() == c.title; }));
        EXPECT_TRUE(endsActiveOnTop(main)) << described(names);
    }
    ASSERT_EQ(delegate->popups().size(), 1u);
    delegate->popups().front()->webView()->evaluateJavaScript("window.close()");
    EXPECT_TRUE(waitFor([&] { return delegate->popups().empty(); }));
}

}  // namespace
