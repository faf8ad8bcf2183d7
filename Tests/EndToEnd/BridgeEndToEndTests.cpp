// The page bridge with the whole runtime in a real window on a virtual display: a page
// reaches every method and gets its exact answer, and the example app's page sets the Dock
// badge that the registry then holds. Run under Xvfb (with-display.sh).
#include "EndToEndSupport.hpp"
#include "OrvoCore/Hotkey.hpp"
#include "OrvoCore/Registry.hpp"
#include "OrvoDesktop/Gtk/GtkPlatform.hpp"
#include "OrvoRuntime/Runtime.hpp"
#include "Platform/Files.hpp"
#include "Platform/Json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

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

// The folder is made on the first call and kept for the process. The platform is built on it and
// the tests write their pages and read the registry beneath it, so a second folder would leave the
// two looking at different files.
fs::path dataFolder() {
    static const fs::path folder = Platform::Files::makeTemporaryFolder("orvo-bridge-e2e");
    return folder;
}

fs::path resources() { return EndToEnd::bundleResources(dataFolder()); }

// The one platform of this process (the toolkit starts once per process).
RuntimePlatform* desktop() {
    // Ownership is released on purpose: the platform lives until the process ends, past every
    // fixture. A null result is kept as well, so a failed start is not tried again for the next
    // test.
    static RuntimePlatform* platform = Gtk::makePlatform(EndToEnd::desktopOptions(dataFolder())).release();
    return platform;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return Linux::runLoopUntil(done, limit);
}

AppRecord packagedRecord(std::vector<Capability> grants) {
    return EndToEnd::packagedRecord("Mail", grants, WindowConfig(480, 360, "default"));
}

class BridgeEndToEnd : public EndToEnd::RuntimeTest {
protected:
    // The function is handed over rather than its result, so the base class decides when the
    // toolkit starts.
    BridgeEndToEnd() : RuntimeTest(desktop, dataFolder()) {}

    void SetUp() override {
        RuntimeTest::SetUp();
        // The tests share one data folder. Without this, the badge an earlier test left behind
        // would fail the check that a refused call writes no state, and would end the example
        // page's wait before that page had done anything.
        if (platform) fs::remove_all(registry);
    }
    void TearDown() override {
        // The hotkey center is shared by the whole process, so a page's shortcut would outlast its
        // test if the page stopped between register and unregister.
        OrvoCore::HotkeyCenter::shared().unregisterAll("js:");
        RuntimeTest::TearDown();
    }

    // Runs the body of an async function in the page; its result as JSON.
    json run(const std::string& body) {
        return EndToEnd::valueOrError(EndToEnd::callAsync(*delegate->webView(), body, 20s));
    }

    // The badge state the registry holds for the app.
    std::optional<std::string> badgeState() const {
        // The result is empty while there is no state file. One test waits for that to change and
        // another requires it to stay so.
        return Platform::Files::read(registry / (std::string(appId) + ".state.json"));
    }
};

