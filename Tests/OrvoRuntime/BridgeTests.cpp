// The page bridge: who may post, the method table against the capabilities, and the
// shortcut, window and sign-in methods.
#include "BridgeFixture.hpp"

namespace RuntimeTest {
namespace {

using nlohmann::json;

// One text answers a wrong sender, a wrong page address and an unreadable body alike. It differs
// from "unknown method" and from the capability errors, so a match also shows that the message was
// stopped before the method table was consulted.
const std::string refused = "not allowed from this page";

// Every method with parameters it accepts, and one name the table does not know.
const std::vector<std::pair<std::string, json>> everyMethod = {
    {"notify.request", json::object()},
    {"notify.show", {{"title", "Hi"}}},
    {"notify.close", {{"id", "n1"}}},
    {"badge.set", {{"count", 2}}},
    {"tray.set", {{"title", "Sync"}}},
    {"shortcut.register", {{"keys", "Cmd+K"}}},
    {"shortcut.unregister", {{"keys", "Cmd+K"}}},
    {"window.drag", json::object()},
    {"window.titleBarDoubleClick", json::object()},
    {"window.background", {{"color", "#fff"}}},
    {"auth.start", {{"url", "https://mail.example.com/login"}}},
    {"window.close", json::object()},
};

// Joins the fixture with one check that a run of refused messages left no trace. The platform's
// lists and journal accumulate, so a single check after a loop covers every call in it, provided
// no accepted call came first.
class BridgeAcceptance : public BridgeFixture {
protected:
    // Nothing a method does happened.
    void expectNoEffect() {
        // Between them the checks cover notifications, the badge, the tray item, shortcuts,
        // sign-in and the window background. State is read from the platform and the delegate
        // rather than from replies, so a method that acted and then answered with an error would
        // still be caught.
        EXPECT_TRUE(platform->notifications().added.empty());
        EXPECT_TRUE(platform->notifications().removed.empty());
        EXPECT_FALSE(journal().contains("app.setDockBadge*"));
        EXPECT_FALSE(journal().contains("statusBar.createItem"));
        EXPECT_EQ(platform->hotkeys().registeredCount(), 0u);
        EXPECT_TRUE(platform->workspaceState().opened.empty());
        EXPECT_FALSE(delegate->signIn().current());
        EXPECT_FALSE(delegate->chrome().pageGround());
        // Storing a badge posts a notice to the host, so an empty list also shows that no count
        // reached the registry by that path.
        EXPECT_TRUE(platform->distributed().posted.empty());
    }
};

// Every capability is granted and the frame address is inside the scope, so the sender is all that
// can cause the refusal. The list includes window.close, which the method table does not know: it
// gets the same refusal here instead of "unknown method", so the sender is judged before the name.
TEST_F(BridgeAcceptance, InnerFramesAndPopupsAreRefusedForEveryMethod) {
    startAt(fullRecord());
    for (const auto& [method, params] : everyMethod) {
        EXPECT_EQ(call(method, params, Sender::innerFrame), error(refused)) << method;
        EXPECT_EQ(call(method, params, Sender::popup), error(refused)) << method;
    }
    expectNoEffect();
}

TEST_F(BridgeAcceptance, OutsideTheScopeOnlyAnHttpsPageMayStartASignIn) {
    startAt(fullRecord());
    for (const auto& [method, params] : everyMethod) {
        // The auth.start row asks for an address inside the scope and is still refused from http,
        // so the page's own scheme decides before the requested address is looked at.
        EXPECT_EQ(call(method, params, Sender::page, "http://login.example.net/start"), error(refused)) << method;
        // auth.start is left out because an https page outside the scope may call it. Accepting it
        // here would open an address and break the check after the loop.
        if (method != "auth.start") {
            EXPECT_EQ(call(method, params, Sender::page, "https://login.example.net/start"), error(refused)) << method;
        }
    }
    // This has to stay ahead of the sign-ins below: they succeed, and leave an opened address and
    // a current sign-in behind.
    expectNoEffect();

    // From an https page outside the scope, the address must be on that page's origin
    // (or inside the scope).
    const std::string outside = "https://login.example.net/start";
    const std::string returnURL = std::string("orvo-") + appId + "://open";
    // Three addresses from the same outside page: its own origin is accepted, the app's scope is
    // accepted, and a third host fails. That last error is about the address, not the general
    // refusal, because the page itself was entitled to ask.
    EXPECT_EQ(call("auth.start", {{"url", "https://login.example.net/next"}}, Sender::page, outside), value(returnURL));
    EXPECT_EQ(call("auth.start", {{"url", "https://mail.example.com/login"}}, Sender::page, outside), value(returnURL));
    EXPECT_EQ(call("auth.start", {{"url", "https://other.example.org/"}}, Sender::page, outside),
              error("auth.start needs an address inside this app's scope, or on the page's own origin"));
    // The scheme of the page is compared in lower case.
    EXPECT_EQ(call("auth.start", {{"url", "https://login.example.net/next"}}, Sender::page,
                   "HTTPS://login.example.net/start"),
              value(returnURL));
}

// Each body must still get exactly one answer, since error() expects a count of 1: a page that
// posts nonsense has its promise rejected rather than left waiting.
TEST_F(BridgeAcceptance, BodiesWithoutATextMethodAreRefused) {
    startAt(fullRecord());
    // 600 opening and 600 closing brackets are well-formed JSON, so syntax is not the reason for
    // the refusal. As the params of badge.set they would otherwise read as empty, as any array
    // does, and show the bullet; the nesting depth is what stops the message.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    // The method must be a text member of an object. A bare "badge.set" and a one-element array
    // holding it both name a real method, yet neither counts.
    for (const std::string& body : std::vector<std::string>{"[1, 2]", "\"badge.set\"", "42", "null", "not json", "", "{}", R"({"method": 5})",
                                   R"({"method": null})", R"({"method": ["badge.set"]})", R"({"params": {}})",
                                   R"({"method": "badge.set", "params": )" + deep + "}", deep})
        EXPECT_EQ(post(body), error(refused)) << body;
    expectNoEffect();
}

TEST_F(BridgeAcceptance, ParamsThatAreNoObjectReadAsEmpty) {
    startAt(fullRecord());
    // The array holds "title" and "Hi", but they are not paired up into a member: the call
    // succeeds as if no title had been given, and the notification falls back to "Mail".
    EXPECT_EQ(post(R"({"method": "notify.show", "params": ["title", "Hi"]})"), value(true));
    ASSERT_EQ(platform->notifications().added.size(), 1u);
    EXPECT_EQ(platform->notifications().added[0].title, "Mail");
    // No count: the bullet.
    EXPECT_EQ(post(R"({"method": "badge.set", "params": "count"})"), value(true));
    EXPECT_EQ(platform->app().dockBadge, "\u2022");
    // Leaving params out altogether is accepted too, the same as params of the wrong type.
    EXPECT_EQ(post(R"({"method": "badge.set"})"), value(true));
}

// An absent frame address and an empty one are treated alike: both fall back to the address the
// view has loaded. notify.close suits the test because it answers true even for an id that was
// never shown, so the reply depends on the address alone.
TEST_F(BridgeAcceptance, WithoutAFrameAddressTheViewsAddressCounts) {
    startAt(fullRecord());
    EXPECT_EQ(call("notify.close", {{"id", "a"}}, Sender::page, std::nullopt), value(true));
    EXPECT_EQ(call("notify.close", {{"id", "a"}}, Sender::page, std::string()), value(true));
    // Moving the view changes the outcome of the very same call, so the fallback follows the
    // current address and not the one the app started with.
    view().completeLoad("https://elsewhere.example.com/");
    EXPECT_EQ(call("notify.close", {{"id", "a"}}, Sender::page, std::nullopt), error(refused));
}

TEST_F(BridgeAcceptance, WithNoAddressAtAllTheMessageIsRefused) {
    // startWith is used without completeLoad, unlike startAt, so neither the frame nor the view
    // can supply an address. Unknown counts as outside the scope, even with every capability
    // granted.
    startWith(fullRecord());  // nothing loaded: the view has no address
    EXPECT_EQ(call("notify.close", {{"id", "a"}}, Sender::page, std::nullopt), error(refused));
}

// method x capability -> reply, for a page inside the scope.
TEST_F(BridgeAcceptance, MethodsAgainstCapabilities) {
    // One call with its two expected replies: with the full grants, and with the grants cleared.
    struct Row {
        std::string method;
        json params;
        Answer granted;
        Answer withheld;
    };
    const std::string returnURL = std::string("orvo-") + appId + "://open";
    // Withheld notifications make notify.request answer the value "denied", not an error. Closing
    // a notification and unregistering a shortcut need no grant, so a page can give things back
    // after losing a capability. Names match exactly: a capital N or a trailing space makes a
    // method unknown. The Cmd+K rows run in order, so the shortcut is registered and then released
    // within one pass.
    const std::vector<Row> rows = {
        {"notify.request", json::object(), value("granted"), value("denied")},
        {"notify.show", {{"title", "Hi"}}, value(true), error("notifications are turned off for this app")},
        {"notify.close", {{"id", "n1"}}, value(true), value(true)},
        {"badge.set", {{"count", 2}}, value(true), error("the Dock badge is turned off for this app")},
        {"tray.set", {{"title", "Sync"}}, value(true), error("the menu bar item is turned off for this app")},
        {"shortcut.register", {{"keys", "Cmd+K"}}, value(true), error("global shortcuts are turned off for this app")},
        // The capability comes before the parameters.
        {"shortcut.register", {{"keys", "K"}}, error("a shortcut needs Cmd, Ctrl or Option plus a key"),
         error("global shortcuts are turned off for this app")},
        {"shortcut.unregister", {{"keys", "Cmd+K"}}, value(true), value(true)},
        {"window.drag", json::object(), value(false), value(false)},
        {"window.titleBarDoubleClick", json::object(), value(true), value(true)},
        {"window.background", {{"color", "#fff"}}, value(true), value(true)},
        {"auth.start", {{"url", "https://mail.example.com/login"}}, value(returnURL), value(returnURL)},
        {"window.close", json::object(), error("unknown method"), error("unknown method")},
        {"Notify.show", {{"title", "Hi"}}, error("unknown method"), error("unknown method")},
        {"notify.show ", {{"title", "Hi"}}, error("unknown method"), error("unknown method")},
    };
    // Each pass builds a whole new app, so nothing granted or registered in the first can colour
    // the replies of the second.
    for (const bool granted : {true, false}) {
        SCOPED_TRACE(granted ? "granted" : "withheld");
        startAt(granted ? fullRecord() : recordWithout());
        for (const auto& row : rows)
            EXPECT_EQ(call(row.method, row.params), granted ? row.granted : row.withheld) << row.method;
        // The hot-key center belongs to the process and would carry page shortcuts into the next
        // pass, so it is emptied while the platform still exists. The delegate and its shared
        // handle are then let go before the platform they work on. TearDown runs after the last
        // pass with all of these already reset.
        OrvoCore::HotkeyCenter::shared().unregisterAll("js:");
        delegate.reset();
        WebAppDelegate::shared.reset();
        platform.reset();
    }
}

// --- Shortcuts ----------------------------------------------------------------------------

class BridgeShortcuts : public BridgeFixture {
protected:
    // A key code and modifier bits as the hot-key service takes them. The bits combine with |, so
    // Cmd+Shift is 256 | 512 = 768.
    static constexpr std::uint32_t k = 40, cmd = 256, shift = 512;
    const std::string needsModifier = "a shortcut needs Cmd, Ctrl or Option plus a key";
};

TEST_F(BridgeShortcuts, KeysNeedARealModifierAndAKey) {
    startAt(fullRecord());
    // Shift alone is not enough, "Cmd+" has no key, and an unknown modifier such as Hyper spoils
    // the whole text instead of being dropped. An array of parts is not joined into a combination.
    // All of them, and a missing keys member, share one error.
    for (const json& keys : {json("Shift+K"), json("K"), json("Cmd+"), json("Hyper+K"), json(""), json(5),
                             json(nullptr), json::array({"Cmd", "K"})})
        EXPECT_EQ(call("shortcut.register", {{"keys", keys}}), error(needsModifier)) << keys.dump();
    EXPECT_EQ(call("shortcut.register", json::object()), error(needsModifier));
    EXPECT_EQ(platform->hotkeys().registeredCount(), 0u);
}

TEST_F(BridgeShortcuts, APressSendsThePagesOwnText) {
    startAt(fullRecord());
    // Spaces, lower case and the key name KeyK are all understood, and give the same combination
    // as "Cmd+Shift+K".
    EXPECT_EQ(call("shortcut.register", {{"keys", "cmd + shift + KeyK"}}), value(true));
    // The name is "js:" plus the page's text, unchanged. The prefix is what lets TearDown remove
    // page shortcuts as a group, and the untouched text is what the page gets back in the event.
    EXPECT_EQ(OrvoCore::HotkeyCenter::shared().names(), std::vector<std::string>{"js:cmd + shift + KeyK"});
    ASSERT_TRUE(platform->hotkeys().isRegistered(k, cmd | shift));

    // The event runs on the main queue, not inside the service's delivery.
    ASSERT_TRUE(platform->hotkeys().press(k, cmd | shift));
    // Without the wait for the queue, page script would be evaluated from inside the service's own
    // callback.
    EXPECT_TRUE(events().empty());
    runQueue();
    EXPECT_EQ(events(), std::vector<std::string>{R"("shortcut", {"keys":"cmd + shift + KeyK"})"});
    // Releases mean nothing to the page.
    platform->hotkeys().release(k, cmd | shift);
    runQueue();
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(BridgeShortcuts, RegisteringTheSameTextAgainReplacesIt) {
    startAt(fullRecord());
    EXPECT_EQ(call("shortcut.register", {{"keys", "Cmd+Shift+K"}}), value(true));
    // The id is kept because the name stays the same in both registrations: a new id is the proof
    // that the first binding was replaced and not merely left in place.
    const auto first = OrvoCore::HotkeyCenter::shared().id("js:Cmd+Shift+K");
    EXPECT_EQ(call("shortcut.register", {{"keys", "Cmd+Shift+K"}}), value(true));
    EXPECT_NE(OrvoCore::HotkeyCenter::shared().id("js:Cmd+Shift+K"), first);
    EXPECT_EQ(platform->hotkeys().registeredCount(), 1u);
    // Had the old binding survived beside the new one, this single press would raise two events.
    platform->hotkeys().press(k, cmd | shift);
    runQueue();
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(BridgeShortcuts, ARefusedCombinationIsNotReportedAsRegistered) {
    startAt(fullRecord());
    // Another text for a combination the page already holds is a second name: the system
    // refuses the combination twice.
    EXPECT_EQ(call("shortcut.register", {{"keys", "Cmd+Shift+K"}}), value(true));
    // Names are compared as written, so this is a new name, but it resolves to the same key 40
    // with 768. The refused name must not stay in the center, or the page would appear to hold a
    // shortcut that never fires.
    EXPECT_EQ(call("shortcut.register", {{"keys", "cmd+shift+k"}}), error("that shortcut is already taken"));
    EXPECT_EQ(OrvoCore::HotkeyCenter::shared().names(), std::vector<std::string>{"js:Cmd+Shift+K"});
    // Another program holds Ctrl+1.
    platform->hotkeys().holdElsewhere(18, 4096);
    EXPECT_EQ(call("shortcut.register", {{"keys", "Ctrl+1"}}), error("that shortcut is already taken"));
    // Key 18 with modifier 4096 is how the service sees Ctrl+1, so the lookup confirms that the
    // refused name was dropped here too.
    EXPECT_FALSE(OrvoCore::HotkeyCenter::shared().hotkey("js:Ctrl+1"));
    // The shortcut the page holds still works.
    platform->hotkeys().press(k, cmd | shift);
    runQueue();
    EXPECT_EQ(events(), std::vector<std::string>{R"("shortcut", {"keys":"Cmd+Shift+K"})"});
}

TEST_F(BridgeShortcuts, WithoutAHotKeyServiceThePageIsToldPlainly) {
    startAt(fullRecord());
    platform->hotkeys().setUnavailable(true);
    // This text differs from "already taken", because choosing other keys would not help the page.
    EXPECT_EQ(call("shortcut.register", {{"keys", "Cmd+K"}}), error("global shortcuts are not available on this desktop"));
    EXPECT_TRUE(OrvoCore::HotkeyCenter::shared().names().empty());
}

// A desktop that asks the user (the portal): the page's promise waits for the answer.
TEST_F(BridgeShortcuts, TheAnswerWaitsForADesktopThatAsksTheUser) {
    startAt(fullRecord());
    auto& desktop = platform->hotkeys();
    desktop.setAnswersLater(true);
    // Keeps the posted message itself instead of using call(), which copies the answer as soon as
    // the queue has run and would miss one that comes later.
    const auto ask = [&](const std::string& keys) {
        auto posted = view().postMessage("orvo", json{{"method", "shortcut.register"}, {"params", {{"keys", keys}}}}.dump(),
                                         true, std::string(inside));
        runQueue();
        return posted;
    };
    // Reads the message at the moment it is called, so the same message can be inspected after the
    // desktop has answered.
    const auto answerOf = [](const std::shared_ptr<PostedMessage>& posted) {
        return Answer{posted->answers, posted->valueJson ? std::optional(json::parse(*posted->valueJson)) : std::nullopt,
                      posted->error};
    };

    // Approved, here with another combination the user chose: registered, and a press of
    // whatever was bound raises the page's own text.
    auto approved = ask("Ctrl+Option+K");
    // The queue has already run, so a count of 0 means the promise is truly pending and not just
    // waiting for its turn.
    EXPECT_EQ(approved->answers, 0);
    const auto request = desktop.waitingRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->name, "js:Ctrl+Option+K");
    EXPECT_EQ(request->description, "Mail: Ctrl+Option+K");
    // No refusal means approval. The user's Ctrl+Alt+F9 differs from the keys the page asked for,
    // so the press below is delivered by the request's id and not by a key combination.
    ASSERT_TRUE(desktop.answerWaiting(std::nullopt, "Ctrl+Alt+F9"));
    runQueue();
    EXPECT_EQ(answerOf(approved), value(true));
    desktop.deliver(request->id, Platform::HotkeyEvent::pressed);
    runQueue();
    EXPECT_EQ(events(), std::vector<std::string>{R"("shortcut", {"keys":"Ctrl+Option+K"})"});
    // Registered again on the next load: the approved binding stays, nobody is asked again.
    EXPECT_EQ(call("shortcut.register", {{"keys", "Ctrl+Option+K"}}), value(true));
    EXPECT_EQ(desktop.waitingCount(), 0u);

    // Turned down, refused by the desktop, or the desktop without the service.
    const std::vector<std::pair<Platform::HotkeyService::Refusal, std::string>> refusals = {
        {Platform::HotkeyService::Refusal::declined, "that shortcut was declined on this desktop"},
        {Platform::HotkeyService::Refusal::taken, "that shortcut is already taken"},
        {Platform::HotkeyService::Refusal::unavailable, "global shortcuts are not available on this desktop"},
    };
    // All three rounds ask for the same keys. Each gets a fresh question because a refused name is
    // not kept; a leftover from one round would disturb the next.
    for (const auto& [refusal, text] : refusals) {
        auto refused = ask("Cmd+Shift+1");
        ASSERT_TRUE(desktop.answerWaiting(refusal));
        runQueue();
        EXPECT_EQ(answerOf(refused), error(text));
    }
    EXPECT_EQ(OrvoCore::HotkeyCenter::shared().names(), std::vector<std::string>{"js:Ctrl+Option+K"});

    // Given back before the desktop answered: the page's own order holds, nothing stays, and
    // the registration is not reported done (the page would keep a handler for nothing).
    auto withdrawn = ask("Cmd+Shift+2");
    EXPECT_EQ(call("shortcut.unregister", {{"keys", "Cmd+Shift+2"}}), value(true));
    // The desktop's answer can still arrive after the page has withdrawn. It must neither bind the
    // keys nor fulfil the first promise, which gets an error of its own so that the page can tell
    // this from a refusal by the user.
    ASSERT_TRUE(desktop.answerWaiting());
    runQueue();
    EXPECT_EQ(answerOf(withdrawn),
              error("that shortcut was unregistered or registered again before the desktop answered"));
    // Key 19 with Cmd and Shift is the combination just withdrawn.
    EXPECT_FALSE(desktop.isRegistered(19, 256 | 512));
    EXPECT_EQ(OrvoCore::HotkeyCenter::shared().names(), std::vector<std::string>{"js:Ctrl+Option+K"});
}

// A page that loads again holds none of its shortcuts until it registers them again. One
// registered by an earlier load that the desktop no longer holds (it ended it, or its
// portal left) and that the new page is refused is given back, so that nothing is bound
// again later for a page that was told it has nothing; the page that registered it keeps it.
TEST_F(BridgeShortcuts, AShortcutRefusedToAPageThatLoadedAgainIsGivenBack) {
    startAt(fullRecord());
    auto& desktop = platform->hotkeys();
    desktop.setAnswersLater(true);
    // Registers, lets the desktop answer with the given refusal or an approval, and returns
    // whether the page was told it succeeded. The queue runs once before the desktop answers and
    // once after, so that the reply has arrived when the result is read.
    const auto registered = [&](std::optional<Platform::HotkeyService::Refusal> refusal) {
        auto posted = view().postMessage(
            "orvo", json{{"method", "shortcut.register"}, {"params", {{"keys", "Cmd+Shift+K"}}}}.dump(), true,
            std::string(inside));
        runQueue();
        EXPECT_TRUE(desktop.answerWaiting(refusal));
        runQueue();
        return posted && posted->answers == 1 && !posted->error;
    };
    // Both passes follow the same steps apart from the load, so the differing count at the end
    // comes from that alone.
    for (const bool loadedAgain : {false, true}) {
        SCOPED_TRACE(loadedAgain ? "loaded again" : "the same page");
        EXPECT_TRUE(registered(std::nullopt));
        if (loadedAgain) view().completeLoad("https://mail.example.com/other");
        // Revoking ends the binding on the desktop while the name stays in the center. Registering
        // again therefore has to ask again, where a binding still held would be kept without a
        // question.
        ASSERT_TRUE(desktop.revoke(k, cmd | shift));
        EXPECT_FALSE(registered(Platform::HotkeyService::Refusal::unavailable));
        // The page that registered the shortcut keeps its name, so 1 remains. After a new load the
        // name belonged to the earlier page, and the refusal removes it, leaving 0.
        EXPECT_EQ(OrvoCore::HotkeyCenter::shared().names().size(), loadedAgain ? 0u : 1u);
        // The first pass leaves its name behind on purpose; it is cleared so that the second
        // starts from nothing.
        OrvoCore::HotkeyCenter::shared().unregisterAll("js:");
    }
}

TEST_F(BridgeShortcuts, UnregisterAlwaysAnswersTrue) {
    startAt(fullRecord());
    EXPECT_EQ(call("shortcut.register", {{"keys", "Cmd+Shift+K"}}), value(true));
    // Cmd+K lacks the Shift of the registered shortcut, so it names another one. The count of 1
    // below shows that neither this nor the calls without usable keys removed anything.
    EXPECT_EQ(call("shortcut.unregister", {{"keys", "Cmd+K"}}), value(true));  // never registered
    EXPECT_EQ(call("shortcut.unregister", json::object()), value(true));
    EXPECT_EQ(call("shortcut.unregister", {{"keys", 7}}), value(true));
    EXPECT_EQ(platform->hotkeys().registeredCount(), 1u);
    EXPECT_EQ(call("shortcut.unregister", {{"keys", "Cmd+Shift+K"}}), value(true));
    EXPECT_EQ(platform->hotkeys().registeredCount(), 0u);
    // press reports whether anyone holds the combination, so false confirms that the system
    // binding went along with the name.
    EXPECT_FALSE(platform->hotkeys().press(k, cmd | shift));
}

TEST_F(BridgeShortcuts, ShortcutsOutliveAReload) {
    startAt(fullRecord());
    EXPECT_EQ(call("shortcut.register", {{"keys", "Ctrl+Option+Digit1"}}), value(true));
    // A load alone gives nothing back. The shortcut still fires, and its event goes to whatever
    // page the main view now shows.
    view().completeLoad("https://mail.example.com/other");
    platform->hotkeys().press(18, 4096 | 2048);
    runQueue();
    EXPECT_EQ(events(), std::vector<std::string>{R"("shortcut", {"keys":"Ctrl+Option+Digit1"})"});
}

// --- Window -------------------------------------------------------------------------------

TEST_F(BridgeFixture, WindowBackgroundTakesTheAppsColourForms) {
    startAt(fullRecord());
    EXPECT_EQ(call("window.background", {{"color", "#0a0"}}), value(true));
    // The short form doubles each digit: #0a0 is 00, aa, 00, and aa is 170, so green is 170 / 255
    // and the colour is opaque.
    EXPECT_EQ(delegate->chrome().pageGround(), (Color{0, 170 / 255.0, 0, 1}));
    EXPECT_EQ(call("window.background", {{"color", "white"}}), value(true));
    EXPECT_EQ(delegate->chrome().pageGround(), (Color{1, 1, 1, 1}));
    const std::string needsColour = "window.background needs a #rrggbb colour";
    // White is accepted by name but red is not, and five digits fit neither the short nor the long
    // form.
    for (const json& colour : {json("rgb(1, 2, 3)"), json("#12345"), json("red"), json(""), json(255), json(nullptr)})
        EXPECT_EQ(call("window.background", {{"color", colour}}), error(needsColour)) << colour.dump();
    EXPECT_EQ(call("window.background", json::object()), error(needsColour));
    // A refused colour leaves the last accepted one, white, in place.
    EXPECT_EQ(delegate->chrome().pageGround(), (Color{1, 1, 1, 1}));
}

// --- Sign-in ------------------------------------------------------------------------------

TEST_F(BridgeFixture, AuthStartOpensTheSignInAddressAndRemembersIt) {
    startAt(fullRecord());
    const std::string returnURL = std::string("orvo-") + appId + "://open";
    EXPECT_EQ(call("auth.start", {{"url", "https://mail.example.com/login?next=1"}}), value(returnURL));
    ASSERT_EQ(platform->workspaceState().opened.size(), 1u);
    const std::string opened = platform->workspaceState().opened[0];
    // The address already has a query, so the return parameter is joined with &; the second
    // address below has none and gets a ?. Comparing rfind at position 0 with 0 tests for a
    // prefix, leaving the parameter's value open.
    EXPECT_EQ(opened.rfind("https://mail.example.com/login?next=1&orvo_return=", 0), 0u) << opened;
    ASSERT_TRUE(delegate->signIn().current());
    // What is remembered is the address as opened, with the return parameter, not the one the page
    // sent.
    EXPECT_EQ(delegate->signIn().current()->url.text(), opened);
    EXPECT_EQ(delegate->signIn().current()->at.secondsSince1970, platform->queue().now().secondsSince1970);

    // A second sign-in replaces the first.
    platform->queue().advance(std::chrono::seconds(30));
    EXPECT_EQ(call("auth.start", {{"url", "https://mail.example.com/again"}}), value(returnURL));
    EXPECT_EQ(delegate->signIn().current()->url.text().rfind("https://mail.example.com/again?orvo_return=", 0), 0u);
    EXPECT_EQ(delegate->signIn().current()->at.secondsSince1970, platform->queue().now().secondsSince1970);

    const std::string needsAddress = "auth.start needs an address inside this app's scope, or on the page's own origin";
    // The page is inside the scope here, which does not free it to open other hosts, script or
    // file addresses.
    for (const json& url : {json("https://evil.example.org/login"), json("javascript:alert(1)"),
                            json("file:///etc/passwd"), json(""), json(42), json(nullptr)})
        EXPECT_EQ(call("auth.start", {{"url", url}}), error(needsAddress)) << url.dump();
    // Still the two accepted sign-ins: none of the refused addresses reached the browser.
    EXPECT_EQ(platform->workspaceState().opened.size(), 2u);
}

}  // namespace
}  // namespace RuntimeTest
