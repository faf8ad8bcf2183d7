// The desktop platform with the real engine on a real (virtual) display: pages served
// through the app's scheme, the bridge from the top frame and not from inner frames, the
// load cycle as the runtime expects it, scripts and snapshots. Run under Xvfb.
#include "OrvoDesktop/Gtk/GtkPlatform.hpp"
#include "OrvoRuntime/Runtime.hpp"
#include "Platform/Files.hpp"
#include "Platform/Json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace OrvoRuntime;
using namespace std::chrono_literals;

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Website data of the whole run, removed at its end.
const fs::path& dataFolder() {
    static const fs::path data = Platform::Files::makeTemporaryFolder("orvo-desktop-test");
    return data;
}

class RemoveData final : public ::testing::Environment {
public:
    void TearDown() override {
        std::error_code error;
        fs::remove_all(dataFolder(), error);
    }
};
const auto* const removeData = ::testing::AddGlobalTestEnvironment(new RemoveData);

// The one platform of this process (the toolkit starts once per process).
RuntimePlatform* desktop() {
    static RuntimePlatform* platform = [] {
        const fs::path& data = dataFolder();
        Gtk::Options options;
        options.websiteDataFolder = data / "WebsiteData";
        options.downloadsFolder = data / "Downloads";
        if (const char* journal = std::getenv("ORVO_GTK_JOURNAL"); journal && *journal) options.journal = journal;
        return Gtk::makePlatform(std::move(options)).release();
    }();
    return platform;
}

// The page's side of the load cycle and the runtime's side of the bridge.
class Recorder final : public WebViewEvents, public ScriptMessageHandler {
public:
    std::vector<std::string> loads;
    std::vector<NavigationError> failures;
    std::vector<ScriptMessage> messages;

    void didStartProvisionalNavigation(WebView&) override { loads.push_back("started"); }
    void didCommitNavigation(WebView&) override { loads.push_back("committed"); }
    void didFinishNavigation(WebView&) override { loads.push_back("finished"); }
    void didFailNavigation(WebView&, const NavigationError& error, bool provisional) override {
        loads.push_back(provisional ? "failed provisional" : "failed");
        failures.push_back(error);
    }

    // "echo" answers its params, "fail" an error, "ignore" never answers.
    void didReceiveScriptMessage(const ScriptMessage& message, ScriptReply reply) override {
        messages.push_back(message);
        const auto body = Platform::Json::parse(message.body);
        const auto method = Platform::Json::stringMember(body, "method").value_or("");
        if (method == "echo") reply.value(Platform::Json::writeCompact(body.value("params", nlohmann::json::object())));
        if (method == "fail") reply.error("it went wrong");
    }

    // New windows: made from the engine's prepared view, kept here.
    RuntimePlatform* platform = nullptr;
    std::unique_ptr<Recorder> popupEvents;
    std::unique_ptr<WebView> popup;
    std::unique_ptr<Window> popupWindow;
    std::optional<NavigationAction> newWindowAction;
    bool popupClosed = false;
    WebView* createWebView(WebView&, const NewWindowRequest& request) override {
        if (!platform) return nullptr;
        newWindowAction = request.action;
        popup = platform->createWebViewForNewWindow(request);
        popupEvents = std::make_unique<Recorder>();
        popup->setEvents(popupEvents.get());
        popupWindow = platform->createWindow(WindowSpec{Size{360, 360}});
        popupWindow->setContent(*popup);
        popupWindow->makeKeyAndOrderFront();
        return popup.get();
    }
    void webViewDidClose(WebView&) override { popupClosed = true; }

    bool hasMarker(const std::string& marker) const {
        for (const auto& message : messages)
            if (message.body.find(marker) != std::string::npos) return true;
        return false;
    }
};

// Answers nothing: a request of its scheme stays open.
class SilentScheme final : public SchemeHandler {
public:
    int started = 0;
    void startTask(const WebView&, SchemeTask&) override { ++started; }
};

class DesktopPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        platform = desktop();
        if (!platform) GTEST_SKIP() << "no display";
        root = Platform::Files::makeTemporaryFolder("orvo-desktop-app");
    }

    void TearDown() override {
        view.reset();
        window.reset();
        if (platform) Linux::runLoopUntil([] { return false; }, 50ms);
        fs::remove_all(root);
    }

    // A view of the app folder `root / "app"` under "orvo-app", with the bridge, shown in a
    // window.
    void open(bool bridge = true, std::shared_ptr<SchemeHandler> extra = nullptr) {
        WebViewConfiguration configuration;
        configuration.applicationNameForUserAgent = "Version/18.0 Safari/605.1.15";
        if (bridge) {
            configuration.messageHandlerName = "orvo";
            configuration.messageHandler = &recorder;
        }
        configuration.schemeHandlers.emplace_back("orvo-app", std::make_shared<PackagedSchemeHandler>(root / "app"));
        if (extra) configuration.schemeHandlers.emplace_back("orvo-slow", extra);
        view = platform->createWebView(configuration);
        view->setEvents(&recorder);
        window = platform->createWindow(WindowSpec{Size{480, 360}});
        window->setContent(*view);
        window->makeKeyAndOrderFront();
    }

    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
        return Linux::runLoopUntil(done, limit);
    }

    std::string title() const { return view->title().value_or(""); }

    bool waitForTitlePrefix(const std::string& prefix) {
        return waitFor([&] { return title().rfind(prefix, 0) == 0; });
    }

    RuntimePlatform* platform = nullptr;
    fs::path root;
    Recorder recorder;
    std::unique_ptr<WebView> view;
    std::unique_ptr<Window> window;
};

// A shown window appears at the main loop's next turn (what the caller starts next goes
// first); one closed before that turn never appears.
TEST_F(DesktopPlatform, AWindowAppearsAtTheNextTurnUnlessClosedFirst) {
    auto nextTurn = [&] {
        bool turned = false;
        platform->mainQueue().post([&turned] { turned = true; });
        return waitFor([&] { return turned; });
    };
    auto shown = platform->createWindow(WindowSpec{Size{320, 240}});
    shown->makeKeyAndOrderFront();
    EXPECT_TRUE(shown->isVisible());
    ASSERT_TRUE(nextTurn());
    EXPECT_TRUE(shown->isVisible());
    shown->close();

    auto closed = platform->createWindow(WindowSpec{Size{320, 240}});
    closed->setReleasedWhenClosed(false);
    closed->makeKeyAndOrderFront();
    closed->close();
    EXPECT_FALSE(closed->isVisible());
    ASSERT_TRUE(nextTurn());
    EXPECT_FALSE(closed->isVisible());
}

TEST_F(DesktopPlatform, ServesThePageAndAnswersTheTopFramesMessagesOnce) {
    writeFile(root / "app" / "index.html", R"(<!doctype html><meta charset="utf-8"><title>loading</title><body><script>
      const bridge = window.webkit.messageHandlers.orvo;
      (async () => {
        const echoed = await bridge.postMessage({method: "echo", params: {n: 1, yes: true, text: "é"}});
        let failure = "";
        try { await bridge.postMessage({method: "fail"}); } catch (e) { failure = e.message; }
        let unanswered = "";
        try { await bridge.postMessage({method: "ignore"}); } catch (e) { unanswered = e.message; }
        document.title = "done " + JSON.stringify([echoed, failure, unanswered]);
      })();
    </script>)");
    open();
    view->load("orvo-app://app/", 60s);
    ASSERT_TRUE(waitForTitlePrefix("done ")) << title();

    EXPECT_EQ(title(), R"(done [{"n":1,"text":"é","yes":true},"it went wrong","the message was not answered"])");
    EXPECT_EQ(recorder.loads, (std::vector<std::string>{"started", "committed", "finished"}));
    ASSERT_EQ(recorder.messages.size(), 3u);
    for (const auto& message : recorder.messages) {
        EXPECT_TRUE(message.mainFrame);
        EXPECT_EQ(message.frameURL, "orvo-app://app/");
        EXPECT_EQ(message.webView, view.get());
    }
    EXPECT_EQ(Platform::Json::parse(recorder.messages[0].body),
              Platform::Json::parse(R"({"method":"echo","params":{"n":1,"yes":true,"text":"é"}})"));
    EXPECT_EQ(view->url(), "orvo-app://app/");
}

