// The injected page script, drag regions, popups and the failure page with the real engine
// on a virtual display: the script as pages see it, the whole runtime opening a popup that
// cannot reach the bridge, and a load that fails. Run under Xvfb.
#include "../OrvoRuntime/LoopbackServer.hpp"
#include "EndToEndSupport.hpp"
#include "OrvoRuntime/DragRegions.hpp"
#include "OrvoDesktop/Gtk/GtkPlatform.hpp"
#include "OrvoRuntime/Navigation.hpp"
#include "OrvoRuntime/Polyfill.hpp"
#include "OrvoRuntime/Runtime.hpp"
#include "Platform/Files.hpp"
#include "Platform/Json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace OrvoRuntime;
using namespace std::chrono_literals;
using OrvoCore::AppKind;
using OrvoCore::AppRecord;
using OrvoCore::Capability;
using OrvoCore::WindowConfig;

// Missing parent folders are made first, and an older file of the same name is replaced. The
// temporary stream closes with the statement, so a page can be loaded as soon as this returns.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Made once on the first call. The served pages and the journal both sit in it, so the platform
// and the tests have to share this one path.
fs::path dataFolder() {
    static const fs::path folder = Platform::Files::makeTemporaryFolder("orvo-chrome-e2e");
    return folder;
}

// The bundle's "Resources" folder the runtime serves packaged apps from.
fs::path resources() { return EndToEnd::bundleResources(dataFolder()); }

// What the platform did (loads, bridge messages, windows), one line each.
fs::path journalFile() { return dataFolder() / "journal.txt"; }

// The one platform of this process (the toolkit starts once per process).
RuntimePlatform* desktop() {
    // The lambda runs once, even when it yields null for want of a display; later fixtures then
    // see the same null and skip. The released platform is never destroyed.
    static RuntimePlatform* platform = [] {
        Gtk::Options options = EndToEnd::desktopOptions(dataFolder());
        // Has to be set before the options are moved into the platform. The runtime tests read
        // this file back to learn what happened where no getter tells them.
        options.journal = journalFile();
        return Gtk::makePlatform(std::move(options)).release();
    }();
    return platform;
}

// Gives false when the limit passes first, so callers assert on the result. With a condition that
// is never true it serves as a plain pause that keeps the loop running.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    return Linux::runLoopUntil(done, limit);
}

// The two grants are fixed, and the page API test expects exactly these in orvo.capabilities. The
// title bar style is what varies, because it decides the insets and whether drag regions exist.
AppRecord packagedRecord(const std::string& titleBar, std::string name = "Mail") {
    return EndToEnd::packagedRecord(std::move(name), {Capability::notifications, Capability::badge},
                                    WindowConfig(480, 360, titleBar));
}

// A web server on the loopback interface answering every request with one page.
class PageServer : public TestSupport::LoopbackServer {
public:
    // The page is moved into the handler, which ignores the request, so /popup and any other path
    // get the same answer.
    explicit PageServer(std::string page)
        : LoopbackServer([page = std::move(page)](const TestSupport::HttpRequest&) {
              return TestSupport::HttpResponse::text(page, "text/html; charset=utf-8");
          }) {}
};

// A port nothing listens on (taken and given back).
int closedPort() {
    // The address is zeroed, so the port is 0 and the system picks a free one at bind. The socket
    // never listens, which means a connection to that port is refused once it is closed.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    // The port is stored in network byte order and has to be turned round before it goes into an
    // address text.
    return ntohs(address.sin_port);
}

// ------------------------------------------------------------------ the page script alone

// The runtime's side of the bridge for the page script: records every call and answers
// as the runtime would, in short.
class Calls final : public WebViewEvents, public ScriptMessageHandler {
public:
    struct Call {
        std::string method;
        nlohmann::json params;
    };
    // Kept in order of arrival, which the tests rely on when they compare whole sequences.
    std::vector<Call> calls;
    // Counts up and is never reset, so it can tell the end of the first load only. A test
    // therefore opens one page.
    int finished = 0;

