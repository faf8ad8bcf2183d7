// Global hot keys through the desktop portal, played by the test on a session bus of its
// own (FakePortal.hpp): sessions and bindings, the user's answers, presses and releases,
// giving hot keys back, a bus without the portal, a portal that ends and starts again or is
// taken over, impostors, going away and quitting mid-request, quitting on a bus that
// stopped reading, and which service a session gets.
#ifdef ORVO_HAVE_DESKTOP_SERVICES

#include "../Requirements.hpp"
#include "BusFixture.hpp"
#include "FakePortal.hpp"
#include "OrvoCore/Hotkey.hpp"
#include "OrvoDesktop/Linux/Hotkeys.hpp"
#include "OrvoDesktop/Linux/MainLoop.hpp"
#include "OrvoDesktop/Linux/PortalHotkeys.hpp"
#include "OrvoDesktop/Linux/SessionBus.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using namespace OrvoRuntime::Linux;
using namespace DesktopTest;
using OrvoCore::Hotkey;
using OrvoCore::HotkeyCenter;
using Refusal = Platform::HotkeyService::Refusal;
using Answer = FakeShortcutsPortal::Answer;

class PortalHotkeysTest : public BusTest {
protected:
    void SetUp() override {
        BusTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        service = std::make_shared<PortalHotkeys>(app, logger());
        center = std::make_unique<HotkeyCenter>(service, postToMainLoop);
    }
    void TearDown() override {
        center.reset();
        service.reset();
        app.reset();
        portal.reset();
        for (GDBusConnection* connection : others) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        BusTest::TearDown();
    }

    void playPortal() { portal = std::make_unique<FakeShortcutsPortal>(desktop); }

    // Another connection of the desktop's side, closed with the test.
    GDBusConnection* otherConnection() {
        GDBusConnection* connection = bus->connect();
        EXPECT_NE(connection, nullptr);
        others.push_back(connection);
        return connection;
    }
    // Returns once the bus has passed on what the connection sent so far: whatever another
    // connection sends afterwards reaches the app after it.
    static void delivered(GDBusConnection* connection) {
        GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }

    // Registers the hot key under the name and waits for the answer.
    HotkeyCenter::Outcome request(const std::string& name, const std::string& keys,
                                  const std::string& description = "Mail: a shortcut", HotkeyCenter* on = nullptr) {
        auto outcome = std::make_shared<std::optional<HotkeyCenter::Outcome>>();
        (on ? *on : *center)
            .requestHotkey(name, *Hotkey::fromText(keys), description, [this, name] { ran.push_back(name + " up"); },
                           [this, name] { ran.push_back(name + " down"); },
                           [outcome](const HotkeyCenter::Outcome& answer) { *outcome = answer; });
        EXPECT_TRUE(pumpUntil([&] { return outcome->has_value(); })) << "no answer for " << name;
        return outcome->value_or(HotkeyCenter::Outcome{});
    }
    // Registers it and waits for nothing (the answer may come later, or never).
    void requestOnly(const std::string& name, const std::string& keys, std::optional<HotkeyCenter::Outcome>* answer) {
        center->requestHotkey(name, *Hotkey::fromText(keys), "Mail: a shortcut", nullptr, [] {},
                              [answer](const HotkeyCenter::Outcome& given) {
                                  if (answer) *answer = given;
                              });
    }

    std::shared_ptr<PortalHotkeys> service;
    std::unique_ptr<HotkeyCenter> center;
    std::unique_ptr<FakeShortcutsPortal> portal;
    bool ranIncludes(const std::string& entry) const { return std::find(ran.begin(), ran.end(), entry) != ran.end(); }

    std::vector<std::string> ran;
    std::vector<GDBusConnection*> others;
};