TEST_F(DesktopPlatform, InnerFramesCannotReachTheBridge) {
    // Each frame tries what it can and reports to the top page, which tells the test
    // through its title once both frames have spoken.
    const std::string attempt = R"(<!doctype html><body><script>
      const results = [typeof window.webkit];
      document.dispatchEvent(new CustomEvent("orvobridge:request:orvo",
          {detail: "1:" + JSON.stringify({method: "echo", params: {from: "iframe"}})}));
      try {
        parent.document.dispatchEvent(new CustomEvent("orvobridge:request:orvo",
            {detail: "2:" + JSON.stringify({method: "echo", params: {from: "iframe-parent"}})}));
        results.push("parent reachable");
      } catch (e) { results.push(e.name); }
      setTimeout(() => parent.postMessage(results.join(","), "*"), 300);
    </script>)";
    writeFile(root / "app" / "frame.html", attempt);
    writeFile(root / "app" / "index.html", R"(<!doctype html><title>loading</title><body>
      <iframe sandbox="allow-scripts" src="frame.html"></iframe>
      <iframe src="data:text/html;base64,)" + [&] {
        // The second frame has an opaque origin of its own.
        static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        unsigned value = 0;
        int bits = 0;
        for (unsigned char c : attempt) {
            value = (value << 8) | c;
            bits += 8;
            while (bits >= 6) {
                out.push_back(alphabet[(value >> (bits - 6)) & 63]);
                bits -= 6;
            }
        }
        if (bits > 0) out.push_back(alphabet[(value << (6 - bits)) & 63]);
        while (out.size() % 4) out.push_back('=');
        return out;
    }() + R"("></iframe>
      <script>
        const reports = [];
        window.addEventListener("message", (event) => {
          reports.push(event.data);
          if (reports.length === 2)
            window.webkit.messageHandlers.orvo.postMessage({method: "echo", params: {from: "top"}})
              .then(() => { document.title = "frames " + reports.sort().join(" | "); });
        });
      </script>)");
    open();
    view->load("orvo-app://app/", 60s);
    ASSERT_TRUE(waitForTitlePrefix("frames ")) << title();
    // Neither frame has the platform's handlers, and neither can touch the top document.
    EXPECT_EQ(title(), "frames undefined,SecurityError | undefined,SecurityError");
    // A last message from the top comes after any stray one from the frames: none came.
    view->evaluateJavaScript(R"(window.webkit.messageHandlers.orvo.postMessage({method: "echo", params: {from: "last"}}))");
    ASSERT_TRUE(waitFor([&] { return recorder.hasMarker("\"last\""); }));
    EXPECT_TRUE(recorder.hasMarker("\"top\""));
    EXPECT_FALSE(recorder.hasMarker("iframe"));
    EXPECT_EQ(recorder.messages.size(), 2u);
}

TEST_F(DesktopPlatform, AFailedLoadReportsOneFailureAndNoFinish) {
    writeFile(root / "app" / "index.html", "<title>home</title>");
    open();
    view->load("orvo-app://app/missing.html", 60s);
    ASSERT_TRUE(waitFor([&] { return !recorder.failures.empty(); }));
    EXPECT_EQ(recorder.failures[0].kind, NavigationErrorKind::Other);
    EXPECT_EQ(recorder.failures[0].failingURL, "orvo-app://app/missing.html");

    // A later load goes through the whole cycle again; anything more of the failed load
    // would have come before it.
    view->load("orvo-app://app/", 60s);
    ASSERT_TRUE(waitFor([&] { return recorder.loads.size() >= 5; }));
    EXPECT_EQ(recorder.loads, (std::vector<std::string>{"started", "failed provisional", "started", "committed", "finished"}));
    EXPECT_EQ(recorder.failures.size(), 1u);
}