    void didFinishNavigation(WebView&) override { ++finished; }
    // Every path replies exactly once: the early returns each carry their own answer, and whatever
    // is left gets true, including the made-up "marker" method that the drag tests use.
    void didReceiveScriptMessage(const ScriptMessage& message, ScriptReply reply) override {
        const auto body = Platform::Json::parse(message.body);
        const auto method = Platform::Json::stringMember(body, "method").value_or("");
        // A message without params is recorded with null, and one without a method under the empty
        // name, so neither is lost from the list.
        calls.push_back({method, body.value("params", nlohmann::json())});
        if (method == "notify.request") return reply.text("granted");
        // The method is compared first because indexing a const json object with a missing key is
        // not allowed, and a message need not have params. The title "refused" is the tests'
        // switch for the failure path.
        if (method == "notify.show" && body["params"].value("title", "") == "refused")
            return reply.error("notifications are not allowed");
        // The keys "bad" play the same part for shortcuts: the page's promise is rejected with
        // this text.
        if (method == "shortcut.register" && body["params"].value("keys", "") == "bad")
            return reply.error("that shortcut is taken");
        reply.boolean(true);
    }

    // Returns copies, so a test can hold on to them while further calls arrive and the list grows.
    std::vector<Call> named(const std::string& method) const {
        std::vector<Call> out;
        for (const auto& call : calls)
            if (call.method == method) out.push_back(call);
        return out;
    }
    bool has(const std::string& method) const { return !named(method).empty(); }
};

// One web view with the injected script and no runtime behind it. The fixture's own Calls object
// receives both the load events and the bridge messages, so a test checks what the page sees and
// what it sent.
class PageScript : public ::testing::Test {
protected:
    void SetUp() override {
        platform = desktop();
        // Skipping here leaves the test body out, but TearDown still runs, which is why it checks
        // the platform again.
        if (!platform) GTEST_SKIP() << "no display";
        // Removes what the previous test served, so a leftover stylesheet cannot be found by the
        // next page.
        fs::remove_all(resources() / "app");
    }
    void TearDown() override {
        // The view goes first, while the window it was placed in and the Calls object it points to
        // still exist.
        view.reset();
        window.reset();
        // The condition is never true, so this runs the loop for the full 50 ms and lets late work
        // of the closed view and window finish before the next test.
        if (platform) waitFor([] { return false; }, 50ms);
    }

    // Everything is in place before the load begins: the file, the handlers, the event receiver
    // and the script. Set any later, the page could run without its API or the end of the load
    // could go unseen.
    void open(const AppRecord& record, const std::string& page) {
        writeFile(resources() / "app" / "index.html", page);
        WebViewConfiguration configuration;
        configuration.messageHandlerName = "orvo";
        // A plain pointer to the fixture's member, so the view must not outlive the fixture.
        configuration.messageHandler = &calls;
        configuration.schemeHandlers.emplace_back("orvo-app", std::make_shared<PackagedSchemeHandler>(resources() / "app"));
        view = platform->createWebView(configuration);
        view->setEvents(&calls);
        // Injected at document start, so scripts in the page already find orvo and the replaced
        // Notification. The permission the page begins with is "default", which later tests see
        // change.
        view->addUserScript(Polyfill::script(record, "default"), UserScriptInjection::AtDocumentStart);
        window = platform->createWindow(WindowSpec{Size{480, 360}});
        window->setContent(*view);
        window->makeKeyAndOrderFront();
        view->load("orvo-app://app/index.html", 60s);
        // An assertion in a helper leaves the helper, not the test. After a load that never ended,
        // the test carries on and fails at its next step.
        ASSERT_TRUE(waitFor([&] { return calls.finished > 0; }));
    }

    // Runs an async function body in the page and gives its JSON result.
    nlohmann::json run(const std::string& body) {
        const auto result = EndToEnd::callAsync(*view, body, 15s);
        // Covers a timeout, a script that threw and a missing value. The failure is recorded here
        // and null returned, so the log holds the cause and not just a comparison that did not
        // match.
        if (!result || !result->valueJson) {
            ADD_FAILURE() << (result && result->error ? *result->error : "no result");
            return nullptr;
        }
        return Platform::Json::parse(*result->valueJson);
    }

    // Waits until the page has made a call of this method (the calls arrive in order).
    bool waitForCall(const std::string& method, std::size_t count = 1) {
        // Tests for at least this many, counted from the start of the page and not from now:
        // asking for 5 after one has come waits for four more.
        return waitFor([&] { return calls.named(method).size() >= count; });
    }

    RuntimePlatform* platform = nullptr;
    // Declared before the view and so destroyed after it, as the view keeps pointers to it.
    Calls calls;
    std::unique_ptr<WebView> view;
    std::unique_ptr<Window> window;
};