TEST_F(PortalHotkeysTest, ABoundShortcutReportsPressesAndReleases) {
    playPortal();
    const auto outcome = request("js:Ctrl+Option+K", "Ctrl+Option+K", "Mail: Ctrl+Option+K");
    EXPECT_TRUE(outcome.registered);
    EXPECT_EQ(outcome.trigger, "CTRL+ALT+k");
    ASSERT_EQ(portal->sessions.size(), 1u);
    const auto& session = portal->sessions[0];
    EXPECT_EQ(session.sender, app->uniqueName());
    ASSERT_EQ(session.shortcuts.size(), 1u);
    EXPECT_EQ(session.shortcuts[0].id, "js:Ctrl+Option+K");
    EXPECT_EQ(session.shortcuts[0].description, "Mail: Ctrl+Option+K");
    EXPECT_EQ(session.shortcuts[0].preferredTrigger, "CTRL+ALT+k");
    EXPECT_EQ(portal->versionQuestions, 1);

    // A second hot key gets a session of its own; the portal is not asked about again.
    ASSERT_TRUE(request("js:Cmd+Shift+F5", "Cmd+Shift+F5").registered);
    ASSERT_EQ(portal->sessions.size(), 2u);
    EXPECT_EQ(portal->sessions[1].shortcuts[0].preferredTrigger, "LOGO+SHIFT+F5");
    EXPECT_EQ(portal->versionQuestions, 1);

    // One press and one release for a key held down (the desktop may repeat itself), and
    // only for the shortcut of that session.
    portal->activate(portal->sessions[0]);
    portal->activate(portal->sessions[0]);
    portal->deactivate(portal->sessions[0]);
    portal->activate(portal->sessions[0], "another id");
    portal->activate(portal->sessions[1]);
    ASSERT_TRUE(pumpUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"js:Ctrl+Option+K down", "js:Ctrl+Option+K up", "js:Cmd+Shift+F5 down"}));

    // Names that are no UTF-8 text never reach the bus as they are.
    ASSERT_TRUE(request("js:\xff", "Ctrl+F1", "\xfe").registered);
    ASSERT_EQ(portal->sessions.size(), 3u);
    EXPECT_EQ(portal->sessions[2].shortcuts[0].id.rfind("hotkey-", 0), 0u);
    EXPECT_EQ(portal->sessions[2].shortcuts[0].description, portal->sessions[2].shortcuts[0].id);
}

TEST_F(PortalHotkeysTest, TheUsersAnswerDecides) {
    playPortal();
    // Another combination chosen: registered, and its presses run the callbacks.
    portal->answer = Answer::pickOther;
    const auto chosen = request("js:Ctrl+K", "Ctrl+K");
    EXPECT_TRUE(chosen.registered);
    EXPECT_EQ(chosen.trigger, "CTRL+ALT+F9");
    portal->activate(portal->sessions[0]);
    ASSERT_TRUE(pumpUntil([&] { return ran.size() == 1; }));

    // Refusals: nothing registered, and no session left open. What the portal turned down
    // is answered the same at once for the rest of the run (a page registers its shortcuts
    // on every load), and nobody is asked again; a failed call is no answer: asked again.
    struct Case {
        Answer answer;
        const char* keys;
        Refusal refusal;
    };
    for (const auto& [answer, keys, refusal] :
         {Case{Answer::cancel, "Ctrl+1", Refusal::declined}, Case{Answer::fail, "Ctrl+2", Refusal::taken},
          Case{Answer::bindNothing, "Ctrl+3", Refusal::taken}, Case{Answer::error, "Ctrl+4", Refusal::unavailable}}) {
        const std::string name = std::string("js:") + keys;
        portal->answer = answer;
        const auto outcome = request(name, keys);
        EXPECT_FALSE(outcome.registered) << keys;
        EXPECT_EQ(outcome.refusal, refusal) << keys;
        ASSERT_TRUE(pumpUntil([&] { return portal->openSessions() == 1; })) << keys;

        const auto asked = portal->requests.size();
        portal->answer = Answer::approve;
        if (answer == Answer::error) {
            EXPECT_TRUE(request(name, keys).registered);
            continue;
        }
        std::optional<HotkeyCenter::Outcome> again;
        requestOnly(name, keys, &again);
        ASSERT_TRUE(again) << keys << ": not answered at once";
        EXPECT_FALSE(again->registered) << keys;
        EXPECT_EQ(again->refusal, refusal) << keys;
        EXPECT_EQ(portal->requests.size(), asked) << keys;
    }
    EXPECT_EQ(center->names(), (std::vector<std::string>{"js:Ctrl+4", "js:Ctrl+K"}));

    // The next run of the app asks again.
    auto nextRun = std::make_shared<PortalHotkeys>(app, logger());
    HotkeyCenter nextCenter(nextRun, postToMainLoop);
    EXPECT_TRUE(request("js:Ctrl+1", "Ctrl+1", "Mail: a shortcut", &nextCenter).registered);
}