TEST_F(DesktopPlatform, CancelledAndTimedOutLoadsAreFailuresOfTheirOwnKind) {
    auto silent = std::make_shared<SilentScheme>();
    open(true, silent);
    view->load("orvo-slow://x/one", 60s);
    ASSERT_TRUE(waitFor([&] { return silent->started == 1; }));
    view->stopLoading();
    ASSERT_TRUE(waitFor([&] { return recorder.failures.size() == 1; }));
    EXPECT_EQ(recorder.failures[0].kind, NavigationErrorKind::Cancelled);

    // No answer within the time-out: the load fails as timed out, not as cancelled.
    view->load("orvo-slow://x/two", 1s);
    ASSERT_TRUE(waitFor([&] { return recorder.failures.size() == 2; }, 10s));
    EXPECT_EQ(recorder.failures[1].kind, NavigationErrorKind::Other);
    EXPECT_EQ(recorder.failures[1].description, "The request timed out.");
    // Anything more of the failed loads would come before a third load starts.
    view->load("orvo-slow://x/three", 60s);
    ASSERT_TRUE(waitFor([&] { return silent->started == 3 && recorder.loads.size() >= 5; }));
    EXPECT_EQ(recorder.loads,
              (std::vector<std::string>{"started", "failed provisional", "started", "failed provisional", "started"}));
    view->stopLoading();
    ASSERT_TRUE(waitFor([&] { return recorder.failures.size() == 3; }));
}

TEST_F(DesktopPlatform, AViewServesOnlyItsOwnSchemes) {
    writeFile(root / "app" / "index.html", "<title>mine</title>");
    open();
    // A second view without the scheme asks for the same address.
    Recorder other;
    WebViewConfiguration plain;
    auto stranger = platform->createWebView(plain);
    stranger->setEvents(&other);
    stranger->load("orvo-app://app/", 60s);
    ASSERT_TRUE(waitFor([&] { return !other.failures.empty(); }));
    EXPECT_EQ(other.loads, (std::vector<std::string>{"started", "failed provisional"}));
    stranger.reset();
}