TEST_F(PageScript, DefinesThePageAPI) {
    open(packagedRecord("default"), "<!doctype html><title>api</title><body>");
    const auto api = run(R"JS(
      const defined = Object.getOwnPropertyDescriptor(window, "__orvo");
      return {
        version: orvo.version,
        frozen: [Object.isFrozen(orvo), Object.isFrozen(orvo.capabilities), Object.isFrozen(orvo.tray),
                 Object.isFrozen(__orvo)],
        capabilities: orvo.capabilities,
        entry: [typeof __orvo.dispatch, defined.writable],
        notification: [window.Notification.name, Notification.permission, Notification.maxActions,
                       new Notification("t", {tag: "x"}) instanceof EventTarget],
        badge: [typeof navigator.setAppBadge, typeof navigator.clearAppBadge],
        insets: [orvo.window.titleBarHeight, orvo.window.controlsWidth,
                 getComputedStyle(document.documentElement).getPropertyValue("--orvo-titlebar-height").trim(),
                 getComputedStyle(document.documentElement).getPropertyValue("--orvo-window-controls-width").trim()],
        drag: typeof window.__orvoDrag,
      };)JS");
    // With the ordinary title bar the insets are zero, both as numbers and as CSS lengths, and the
    // drag script is left out altogether. The entry point the runtime calls cannot be replaced by
    // the page, since its property is not writable.
    EXPECT_EQ(api, Platform::Json::parse(R"({
        "version": 1, "frozen": [true, true, true, true], "capabilities": ["notifications", "badge"],
        "entry": ["function", false],
        "notification": ["OrvoNotification", "default", 0, true],
        "badge": ["function", "function"],
        "insets": [0, 0, "0px", "0px"], "drag": "undefined"})"));

    // Evaluating the script again in the same document changes nothing.
    view->evaluateJavaScript(Polyfill::script(packagedRecord("default"), "denied"));
    // The second script carried "denied". Had it taken effect, the permission would no longer be
    // "default".
    EXPECT_EQ(run("return Notification.permission;"), "default");
}

// The handlers are set after the constructor returns and still fire, because the outcome is
// reported later. The 300 ms pause lets both answers arrive before the first notification is
// closed, which fixes the order of the events.
TEST_F(PageScript, NotificationsBadgesAndPermission) {
    open(packagedRecord("default"), "<!doctype html><title>n</title><body>");
    const auto events = run(R"JS(
      const seen = [];
      const first = new Notification("Hi", {body: "there", tag: "t1", data: {n: 1}});
      first.addEventListener("show", () => seen.push("listener show"));
      first.onshow = () => seen.push("onshow");
      const refused = new Notification("refused");
      refused.onerror = () => seen.push("onerror");
      await new Promise((resolve) => setTimeout(resolve, 300));
      first.onclose = () => seen.push("onclose");
      first.close();
      const untagged = new Notification("Later");
      await navigator.setAppBadge();
      await navigator.setAppBadge(7);
      await navigator.clearAppBadge();
      let callback = "";
      const state = await Notification.requestPermission((given) => { callback = given; });
      return {seen, data: first.data, body: first.body, tag: untagged.tag, state, callback,
              permission: Notification.permission};)JS");
    EXPECT_EQ(events["seen"], Platform::Json::parse(R"(["listener show", "onshow", "onerror", "onclose"])"));
    EXPECT_EQ(events["data"], Platform::Json::parse(R"({"n": 1})"));
    // The page began with "default" and Calls answers "granted". The promise, the old-style
    // callback and the permission property all have to show the new state.
    EXPECT_EQ(events["state"], "granted");
    EXPECT_EQ(events["callback"], "granted");
    EXPECT_EQ(events["permission"], "granted");

    const auto shown = calls.named("notify.show");
    ASSERT_EQ(shown.size(), 3u);
    // The whole object is compared, so the notification's data must stay in the page and not be
    // sent along.
    EXPECT_EQ(shown[0].params, Platform::Json::parse(R"({"id": "t1", "title": "Hi", "body": "there"})"));
    // Untagged notifications are numbered per document: "n<time>-<count>".
    EXPECT_EQ(shown[1].params["id"].get<std::string>().substr(0, 1), "n");
    // The refused notification was the first without a tag and used up number 1, so "Later" gets
    // number 2. The tagged one takes no number, as its tag is its id.
    EXPECT_NE(shown[1].params["id"].get<std::string>().find("-1"), std::string::npos);
    EXPECT_NE(shown[2].params["id"].get<std::string>().find("-2"), std::string::npos);
    EXPECT_EQ(calls.named("notify.close").at(0).params, Platform::Json::parse(R"({"id": "t1"})"));
    const auto badges = calls.named("badge.set");
    ASSERT_EQ(badges.size(), 3u);
    // A badge without a number is sent as null, which is not the same as 0: clearing the badge is
    // what sends 0.
    EXPECT_EQ(badges[0].params, Platform::Json::parse(R"({"count": null})"));
    EXPECT_EQ(badges[1].params, Platform::Json::parse(R"({"count": 7})"));
    EXPECT_EQ(badges[2].params, Platform::Json::parse(R"({"count": 0})"));
}