TEST_F(PortalHotkeysTest, GivingAHotKeyBackClosesItsSession) {
    playPortal();
    ASSERT_TRUE(request("js:Ctrl+K", "Ctrl+K").registered);
    ASSERT_TRUE(request("js:Ctrl+J", "Ctrl+J").registered);
    center->unregister("js:Ctrl+K");
    ASSERT_TRUE(pumpUntil([&] { return portal->sessions[0].closed; }));
    EXPECT_FALSE(portal->sessions[1].closed);
    // The desktop may still send for it: nothing runs. The hot key still held comes next.
    portal->activate(portal->sessions[0]);
    portal->activate(portal->sessions[1]);
    ASSERT_TRUE(pumpUntil([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, std::vector<std::string>{"js:Ctrl+J down"});

    // Given back before the user answered: closed as soon as it is bound.
    portal->answer = Answer::hold;
    auto outcome = std::make_shared<std::optional<HotkeyCenter::Outcome>>();
    center->requestHotkey("js:Ctrl+L", *Hotkey::fromText("Ctrl+L"), "L", nullptr, [] {},
                          [outcome](const HotkeyCenter::Outcome& answer) { *outcome = answer; });
    ASSERT_TRUE(pumpUntil([&] { return portal->heldCount() == 1; }));
    center->unregister("js:Ctrl+L");
    ASSERT_TRUE(portal->respond(0));
    ASSERT_TRUE(pumpUntil([&] { return outcome->has_value() && portal->sessions[2].closed; }));
    EXPECT_FALSE((*outcome)->registered);  // withdrawn: nothing holds it
    EXPECT_TRUE((*outcome)->withdrawn);
    EXPECT_EQ(center->names(), std::vector<std::string>{"js:Ctrl+J"});
    portal->answer = Answer::approve;

    // Registered again on the next load: the approved binding stays, nobody is asked
    // again; once the desktop ended it, the portal is asked anew.
    ASSERT_TRUE(request("js:Ctrl+J", "Ctrl+J").registered);
    EXPECT_EQ(portal->sessions.size(), 3u);
    portal->end(portal->sessions[1]);
    ASSERT_TRUE(pumpUntil([&] {
        return std::any_of(log.begin(), log.end(),
                           [](const std::string& line) { return line.find("the portal ended hot key") != std::string::npos; });
    }));
    ASSERT_TRUE(request("js:Ctrl+J", "Ctrl+J").registered);
    ASSERT_EQ(portal->sessions.size(), 4u);
    portal->activate(portal->sessions[3]);
    ASSERT_TRUE(pumpUntil([&] { return ran.size() == 2; }));

    // A service that goes away closes what it still holds.
    center.reset();
    ASSERT_TRUE(pumpUntil([&] { return portal->openSessions() == 0; }));
}

TEST_F(PortalHotkeysTest, WithoutThePortalNothingIsAvailable) {
    // The private bus starts no portal: the question fails at once.
    const auto outcome = request("js:Ctrl+K", "Ctrl+K");
    EXPECT_FALSE(outcome.registered);
    EXPECT_EQ(outcome.refusal, Refusal::unavailable);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [](const std::string& line) { return line.find("no global shortcuts portal") != std::string::npos; }));
    // A portal that comes later is found.
    playPortal();
    EXPECT_TRUE(request("js:Ctrl+K", "Ctrl+K").registered);

    // No bus at all.
    auto offline = std::make_shared<PortalHotkeys>(nullptr, ServiceLog{});
    EXPECT_FALSE(offline->installEventHandler([](Platform::HotkeyID, Platform::HotkeyEvent) {}));
    HotkeyCenter alone(offline);
    std::optional<HotkeyCenter::Outcome> answer;
    alone.requestHotkey("a", *Hotkey::fromText("Ctrl+K"), "a", nullptr, [] {},
                        [&](const HotkeyCenter::Outcome& given) { answer = given; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->refusal, Refusal::unavailable);
}

// The portal ends (its name goes, no Session.Closed) and starts again as another
// connection: meanwhile nothing holds and a request is told there is no portal; the portal
// that returns gets the hot keys held before, asked as new ones, and only its own signals
// count. What the old portal turned down is asked of the new one.
TEST_F(PortalHotkeysTest, HotKeysAreBoundAgainOnAPortalThatReturns) {
    playPortal();
    ASSERT_TRUE(request("js:Ctrl+K", "Ctrl+K").registered);
    portal->answer = Answer::cancel;
    ASSERT_EQ(request("js:Ctrl+J", "Ctrl+J").refusal, Refusal::declined);

    portal->leave();
    ASSERT_TRUE(pumpUntil([&] { return logged("portal left the bus"); }));
    const auto meanwhile = request("js:Ctrl+K", "Ctrl+K");
    EXPECT_FALSE(meanwhile.registered);
    EXPECT_EQ(meanwhile.refusal, Refusal::unavailable);
    EXPECT_EQ(portal->requests.size(), 4u);  // two sessions, two bindings: nothing since
    const std::unique_ptr<FakeShortcutsPortal> ended = std::move(portal);

    portal = std::make_unique<FakeShortcutsPortal>(otherConnection());
    ASSERT_TRUE(pumpUntil([&] { return portal->sessions.size() == 1 && portal->sessions[0].bound; }));
    ASSERT_EQ(portal->sessions[0].shortcuts.size(), 1u);
    EXPECT_EQ(portal->sessions[0].shortcuts[0].id, "js:Ctrl+K");
    EXPECT_EQ(portal->sessions[0].shortcuts[0].preferredTrigger, "CTRL+k");

    // The old portal's connection speaks no more for the portal; the new one's presses
    // run the callbacks given before the restart.
    ASSERT_TRUE(request("js:Ctrl+L", "Ctrl+L").registered);
    portal->activate(portal->sessions[0], {}, desktop);
    delivered(desktop);
    portal->activate(portal->sessions[1]);
    ASSERT_TRUE(pumpUntil([&] { return ranIncludes("js:Ctrl+L down"); }));
    portal->activate(portal->sessions[0]);
    ASSERT_TRUE(pumpUntil([&] { return ranIncludes("js:Ctrl+K down"); }));
    EXPECT_EQ(ran, (std::vector<std::string>{"js:Ctrl+L down", "js:Ctrl+K down"}));

    // Held again: the next load's registration asks nobody.
    EXPECT_TRUE(request("js:Ctrl+K", "Ctrl+K").registered);
    EXPECT_EQ(portal->sessions.size(), 2u);
    EXPECT_TRUE(request("js:Ctrl+J", "Ctrl+J").registered);
    EXPECT_EQ(portal->sessions.size(), 3u);
}

// Only the connection that owns the portal's name speaks for it: another program's
// presses, Closed and Response change nothing.
TEST_F(PortalHotkeysTest, SignalsOfAnotherConnectionAreIgnored) {
    playPortal();
    ASSERT_TRUE(request("js:Ctrl+K", "Ctrl+K").registered);
    ASSERT_TRUE(request("js:Ctrl+J", "Ctrl+J").registered);
    GDBusConnection* impostor = otherConnection();
    portal->activate(portal->sessions[0], {}, impostor);
    portal->end(portal->sessions[0], impostor);
    delivered(impostor);
    portal->activate(portal->sessions[1]);
    ASSERT_TRUE(pumpUntil([&] { return ranIncludes("js:Ctrl+J down"); }));
    portal->activate(portal->sessions[0]);  // still bound
    ASSERT_TRUE(pumpUntil([&] { return ranIncludes("js:Ctrl+K down"); }));
    EXPECT_EQ(ran, (std::vector<std::string>{"js:Ctrl+J down", "js:Ctrl+K down"}));

    portal->answer = Answer::hold;
    std::optional<HotkeyCenter::Outcome> outcome;
    requestOnly("js:Ctrl+L", "Ctrl+L", &outcome);
    ASSERT_TRUE(pumpUntil([&] { return portal->heldCount() == 1; }));
    ASSERT_TRUE(portal->respond(0, impostor));
    delivered(impostor);
    ASSERT_TRUE(portal->respond(1));
    ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->registered);
    EXPECT_EQ(outcome->refusal, Refusal::declined);
}