// The page awaits its calls one after the other inside the object literal, so their order is
// fixed: the notification is shown before it is closed, and the shortcut is registered before it
// is given back.
TEST_F(BridgeEndToEnd, APageReachesEveryMethod) {
    fs::create_directories(resources() / "app");
    // The stream is a temporary that closes at the end of the statement, so the page is complete
    // on disk before the runtime starts and loads it.
    std::ofstream(resources() / "app" / "index.html") << "<!doctype html><title>ready</title><body>Mail</body>";
    start(packagedRecord({Capability::notifications, Capability::badge, Capability::commands, Capability::tray,
                          Capability::shortcut}));
    ASSERT_TRUE(waitFor([&] { return delegate->webView()->title() == "ready"; }));

    // Through the transport the platform gives the top frame; answers as {value} or {error}.
    const json answers = run(R"JS(
      const post = (method, params) => window.webkit.messageHandlers.orvo.postMessage({method, params})
        .then((value) => ({value}), (error) => ({error: error.message}));
      return {
        request: await post("notify.request", {}),
        show: await post("notify.show", {title: "Hi", id: "n1"}),
        close: await post("notify.close", {id: "n1"}),
        badge: await post("badge.set", {count: 4}),
        tray: await post("tray.set", {title: "Sync", progress: 0.5, menu: [{title: "Mute", id: "mute"}]}),
        shiftOnly: await post("shortcut.register", {keys: "Shift+K"}),
        register: await post("shortcut.register", {keys: "Ctrl+Option+Shift+F12"}),
        unregister: await post("shortcut.unregister", {keys: "Ctrl+Option+Shift+F12"}),
        drag: await post("window.drag", {}),
        doubleClick: await post("window.titleBarDoubleClick", {}),
        background: await post("window.background", {color: "#123456"}),
        badColour: await post("window.background", {color: "rgb(1, 2, 3)"}),
        signIn: await post("auth.start", {url: "https://login.example.net/"}),
        unknown: await post("window.close", {}),
        noMethod: await window.webkit.messageHandlers.orvo.postMessage({params: {}})
          .then((value) => ({value}), (error) => ({error: error.message})),
      };)JS");

    // A failed or timed-out script gives no object, and looking up keys in it below would be
    // invalid, so the test has to stop here.
    ASSERT_TRUE(answers.is_object()) << answers.dump();
    // The permission is what this desktop says; posting may fail where it has no service.
    EXPECT_TRUE(answers["request"] == json({{"value", "granted"}}) || answers["request"] == json({{"value", "denied"}}) ||
                answers["request"] == json({{"value", "default"}}))
        << answers["request"];
    // One member means the call was settled as either {value} or {error}; both outcomes pass.
    EXPECT_EQ(answers["show"].size(), 1u) << answers["show"];
    EXPECT_EQ(answers["close"], json({{"value", true}}));
    EXPECT_EQ(answers["badge"], json({{"value", true}}));
    EXPECT_EQ(answers["tray"], json({{"value", true}}));
    // Shift+K does name a key, but Shift alone does not count as a modifier for a global shortcut.
    EXPECT_EQ(answers["shiftOnly"], json({{"error", "a shortcut needs Cmd, Ctrl or Option plus a key"}}));
    // The display grants the combination; once the page gives it back it is free again.
    EXPECT_EQ(answers["register"], json({{"value", true}}));
    EXPECT_EQ(answers["unregister"], json({{"value", true}}));
    // Asks the hotkey center itself, since the true answer to unregister does not show that the
    // name is gone.
    EXPECT_TRUE(OrvoCore::HotkeyCenter::shared().names().empty());
    // No mouse button is held while the script posts this, so no move starts. That is an ordinary
    // false, not an error.
    EXPECT_EQ(answers["drag"], json({{"value", false}}));
    EXPECT_EQ(answers["doubleClick"], json({{"value", true}}));
    EXPECT_EQ(answers["background"], json({{"value", true}}));
    EXPECT_EQ(answers["badColour"], json({{"error", "window.background needs a #rrggbb colour"}}));
    EXPECT_EQ(answers["signIn"],
              json({{"error", "auth.start needs an address inside this app's scope, or on the page's own origin"}}));
    // The name has the window prefix but no method behind it. A message without any method name,
    // checked next, is turned away with a different error.
    EXPECT_EQ(answers["unknown"], json({{"error", "unknown method"}}));
    EXPECT_EQ(answers["noMethod"], json({{"error", "not allowed from this page"}}));

    // The comparison is on the exact text, so an extra member or a space in the state file would
    // fail it.
    EXPECT_EQ(badgeState(), std::string(R"({"badge":4})"));
    EXPECT_TRUE(delegate->menuBarItem().shown());
    // The three byte pairs of #123456 become fractions of 255, with alpha 1. The refused rgb()
    // colour came later and must not have replaced it.
    EXPECT_EQ(delegate->chrome().pageGround(), (Color{0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 1}));
}