// The page opens with a hidden title bar, and the runtime's events are played by calling
// __orvo.dispatch directly. The pushes to "got" then show which handlers ran and in what order.
TEST_F(PageScript, EventsFromTheRuntime) {
    open(packagedRecord("hidden"), "<!doctype html><title>e</title><body>");
    const auto result = run(R"JS(
      const got = [];
      let changes = 0;
      window.addEventListener("orvowindowchange", () => changes++);
      __orvo.dispatch("window", {titleBarHeight: 28, controlsWidth: 78});
      const sameChanges = changes;
      __orvo.dispatch("window", {titleBarHeight: 46, controlsWidth: 75});
      const css = getComputedStyle(document.documentElement).getPropertyValue("--orvo-titlebar-height").trim();
      __orvo.dispatch("command", {id: "compose", n: 1});
      __orvo.dispatch("command", {id: "other"});
      __orvo.dispatch("command", {id: "compose", n: 2});
      orvo.commands.on("compose", (command) => got.push("compose " + command.n));
      __orvo.dispatch("command", {id: "compose", n: 3});
      await orvo.shortcut.register("Cmd+K", () => got.push("shortcut"));
      try { await orvo.shortcut.register("bad", () => got.push("bad shortcut")); } catch (e) { got.push(e.message); }
      __orvo.dispatch("shortcut", {keys: "Cmd+K"});
      __orvo.dispatch("shortcut", {keys: "bad"});
      orvo.tray.onSelect((id) => got.push("tray " + id));
      __orvo.dispatch("tray", {id: "a"});
      const tagged = new Notification("Hi", {tag: "click-me"});
      tagged.onclick = () => got.push("clicked");
      __orvo.dispatch("notificationclick", {id: "click-me"});
      __orvo.dispatch("unknown", {id: "x"});
      orvo.shortcut.unregister("Cmd+K");
      __orvo.dispatch("shortcut", {keys: "Cmd+K"});
      return {got, sameChanges, changes, css, height: orvo.window.titleBarHeight};)JS");
    // Two compose commands came before there was a handler. They were held and handed over on
    // registration, newest first, while "other" stays undelivered. The rejected shortcut's handler
    // never runs, the unknown event is ignored, and after unregister Cmd+K no longer reaches its
    // handler.
    EXPECT_EQ(result["got"], Platform::Json::parse(R"(["compose 2", "compose 1", "compose 3", "that shortcut is taken",
                                                       "shortcut", "tray a", "clicked"])"));
    // The first window event repeats the 28 and 78 the page already had, so no change is
    // announced. The second brings 46 and 75 and counts as the one change.
    EXPECT_EQ(result["sameChanges"], 0);
    EXPECT_EQ(result["changes"], 1);
    EXPECT_EQ(result["css"], "46px");
    EXPECT_EQ(result["height"], 46);
    EXPECT_EQ(calls.named("shortcut.unregister").size(), 1u);
    EXPECT_EQ(run(R"JS(return await orvo.auth.start("/signin?x=1").then(() => "sent");)JS"), "sent");
    // The path the page gave was made absolute against its own origin before it was sent.
    EXPECT_EQ(calls.named("auth.start").at(0).params["url"], "orvo-app://app/signin?x=1");
}