TEST_F(DesktopPlatform, ScriptsUserScriptsObserversAndSnapshots) {
    writeFile(root / "app" / "index.html",
              R"(<!doctype html><title>first</title><body style="background:#2f6feb"><h1>Hi</h1></body>)");
    open();
    view->addUserScript("window.injected = 'start';", UserScriptInjection::AtDocumentStart);
    int titleChanges = 0;
    auto watch = view->observe(WebViewProperty::Title, [&] { ++titleChanges; });
    view->load("orvo-app://app/", 60s);
    ASSERT_TRUE(waitFor([&] { return recorder.loads.size() == 3; }));

    std::optional<ScriptResult> sum, failure, async, injected;
    view->evaluateJavaScript("1 + 1", [&](ScriptResult r) { sum = r; });
    view->evaluateJavaScript("nosuchthing.x", [&](ScriptResult r) { failure = r; });
    view->evaluateJavaScript("window.injected", [&](ScriptResult r) { injected = r; });
    view->callAsyncJavaScript("return await Promise.resolve({a: [1, true]});", [&](ScriptResult r) { async = r; });
    ASSERT_TRUE(waitFor([&] { return sum && failure && async && injected; }));
    EXPECT_EQ(sum->valueJson, "2");
    EXPECT_FALSE(failure->valueJson);
    EXPECT_TRUE(failure->error);
    EXPECT_EQ(injected->valueJson, "\"start\"");
    EXPECT_EQ(Platform::Json::parse(async->valueJson.value_or("null")), Platform::Json::parse(R"({"a":[1,true]})"));

    // Removing the page's scripts keeps the bridge.
    view->removeAllUserScripts();
    view->evaluateJavaScript("document.title = 'second'");
    ASSERT_TRUE(waitFor([&] { return title() == "second"; }));
    // Observers hear of changes only: "first", then "second", not the same title again.
    view->evaluateJavaScript("document.title = 'second'");
    view->evaluateJavaScript("document.title = 'third'");
    ASSERT_TRUE(waitFor([&] { return title() == "third"; }));
    EXPECT_EQ(titleChanges, 3);
    view->reload();
    ASSERT_TRUE(waitFor([&] { return recorder.loads.size() == 6; }));
    std::optional<ScriptResult> after;
    view->evaluateJavaScript("[typeof window.injected, typeof window.webkit.messageHandlers.orvo.postMessage]",
                             [&](ScriptResult r) { after = r; });
    ASSERT_TRUE(waitFor([&] { return after.has_value(); }));
    EXPECT_EQ(after->valueJson, R"(["undefined","function"])");

    std::optional<std::string> png, error;
    bool snapped = false;
    view->takeSnapshot([&](std::optional<std::string> p, std::optional<std::string> e) {
        png = std::move(p);
        error = std::move(e);
        snapped = true;
    });
    ASSERT_TRUE(waitFor([&] { return snapped; }));
    ASSERT_TRUE(png) << error.value_or("");
    EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(DesktopPlatform, NewWindowsGetTheOpenersSchemesButNeverItsBridge) {
    writeFile(root / "app" / "index.html", "<title>opener</title>");
    writeFile(root / "app" / "popup.html", "<title>popup</title>");
    open();
    recorder.platform = platform;
    view->load("orvo-app://app/", 60s);
    ASSERT_TRUE(waitFor([&] { return recorder.loads.size() == 3; }));
    view->evaluateJavaScript("window.open('popup.html', '_blank'); 0");
    ASSERT_TRUE(waitFor([&] { return recorder.popup && recorder.popup->title() == "popup"; }));
    ASSERT_TRUE(recorder.newWindowAction);
    EXPECT_EQ(recorder.newWindowAction->url, "orvo-app://app/popup.html");
    EXPECT_FALSE(recorder.newWindowAction->targetIsMainFrame);
    EXPECT_EQ(recorder.popupEvents->loads, (std::vector<std::string>{"started", "committed", "finished"}));

    // The new page runs the opener's page scripts (the engine shares them), but what it
    // posts never counts as the opener's top frame.
    recorder.popup->evaluateJavaScript(
        "window.webkit.messageHandlers.orvo.postMessage({method: 'echo', params: {from: 'popup'}})"
        ".then(() => document.title = 'answered', () => document.title = 'refused'); 0");
    ASSERT_TRUE(waitFor([&] { return recorder.popup->title() == "answered"; }, 20s));
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_FALSE(recorder.messages[0].mainFrame);
    EXPECT_EQ(recorder.messages[0].webView, nullptr);
    EXPECT_EQ(recorder.messages[0].frameURL, "orvo-app://app/popup.html");
    // The opener's own messages still count as its top frame's.
    view->evaluateJavaScript("window.webkit.messageHandlers.orvo.postMessage({method: 'echo', params: {}}); 0");
    ASSERT_TRUE(waitFor([&] { return recorder.messages.size() == 2; }));
    EXPECT_TRUE(recorder.messages[1].mainFrame);
    EXPECT_EQ(recorder.messages[1].webView, view.get());

    // The page closes the window it opened: the view's owner hears of it.
    recorder.popup->evaluateJavaScript("window.close()");
    ASSERT_TRUE(waitFor([&] { return recorder.popupEvents->popupClosed; }));
    EXPECT_FALSE(recorder.popupClosed);
    recorder.popupWindow.reset();
    recorder.popup.reset();
}

// Frame buffers (a few MB each, several a frame) are reused by the allocator: a process that
// mapped each afresh had it faulted in and zeroed page by page at every frame, and lost
// two thirds of its frames to that.
// Not with the address sanitizer, whose allocator maps large blocks of its own.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVO_ALLOCATOR_SANITIZED
#endif
#endif
#if !defined(ORVO_ALLOCATOR_SANITIZED) && !defined(__SANITIZE_ADDRESS__)
TEST_F(DesktopPlatform, LargeBuffersAreReusedNotMappedAfresh) {
    constexpr std::size_t size = 4 << 20, page = 4096;
    auto cycle = [] {
        auto* buffer = static_cast<volatile char*>(std::malloc(size));
        ASSERT_NE(buffer, nullptr);
        for (std::size_t i = 0; i < size; i += page) buffer[i] = 1;
        std::free(const_cast<char*>(buffer));
    };
    // The first blocks of that size tell the allocator what the process uses.
    cycle();
    cycle();
    auto faults = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    };
    const long before = faults();
    constexpr int frames = 16;
    for (int i = 0; i < frames; ++i) cycle();
    const long faulted = faults() - before;
    // A fresh mapping each time faults every page of it: 16 x 1024.
    EXPECT_LT(faulted, static_cast<long>(size / page)) << faulted << " pages faulted in for " << frames << " buffers";
}
#endif

TEST_F(DesktopPlatform, WorkspaceNeverOpensLocalFiles) {
    EXPECT_FALSE(platform->workspace().open("file:///etc/passwd"));
    EXPECT_FALSE(platform->workspace().open("FILE:///etc/passwd"));
    EXPECT_FALSE(platform->workspace().open("no scheme at all"));
}

}  // namespace