// The index picks the kind of call, 200 of each: 0 sets a badge, 1 a background, 2 names an
// unknown method, and 3 starts again with a badge. An error is returned as its bare message here,
// not wrapped in an object.
TEST_F(BridgeEndToEnd, CallsInFlightTogetherEachGetTheirOwnAnswer) {
    fs::create_directories(resources() / "app");
    std::ofstream(resources() / "app" / "index.html") << "<!doctype html><title>ready</title><body>Mail</body>";
    start(packagedRecord({Capability::badge}));
    ASSERT_TRUE(waitFor([&] { return delegate->webView()->title() == "ready"; }));
    // Three kinds of answer, interleaved, all posted before the first comes back.
    const json answers = run(R"JS(
      const post = (method, params) => window.webkit.messageHandlers.orvo.postMessage({method, params})
        .then((value) => value, (error) => error.message);
      const calls = [];
      for (let i = 0; i < 600; i++)
        calls.push(i % 3 === 0 ? post("badge.set", {count: i}) :
                   i % 3 === 1 ? post("window.background", {color: "#" + String(i).padStart(6, "0")}) :
                                 post("bench.nothing" + i, {}));
      return await Promise.all(calls);)JS");
    ASSERT_TRUE(answers.is_array()) << answers.dump();
    ASSERT_EQ(answers.size(), 600u);
    // Promise.all keeps the order of the calls whatever order the replies came in, so answer i
    // belongs to call i. A reply given to a neighbour would put true where the error text belongs,
    // or the reverse.
    for (std::size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], i % 3 == 2 ? json("unknown method") : json(true)) << i;
    EXPECT_EQ(delegate->chrome().pageGround(), (Color{0, 0x05 / 255.0, 0x98 / 255.0, 1}));  // #000598, the last colour
    // 597 is the last index below 600 that divides by 3. The wait gives the final badge time to
    // reach the file.
    EXPECT_TRUE(waitFor([&] { return badgeState() == std::string(R"({"badge":597})"); }));
}

TEST_F(BridgeEndToEnd, WithoutTheCapabilitiesThePageIsTurnedAway) {
    fs::create_directories(resources() / "app");
    std::ofstream(resources() / "app" / "index.html") << "<!doctype html><title>ready</title><body>Mail</body>";
    start(packagedRecord({}));
    ASSERT_TRUE(waitFor([&] { return delegate->webView()->title() == "ready"; }));
    const json answers = run(R"JS(
      const post = (method, params) => window.webkit.messageHandlers.orvo.postMessage({method, params})
        .then((value) => ({value}), (error) => ({error: error.message}));
      return [await post("notify.request", {}), await post("notify.show", {title: "Hi"}),
              await post("badge.set", {count: 4}), await post("tray.set", {}),
              await post("shortcut.register", {keys: "Cmd+K"})];)JS");
    // Asking for permission is answered with the value "denied", as a page expects, while the
    // other four calls are rejected. Cmd+K is a valid combination, so its refusal comes from the
    // missing grant.
    EXPECT_EQ(answers, json::parse(R"([{"value": "denied"},
        {"error": "notifications are turned off for this app"}, {"error": "the Dock badge is turned off for this app"},
        {"error": "the menu bar item is turned off for this app"},
        {"error": "global shortcuts are turned off for this app"}])"));
    EXPECT_FALSE(badgeState());
}

TEST_F(BridgeEndToEnd, TheExamplePageSetsTheBadgeTheRegistryHolds) {
    // The example app as it is shipped, served as the packaged app.
    const fs::path example = fs::path(ORVO_SOURCE_DIR) / "Examples" / "hello";
    fs::create_directories(resources() / "app");
    // copy_file throws when the target exists or the entry is a folder, so the example has to stay
    // flat and the app folder must not already hold a file of the same name.
    for (const auto& entry : fs::directory_iterator(example))
        fs::copy_file(entry.path(), resources() / "app" / entry.path().filename());
    start(packagedRecord({Capability::notifications, Capability::badge}));
    // The test posts nothing itself. A state file can appear only because the example's own script
    // set the badge.
    ASSERT_TRUE(waitFor([&] { return badgeState().has_value(); })) << "the example page set no badge";
    EXPECT_EQ(badgeState(), std::string(R"({"badge":1})"));
}

}  // namespace