TEST_F(PageScript, ReportsTheGroundColour) {
    open(packagedRecord("default"), R"(<!doctype html><title>g</title><body style="background: #000000">)");
    // The page's own colour has to be reported before the overrides start, or the order compared
    // at the end would not be fixed.
    ASSERT_TRUE(waitForCall("window.background"));
    run(R"JS(
      orvo.window.setBackgroundColor("rgba(0, 0, 0, 0.5)");  // translucent: no override, nothing new
      orvo.window.setBackgroundColor("red");
      orvo.window.setBackgroundColor("#FF0000");              // an override is always sent
      orvo.window.setBackgroundColor("no colour at all");     // black
      orvo.window.setBackgroundColor(null);                   // back to the page: black again, not sent
      document.body.style.background = "rgba(255, 255, 255, 0.4)";
      await new Promise((resolve) => setTimeout(resolve, 100));
      document.body.style.background = "white";
      await new Promise((resolve) => setTimeout(resolve, 100));
      return true;)JS");
    // The count includes the first report. The script makes ten steps at most look like four more:
    // red twice, black, and white at the end.
    ASSERT_TRUE(waitForCall("window.background", 5));
    std::vector<std::string> colours;
    for (const auto& call : calls.named("window.background")) colours.push_back(call.params["color"]);
    // Colours arrive as lower-case #rrggbb whatever form the page used, so "red" and "#FF0000"
    // give the same text. The two translucent colours and the return to an unchanged black leave
    // no entry.
    EXPECT_EQ(colours, (std::vector<std::string>{"#000000", "#ff0000", "#ff0000", "#000000", "#ffffff"}));
}

// Reading the page's own colour costs it no canvas (a drawing context is heavy).
TEST_F(PageScript, ReadsTheGroundColourWithoutACanvas) {
    // The page wraps getContext in its head, before the body and its colour exist, so a canvas
    // used to read that colour would be counted.
    open(packagedRecord("default"), R"HTML(<!doctype html><title>g</title><script>
      window.contexts = 0;
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (...rest) { window.contexts++; return getContext.apply(this, rest); };
      </script><body style="background: rgb(1, 2, 250)">)HTML");
    ASSERT_TRUE(waitForCall("window.background"));
    // Decimal 1, 2 and 250 become 01, 02 and fa, which also shows that small values keep their
    // leading zero.
    EXPECT_EQ(calls.named("window.background").at(0).params["color"], "#0102fa");
    EXPECT_EQ(run("return window.contexts;"), 0);
}

TEST_F(PageScript, DragRegionsMarkThePageAndAskForWindowMoves) {
    // Has to exist before the page opens, because the page links to it while loading.
    writeFile(resources() / "app" / "regions.css", ".linked { app-region: drag }");
    open(packagedRecord("hidden"), R"(<!doctype html><html><head><title>drag</title>
      <style>/* .plain { app-region: drag } */ .bar { -webkit-app-region: drag; height: 40px }
             .bar .nodrag { APP-REGION : No-Drag } @media screen { .x { color: red } }</style>
      <link rel="stylesheet" href="regions.css"></head><body>
      <div class="bar" id="bar"><span id="label">Title</span><button id="button">B</button>
        <button id="dragbutton" data-app-region=" DRAG ">D</button><span class="nodrag" id="nodrag">N</span>
        <a id="link" href="#">L</a><input id="field"></div>
      <div id="linked" class="linked">L</div>
      <div id="inline" style="color: red;app-region:drag">I</div>
      <div id="custom" style="--app-region: drag"><p id="child">c</p></div>
      <div id="plain" class="plain">P</div></body></html>)");
    // The linked sheet may arrive late, so the script polls for up to 100 times 50 ms, well within
    // the 15 s limit. A press gives true when the page prevented the default action. The awaited
    // "marker" call comes last, so the drag messages before it have arrived by the time the script
    // returns.
    const auto result = run(R"JS(
      const region = window.__orvoDrag.region;
      const byId = (id) => document.getElementById(id);
      for (let i = 0; i < 100 && region(byId("linked")) !== "drag"; i++)
        await new Promise((resolve) => setTimeout(resolve, 50));
      // A style element added later is read too.
      const added = document.createElement("style");
      added.textContent = ".late { app-region: drag }";
      document.head.appendChild(added);
      const late = document.createElement("div");
      late.className = "late";
      document.body.appendChild(late);
      await new Promise((resolve) => setTimeout(resolve, 50));
      const regions = {};
      for (const id of ["bar", "label", "button", "dragbutton", "nodrag", "linked", "inline", "custom", "child", "plain"])
        regions[id] = region(byId(id));
      regions.late = region(late);
      const press = (id, options) => !byId(id).dispatchEvent(new MouseEvent("mousedown",
          Object.assign({bubbles: true, cancelable: true, button: 0, detail: 1}, options)));
      const prevented = {
        label: press("label"), double: press("label", {detail: 2}), control: press("label", {ctrlKey: true}),
        right: press("label", {button: 2}), button: press("button"), dragbutton: press("dragbutton"),
        nodrag: press("nodrag"), link: press("link"), field: press("field"), plain: press("plain"),
        child: press("child"),
      };
      await window.webkit.messageHandlers.orvo.postMessage({method: "marker", params: {}});
      return {regions, prevented};)JS");
    // Matching ignores case and surrounding spaces, and a rule inside a CSS comment does not
    // count, so "plain" has no region. Elements without a mark of their own take the one around
    // them: the label and the button from the bar, the child from its parent.
    EXPECT_EQ(result["regions"], Platform::Json::parse(R"({"bar": "drag", "label": "drag", "button": "drag",
        "dragbutton": "drag", "nodrag": "no-drag", "linked": "drag", "inline": "drag", "custom": "drag",
        "child": "drag", "plain": null, "late": "drag"})"));
    // A region alone does not make a press a drag. The button, link and field lie in the bar but
    // keep their clicks; a button marked as draggable itself gives them up. Presses with Ctrl or
    // the right button are left to the page.
    EXPECT_EQ(result["prevented"], Platform::Json::parse(R"({"label": true, "double": true, "control": false,
        "right": false, "button": false, "dragbutton": true, "nodrag": false, "link": false, "field": false,
        "plain": false, "child": true})"));
    std::vector<std::string> methods;
    // The rfind at position 0 is a test for the prefix. Background reports are dropped because the
    // page sends them for its own colour, at no fixed point among the presses.
    for (const auto& call : calls.calls)
        if (call.method.rfind("window.", 0) == 0 && call.method != "window.background") methods.push_back(call.method);
    // One message for each prevented press, in the order they were made: label, double press on
    // the label, dragbutton, child.
    EXPECT_EQ(methods, (std::vector<std::string>{"window.drag", "window.titleBarDoubleClick", "window.drag",
                                                 "window.drag"}));
}

TEST_F(PageScript, NoDragRegionsWithoutAHiddenTitleBar) {
    open(packagedRecord("default"), R"(<!doctype html><title>d</title><body><div id="bar" style="app-region: drag">)");
    EXPECT_EQ(run(R"JS(
      document.getElementById("bar").dispatchEvent(new MouseEvent("mousedown", {bubbles: true, button: 0}));
      await window.webkit.messageHandlers.orvo.postMessage({method: "marker", params: {}});
      return typeof window.__orvoDrag;)JS"),
              "undefined");
    // The page awaited the marker after its press, so a drag message would already be in the list.
    EXPECT_FALSE(calls.has("window.drag"));
    // The drag-region script evaluated on its own (as a refresh does) works in the page.
    view->evaluateJavaScript(DragRegions::script());
    EXPECT_EQ(run(R"JS(return window.__orvoDrag.region(document.getElementById("bar"));)JS"), "drag");
}

// ------------------------------------------------------------------ the whole runtime

class Runtime : public EndToEnd::RuntimeTest {
protected:
    Runtime() : RuntimeTest(desktop, dataFolder()) {}

    // Hides the base version in order to write the record beside the app first, so that the file
    // and the record the runtime is started with agree.
    void start(const AppRecord& record) {
        writeFile(resources() / "app.json", record.toJSON());
        RuntimeTest::start(record);
    }

    // Unlike the page script's helper this one stays silent on failure and gives null, because a
    // test polls it while a page is still loading and no answer is normal then.
    nlohmann::json run(WebView& view, const std::string& body) {
        const auto result = EndToEnd::callAsync(view, body, 15s);
        if (!result || !result->valueJson) return nullptr;
        return Platform::Json::parse(*result->valueJson);
    }
};

// The popup's page is served over http and so has another origin than the app. It puts the outcome
// of its attempts into its title, as the test can read that from outside, and it gives up after
// one second if nothing answers.
TEST_F(Runtime, APopupOpensAndCannotReachTheBridge) {
    // The popup's page (another origin) tries every way to the app's bridge it has.
    PageServer server(R"(<!doctype html><title>popup</title><body><script>
      const tries = [];
      try { tries.push(typeof opener.webkit); } catch (e) { tries.push(e.name); }
      document.dispatchEvent(new CustomEvent("orvobridge:request:orvo",
          {detail: "1:" + JSON.stringify({method: "badge.set", params: {count: 42}})}));
      const handlers = window.webkit && window.webkit.messageHandlers;
      const posted = handlers && handlers.orvo
          ? handlers.orvo.postMessage({method: "badge.set", params: {count: 43}}).then(() => "answered", () => "refused")
          : Promise.resolve("no handler");
      const waited = new Promise((resolve) => setTimeout(() => resolve("no answer"), 1000));
      Promise.race([posted, waited]).then((outcome) => { document.title = "tried " + tries.concat(outcome).join(","); });
    </script>)");
    writeFile(resources() / "app" / "index.html",
              R"(<!doctype html><title>main</title><body style="margin:0">
      <button id="open" style="position:fixed;inset:0;width:100%;height:100%">Open</button><script>
      document.getElementById("open").addEventListener("click", () => {
        window.open(")" + server.url("/popup") + R"(", "signin", "width=520,height=600");
      });
    </script>)");
    start(packagedRecord("default"));
    ASSERT_TRUE(waitFor([&] { return delegate->webView()->title() == "main"; }));
    // The main page reaches the bridge.
    EXPECT_EQ(run(*delegate->webView(), R"JS(
      return await window.webkit.messageHandlers.orvo.postMessage({method: "badge.set", params: {count: 3}})
        .then(() => "answered", (e) => "refused " + e.message);)JS"),
              "answered");

    // A real click: a page opens windows only on the user's gesture.
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing";
    // The button fills the whole page, so any point inside the window hits it.
    ASSERT_EQ(std::system("xdotool mousemove 200 200 click 1"), 0);
    ASSERT_TRUE(waitFor([&] { return !delegate->popups().empty(); }));
    auto popup = delegate->popups().front();
    ASSERT_TRUE(popup->webView());
    // The title changes from "popup" only when the attempts are over, which can take the full
    // second.
    ASSERT_TRUE(waitFor([&] { return popup->webView()->title().value_or("").rfind("tried ", 0) == 0; }))
        << popup->webView()->title().value_or("");
    EXPECT_EQ(popup->webView()->url(), server.url("/popup"));
    // The size the page asked for (it arrives only when the new view is ready to show).
    // The size the page asked for (it arrives only when the new view is ready to show); the
    // desktop counts its decorations in.
    EXPECT_EQ(run(*popup->webView(), "return [outerWidth, outerHeight];"), Platform::Json::parse("[520, 600]"));
    const auto title = popup->webView()->title().value_or("");
    // Reading the opener across origins has to throw, so the first entry is the name of that
    // error. The second may be "no handler", "refused" or "no answer"; "answered" is the one word
    // that must not appear.
    EXPECT_EQ(title.rfind("tried SecurityError,", 0), 0u) << title;
    EXPECT_EQ(title.find("answered"), std::string::npos) << title;
    // Nothing of the popup's arrived at the bridge: only the main page's one message.
    const std::string journal = [] {
        std::ifstream in(journalFile());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // Journal lines name the sending page, so the popup's address would show up here. The check
    // after it finds the main page's message, which proves that the journal does record them.
    EXPECT_EQ(journal.find("bridge.message " + server.url("/popup")), std::string::npos);
    EXPECT_NE(journal.find("bridge.message orvo-app://app/index.html badge.set"), std::string::npos);

    // The page closes its own window: the popup goes.
    popup->webView()->evaluateJavaScript("window.close()");
    ASSERT_TRUE(waitFor([&] { return delegate->popups().empty(); }));
}

TEST_F(Runtime, HiddenTitleBarWithTheWindowsOwnButtons) {
    writeFile(resources() / "app" / "index.html",
              R"(<!doctype html><title>main</title><body style="margin:0">
      <div id="bar" style="app-region: drag; position: fixed; inset: 0"></div><script>
      document.getElementById("bar").addEventListener("mousedown", () => {
        window.webkit.messageHandlers.orvo.postMessage({method: "window.drag", params: {}})
          .then((started) => { document.title = "drag " + started; });
      });
    </script>)");
    auto record = packagedRecord("hidden");
    // Black is dark enough to settle the window's appearance, which is checked further down.
    record.themeColor = "#000000";
    start(record);
    ASSERT_TRUE(waitFor([&] { return delegate->webView()->title() == "main"; }));

    // The buttons sit where the record's default puts them, and the page knows it.
    Window& window = *delegate->window();
    // The content reaches under the title bar: the window's last word on it in the journal.
    auto fullSizeContent = [] {
        // The journal covers the whole process and also holds lines from earlier windows, so the
        // search runs from the end. The searched text is 23 characters long with its space, which
        // makes at + 23 the place of the flag. With no such line the answer is false.
        std::ifstream in(journalFile());
        const std::string journal(std::istreambuf_iterator<char>(in), {});
        const auto at = journal.rfind("window.fullSizeContent ");
        return at != std::string::npos && journal.compare(at + 23, 1, "1") == 0;
    };
    EXPECT_TRUE(fullSizeContent());
    // Close and Zoom share a height of 16 at an offset of 15, and 15 + 16 + 15 is the 46 of the
    // title bar inset. Zoom ends at 51 + 14 = 65, inside the 75 kept free for the controls.
    EXPECT_EQ(window.buttonFrame(WindowButton::Close), (Rect{{11, 15}, {14, 16}}));
    EXPECT_EQ(window.buttonFrame(WindowButton::Zoom), (Rect{{51, 15}, {14, 16}}));
    EXPECT_EQ(delegate->insets(), OrvoCore::WindowInsets(46, 75));
    // The page has to be told the same two numbers the delegate holds, or its own layout would run
    // under the buttons.
    EXPECT_EQ(run(*delegate->webView(), R"JS(
      return [orvo.window.titleBarHeight, orvo.window.controlsWidth,
              getComputedStyle(document.documentElement).getPropertyValue("--orvo-window-controls-width").trim()];)JS"),
              Platform::Json::parse(R"([46, 75, "75px"])"));
    // A dark theme colour gives the window the dark appearance.
    EXPECT_EQ(window.appearanceSetting(), Appearance::Dark);

    // A press in the page's drag region that is still down starts a window move.
    if (std::system("command -v xdotool >/dev/null 2>&1") == 0) {
        // The button is pressed and not let go, because a move can start only from a press that is
        // still down.
        ASSERT_EQ(std::system("xdotool mousemove 200 200 mousedown 1"), 0);
        // The outcome is kept and asserted after the release. Stopping here on failure would leave
        // the mouse button held for the tests that follow.
        const bool dragged = waitFor([&] { return delegate->webView()->title().value_or("").rfind("drag ", 0) == 0; });
        EXPECT_EQ(std::system("xdotool mouseup 1"), 0);
        ASSERT_TRUE(dragged);
        // The wait accepts any answer that begins with "drag ", so whether the move really started
        // is decided here.
        EXPECT_EQ(delegate->webView()->title(), "drag true");
    }

    // A page outside the scope gets the ordinary title bar and no insets.
    delegate->webView()->load("about:blank", 60s);
    // The address and the title bar need not change in the same moment, so the wait asks for both
    // before the insets are read.
    ASSERT_TRUE(waitFor([&] { return delegate->webView()->url() == "about:blank" && !fullSizeContent(); }));
    EXPECT_EQ(delegate->insets(), OrvoCore::WindowInsets(0, 0));
}

TEST_F(Runtime, AFailedLoadShowsTheFailurePage) {
    // The markup in the name is there to show that the failure page puts it in as text.
    auto record = packagedRecord("default", "Mail <b>&</b> Co");
    record.kind = AppKind::remote;
    // Nothing listens on this port, so the load fails at once without needing a network.
    const std::string origin = "http://127.0.0.1:" + std::to_string(closedPort());
    // The single quotes matter: the button's script holds this address inside a quoted string,
    // which they would end early if left as they are.
    record.startURL = origin + "/inbox?a='1'";
    record.scope = origin + "/";
    start(record);
    // The failure page replaces the failed load at no known moment, so the page is asked again and
    // again. A null from a page in transition simply does not equal "shown".
    ASSERT_TRUE(waitFor([&] {
        const auto title = run(*delegate->webView(), "return document.querySelector('h1') ? 'shown' : '';");
        return title == "shown";
    }));
    const auto page = run(*delegate->webView(), R"JS(
      const button = document.querySelector("button");
      return {heading: document.querySelector("h1").textContent, bold: document.querySelectorAll("b").length,
              button: button.textContent, onclick: button.getAttribute("onclick"), address: location.href};)JS");
    EXPECT_EQ(page["heading"], "Mail <b>&</b> Co can't load");
    // Had the name been read as HTML, there would be a bold element here and the heading would
    // have lost its tags.
    EXPECT_EQ(page["bold"], 0);
    EXPECT_EQ(page["button"], "Try Again");
    // The start address, not the one that failed, as a script string.
    EXPECT_EQ(page["onclick"], "location.href='" + origin + "/inbox?a=\\'1\\''");

    // "Try Again" starts over at the start address (which fails again here).
    auto attempts = [&] {
        std::ifstream in(journalFile());
        const std::string journal(std::istreambuf_iterator<char>(in), {});
        // The journal holds the address as the engine writes it, with %27 for each quote, so
        // searching for the record's own text would find nothing.
        const std::string started = "webview.failed other provisional " + origin + "/inbox?a=%271%27";
        std::size_t count = 0;
        // Each search begins one character after the last hit, so the loop moves on and ends when
        // no further line is found.
        for (auto at = journal.find(started); at != std::string::npos; at = journal.find(started, at + 1)) ++count;
        return count;
    };
    // The count is taken before the click, because the journal only grows and the first failure is
    // already in it. A second failure at the start address is the proof that the button loaded it
    // again.
    const auto before = attempts();
    EXPECT_GE(before, 1u);
    delegate->webView()->evaluateJavaScript("document.querySelector('button').click()");
    EXPECT_TRUE(waitFor([&] { return attempts() > before; }));
}

}  // namespace
