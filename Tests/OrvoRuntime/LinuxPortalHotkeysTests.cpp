// Global hot keys through the desktop portal, played by the test on a session bus of its
// own (FakePortal.hpp): sessions and bindings, the user's answers, presses and releases,
// giving hot keys back, a bus without the portal, and which service a session gets.
#ifdef ORVO_HAVE_DESKTOP_SERVICES

#include "../Requirements.hpp"
#include "BusFixture.hpp"
#include "FakePortal.hpp"
#include "OrvoCore/Hotkey.hpp"
#include "OrvoDesktop/Linux/Hotkeys.hpp"
#include "OrvoDesktop/Linux/MainLoop.hpp"
#include "OrvoDesktop/Linux/PortalHotkeys.hpp"
#include "OrvoDesktop/Linux/SessionBus.hpp"

#include <cstdlib>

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
        BusTest::TearDown();
    }

    void playPortal() { portal = std::make_unique<FakeShortcutsPortal>(desktop); }

    // Registers the hot key under the name and waits for the answer.
    HotkeyCenter::Outcome request(const std::string& name, const std::string& keys,
                                                 const std::string& description = "Mail: a shortcut") {
        auto outcome = std::make_shared<std::optional<HotkeyCenter::Outcome>>();
        center->requestHotkey(name, *Hotkey::fromText(keys), description, [this, name] { ran.push_back(name + " up"); },
                              [this, name] { ran.push_back(name + " down"); },
                              [outcome](const HotkeyCenter::Outcome& answer) { *outcome = answer; });
        EXPECT_TRUE(pumpUntil([&] { return outcome->has_value(); })) << "no answer for " << name;
        return outcome->value_or(HotkeyCenter::Outcome{});
    }

    std::shared_ptr<PortalHotkeys> service;
    std::unique_ptr<HotkeyCenter> center;
    std::unique_ptr<FakeShortcutsPortal> portal;
    std::vector<std::string> ran;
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

    // Refusals: nothing registered, and no session left open.
    struct Case {
        Answer answer;
        Refusal refusal;
    };
    for (const auto& [answer, refusal] : {Case{Answer::cancel, Refusal::declined}, Case{Answer::fail, Refusal::taken},
                                          Case{Answer::bindNothing, Refusal::taken},
                                          Case{Answer::error, Refusal::unavailable}}) {
        portal->answer = answer;
        const auto outcome = request("js:Ctrl+1", "Ctrl+1");
        EXPECT_FALSE(outcome.registered);
        EXPECT_EQ(outcome.refusal, refusal) << static_cast<int>(answer);
        ASSERT_TRUE(pumpUntil([&] { return portal->openSessions() == 1; })) << static_cast<int>(answer);
    }
    EXPECT_EQ(center->names(), std::vector<std::string>{"js:Ctrl+K"});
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