// A service that goes away, or an app that quits, while the portal has not answered closes
// the request, then the session: while the session is being made (at the path the service
// asked for) and while the user is asked about the binding. Quitting also closes the
// sessions of the hot keys bound, answers the request as unavailable, and leaves a service
// that binds hot keys anew.
TEST_F(PortalHotkeysTest, GoingAwayOrQuittingMidRequestClosesTheRequestAndTheSession) {
    playPortal();
    for (const bool quitting : {false, true}) {
        for (const bool makingSession : {true, false}) {
            const std::string what = std::string(quitting ? "quitting" : "going away") +
                                     (makingSession ? " while the session is made" : " while binding");
            portal->answer = Answer::approve;
            portal->holdSessions = false;
            if (quitting) {
                ASSERT_TRUE(request("js:Ctrl+B", "Ctrl+B").registered) << what;
            }
            const std::size_t bound = quitting ? 1 : 0;
            portal->answer = Answer::hold;
            portal->holdSessions = makingSession;
            portal->closings.clear();
            const auto requests = portal->requests.size();
            std::optional<HotkeyCenter::Outcome> outcome;
            requestOnly("js:Ctrl+K", "Ctrl+K", &outcome);
            ASSERT_TRUE(pumpUntil([&] { return portal->requests.size() == requests + (makingSession ? 1 : 2); }));
            if (quitting) {
                service->releaseAll();
                ASSERT_TRUE(outcome) << what << ": not answered";
                EXPECT_FALSE(outcome->registered) << what;
                EXPECT_EQ(outcome->refusal, Refusal::unavailable) << what;
            } else {
                center.reset();
                service.reset();
            }
            EXPECT_TRUE(pumpUntil([&] { return portal->closings.size() == 2 + bound; })) << what;
            ASSERT_FALSE(portal->closings.empty()) << what;
            EXPECT_EQ(portal->closings.front(), "request " + portal->requests.back()) << what;
            auto sessionsClosed = std::vector<std::string>(portal->closings.begin() + 1, portal->closings.end());
            std::vector<std::string> expected;
            for (const auto& session : portal->sessions) expected.push_back("session " + session.path);
            expected.erase(expected.begin(), expected.end() - static_cast<std::ptrdiff_t>(1 + bound));
            std::sort(sessionsClosed.begin(), sessionsClosed.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(sessionsClosed, expected) << what;
            EXPECT_EQ(portal->openSessions(), 0u) << what;

            if (quitting) {
                // Nothing holds any more: a registration asks the portal anew.
                portal->answer = Answer::approve;
                portal->holdSessions = false;
                const auto made = portal->sessions.size();
                EXPECT_TRUE(request("js:Ctrl+B", "Ctrl+B").registered) << what;
                EXPECT_EQ(portal->sessions.size(), made + 1) << what;
            }
            center.reset();
            service.reset();
            service = std::make_shared<PortalHotkeys>(app, logger());
            center = std::make_unique<HotkeyCenter>(service, postToMainLoop);
            ASSERT_TRUE(pumpUntil([&] { return portal->openSessions() == 0; }));
        }
    }
}

// Lets a bus that was stopped read again once `limit` has passed, or at once when told to
// (or when it goes): a test of an app that waits on it for good then fails instead of hanging.
class Revival {
public:
    Revival(PrivateBus& bus, std::chrono::milliseconds limit)
        : thread_([this, &bus, limit] {
              std::unique_lock lock(mutex_);
              told_.wait_for(lock, limit, [this] { return now_; });
              bus.resume();
          }) {}
    ~Revival() { now(); }
    void now() {
        {
            std::lock_guard lock(mutex_);
            now_ = true;
        }
        told_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable told_;
    bool now_ = false;
    std::thread thread_;
};

// The bus stopped reading and the app's queue to it is full: a quit waits for its last
// messages once, for the bounded time, and not again at the end of the main loop, nor as
// the service and the connection go.
TEST_F(PortalHotkeysTest, QuittingWaitsOnAStuckBusOnce) {
    playPortal();
    ASSERT_TRUE(request("js:Ctrl+K", "Ctrl+K").registered);
    ASSERT_TRUE(bus->stop());
    Revival revival(*bus, 10s);
    // Many times what a socket holds: the rest stays in the connection's queue.
    const std::string load(8 << 20, 'x');
    g_dbus_connection_emit_signal(app->connection(), nullptr, "/io/orvo/Test", "io.orvo.Test", "Load",
                                  g_variant_new("(s)", load.c_str()), nullptr);
    const auto start = std::chrono::steady_clock::now();
    service->releaseAll();  // the Quit command
    service->releaseAll();  // the end of the main loop
    center.reset();
    service.reset();
    app.reset();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    revival.now();
    EXPECT_TRUE(logged("the bus took too long to take the last messages"));
    // One wait of two seconds, with room to spare on a busy machine; a second wait makes four.
    EXPECT_LT(took, 3500ms);
}

// Another connection takes the portal's name over while the old owner stays on the bus:
// what the app had open on the old owner is closed there, the request waiting there is
// answered as when a portal leaves, and the hot keys held are bound again on the new owner.
TEST_F(PortalHotkeysTest, APortalTakenOverIsLeftAsOneThatEnded) {
    playPortal();
    ASSERT_TRUE(request("js:Ctrl+K", "Ctrl+K").registered);
    portal->answer = Answer::hold;
    std::optional<HotkeyCenter::Outcome> waiting;
    requestOnly("js:Ctrl+L", "Ctrl+L", &waiting);
    ASSERT_TRUE(pumpUntil([&] { return portal->heldCount() == 1; }));

    const std::unique_ptr<FakeShortcutsPortal> old = std::move(portal);
    portal = std::make_unique<FakeShortcutsPortal>(otherConnection(), 1, FakeShortcutsPortal::Arrival::takingOver);
    EXPECT_TRUE(pumpUntil([&] { return old->openSessions() == 0; })) << old->closings.size() << " closed";
    ASSERT_FALSE(old->closings.empty());
    EXPECT_EQ(old->closings.front(), "request " + old->requests.back());
    ASSERT_TRUE(pumpUntil([&] { return waiting.has_value(); }));
    EXPECT_FALSE(waiting->registered);
    EXPECT_EQ(waiting->refusal, Refusal::unavailable);

    ASSERT_TRUE(pumpUntil([&] { return portal->sessions.size() == 1 && portal->sessions[0].bound; }));
    EXPECT_EQ(portal->sessions[0].shortcuts[0].id, "js:Ctrl+K");
    portal->activate(portal->sessions[0]);
    ASSERT_TRUE(pumpUntil([&] { return ranIncludes("js:Ctrl+K down"); }));
}

TEST(PortalHotkeyTriggers, TakeTheXdgShortcutsForm) {
    struct Case {
        const char* keys;
        const char* trigger;
    };
    for (const auto& [keys, trigger] : {Case{"Ctrl+Shift+K", "CTRL+SHIFT+k"}, Case{"Cmd+Option+F1", "LOGO+ALT+F1"},
                                        Case{"Ctrl+Option+Shift+Cmd+Space", "LOGO+CTRL+ALT+SHIFT+space"},
                                        Case{"Ctrl+Digit1", "CTRL+1"}, Case{"Cmd+Enter", "LOGO+Return"},
                                        Case{"Ctrl+Backspace", "CTRL+BackSpace"}, Case{"Ctrl+Slash", "CTRL+slash"},
                                        Case{"Alt+ArrowUp", "ALT+Up"}, Case{"Ctrl+Quote", "CTRL+apostrophe"}}) {
        const auto hotkey = Hotkey::fromText(keys);
        ASSERT_TRUE(hotkey) << keys;
        EXPECT_EQ(PortalHotkeys::trigger(hotkey->keyCode, hotkey->carbonModifiers()), trigger) << keys;
    }
    for (const auto& key : Hotkey::keys()) EXPECT_TRUE(PortalHotkeys::trigger(key.keyCode, 4096)) << key.name;
    EXPECT_FALSE(PortalHotkeys::trigger(200, 4096));
    EXPECT_FALSE(PortalHotkeys::trigger(40, 4096 | 1));
}

TEST(DesktopHotkeyChoice, WaylandSessionsUseThePortal) {
    EXPECT_TRUE(waylandSession("wayland-0", nullptr));
    EXPECT_TRUE(waylandSession("wayland-0", "x11"));
    EXPECT_TRUE(waylandSession(nullptr, "wayland"));  // an X11 program inside a Wayland session
    EXPECT_TRUE(waylandSession("", "wayland"));
    EXPECT_FALSE(waylandSession(nullptr, "x11"));
    EXPECT_FALSE(waylandSession("", nullptr));
    EXPECT_FALSE(waylandSession(nullptr, "tty"));

    // Read from the environment when the first hot key is asked for.
    const auto saved = [](const char* name) {
        const char* value = g_getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto wayland = saved("WAYLAND_DISPLAY");
    const auto type = saved("XDG_SESSION_TYPE");
    g_setenv("WAYLAND_DISPLAY", "wayland-test", TRUE);
    EXPECT_TRUE(std::dynamic_pointer_cast<PortalHotkeys>(desktopHotkeys(nullptr, ServiceLog{})));
    g_unsetenv("WAYLAND_DISPLAY");
    g_setenv("XDG_SESSION_TYPE", "x11", TRUE);
    EXPECT_TRUE(std::dynamic_pointer_cast<Hotkeys>(desktopHotkeys(nullptr, ServiceLog{})));
    if (wayland) g_setenv("WAYLAND_DISPLAY", wayland->c_str(), TRUE);
    if (type)
        g_setenv("XDG_SESSION_TYPE", type->c_str(), TRUE);
    else
        g_unsetenv("XDG_SESSION_TYPE");
}

}  // namespace

#endif  // ORVO_HAVE_DESKTOP_SERVICES
