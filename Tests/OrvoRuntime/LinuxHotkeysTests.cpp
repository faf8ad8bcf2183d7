// Global hot keys on an X server of the test's own (Xvfb), pressed with xdotool: the
// grabs, their pressed and released events, refusals, and the hot-key center on top.
#ifdef ORVO_HAVE_DESKTOP_SERVICES

#include "../Requirements.hpp"
#include "DesktopBus.hpp"
#include "OrvoCore/Hotkey.hpp"
#include "OrvoDesktop/Linux/MainLoop.hpp"
#include "OrvoDesktop/Linux/Hotkeys.hpp"

namespace {

using namespace OrvoRuntime::Linux;
using namespace DesktopTest;
using Platform::HotkeyEvent;
using Platform::HotkeyID;
using Platform::HotkeyService;

constexpr std::uint32_t keyK = 40;
constexpr std::uint32_t keyF5 = 96;
constexpr std::uint32_t command = 256, shift = 512, option = 2048, control = 4096;

class X11Hotkeys : public ::testing::Test {
protected:
    void SetUp() override {
        ORVO_REQUIRE(havePrograms({"Xvfb", "xdotool"}), "needs Xvfb and xdotool");
        display = std::make_unique<PrivateDisplay>();
        ASSERT_TRUE(display->ok()) << "Xvfb did not start";
    }

    // Presses the keys (xdotool's names, "ctrl+alt+k") on the test's display.
    void press(const std::string& keys) {
        Child tool({"xdotool", "key", "--delay", "20", keys}, {"DISPLAY=" + display->name()});
        ASSERT_TRUE(tool.started());
        ASSERT_EQ(tool.wait(), 0);
    }

    struct Seen {
        HotkeyID id;
        HotkeyEvent event;
    };
    HotkeyService::EventHandler recorder() {
        return [this](HotkeyID id, HotkeyEvent event) { seen.push_back({id, event}); };
    }

    std::unique_ptr<PrivateDisplay> display;
    std::vector<Seen> seen;
    std::vector<std::string> log;
};

TEST_F(X11Hotkeys, GrabbedKeysReportOnePressAndOneRelease) {
    Hotkeys hotkeys([this](std::string_view line) { log.emplace_back(line); }, display->name());
    ASSERT_TRUE(hotkeys.available());
    ASSERT_TRUE(hotkeys.installEventHandler(recorder()));
    const HotkeyID id{0x4F52564Fu, 7};
    const auto result = hotkeys.registerHotkey(keyK, control | option, id);
    ASSERT_TRUE(result);
    const auto withCommand = hotkeys.registerHotkey(keyF5, command | shift, HotkeyID{1, 8});
    ASSERT_TRUE(withCommand);

    // Other combinations of the key are not ours.
    press("ctrl+k");
    press("alt+k");
    press("ctrl+alt+k");
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[0].id, id);
    EXPECT_EQ(seen[0].event, HotkeyEvent::pressed);
    EXPECT_EQ(seen[1].id, id);
    EXPECT_EQ(seen[1].event, HotkeyEvent::released);

    // Super is command; Caps Lock does not change which hot key it is.
    press("Caps_Lock");
    press("super+shift+F5");
    press("Caps_Lock");
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen[2].id, (HotkeyID{1, 8}));
    EXPECT_EQ(seen[3].event, HotkeyEvent::released);

    // Given back: the key is nobody's. The hot key still held comes next, so an event of
    // the key given back would arrive before it.
    hotkeys.unregisterHotkey(*result.handle);
    hotkeys.unregisterHotkey(*result.handle);  // twice is nothing
    press("ctrl+alt+k");
    press("super+shift+F5");
    ASSERT_TRUE(pumpUntil([&] { return seen.size() >= 6; }));
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[4].id, (HotkeyID{1, 8}));
}

TEST_F(X11Hotkeys, CombinationsHeldElsewhereOrUnknownAreRefused) {
    Hotkeys mine({}, display->name());
    Hotkeys otherProgram({}, display->name());
    ASSERT_TRUE(mine.installEventHandler(recorder()));
    const auto held = otherProgram.registerHotkey(keyK, control | shift, HotkeyID{2, 1});
    ASSERT_TRUE(held);

    // The server refuses a grab another client holds (BadAccess).
    const auto taken = mine.registerHotkey(keyK, control | shift, HotkeyID{1, 1});
    EXPECT_FALSE(taken);
    EXPECT_EQ(taken.refusal, HotkeyService::Refusal::taken);
    // Twice through one service is taken as well.
    ASSERT_TRUE(mine.registerHotkey(keyK, control, HotkeyID{1, 2}));
    EXPECT_EQ(mine.registerHotkey(keyK, control, HotkeyID{1, 3}).refusal, HotkeyService::Refusal::taken);
    // No such key in the table, a modifier bit of no modifier.
    EXPECT_EQ(mine.registerHotkey(200, control, HotkeyID{1, 4}).refusal, HotkeyService::Refusal::unknownKey);
    EXPECT_EQ(mine.registerHotkey(keyK, control | 1, HotkeyID{1, 5}).refusal, HotkeyService::Refusal::unknownKey);

    // Once the other program lets go, the combination can be had; a refused attempt left
    // nothing behind that would stop it.
    otherProgram.unregisterHotkey(*held.handle);
    const auto now = mine.registerHotkey(keyK, control | shift, HotkeyID{1, 6});
    ASSERT_TRUE(now);
    press("ctrl+shift+k");
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[0].id, (HotkeyID{1, 6}));
}

TEST(X11HotkeysOffline, WithoutADisplayTheServiceIsUnavailable) {
    std::vector<std::string> log;
    // A display number no server has.
    Hotkeys hotkeys([&](std::string_view line) { log.emplace_back(line); }, std::string(":973"));
    EXPECT_FALSE(hotkeys.available());
    EXPECT_FALSE(hotkeys.installEventHandler([](HotkeyID, HotkeyEvent) {}));
    EXPECT_EQ(hotkeys.registerHotkey(keyK, control, HotkeyID{1, 1}).refusal, HotkeyService::Refusal::unavailable);
    hotkeys.unregisterHotkey(1);
    EXPECT_FALSE(log.empty());
}

TEST(X11HotkeyTable, EveryKeyOfTheHotkeyTableHasASymbol) {
    for (const auto& key : OrvoCore::Hotkey::keys())
        EXPECT_NE(Hotkeys::keySymbol(key.keyCode), 0u) << key.name;
    EXPECT_EQ(Hotkeys::keySymbol(200), 0u);
}

// The center that pages' shortcuts go through, on the real grabs.
TEST_F(X11Hotkeys, HotkeyCenterRunsPressAndReleaseCallbacks) {
    auto service = std::make_shared<Hotkeys>(ServiceLog{}, display->name());
    // Callbacks run on the main context, never inside the service's event delivery.
    OrvoCore::HotkeyCenter center(service, postToMainLoop);
    const auto hotkey = OrvoCore::Hotkey::fromText("Ctrl+Option+K");
    ASSERT_TRUE(hotkey);
    std::vector<std::string> ran;
    ASSERT_TRUE(center.registerHotkey("js:Ctrl+Option+K", *hotkey, [&] { ran.push_back("released"); },
                                      [&] { ran.push_back("pressed"); }));
    press("ctrl+alt+k");
    ASSERT_TRUE(pumpUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"pressed", "released"}));

    // Re-binding to a combination another program holds keeps the working one.
    Hotkeys otherProgram({}, display->name());
    ASSERT_TRUE(otherProgram.registerHotkey(keyF5, control, HotkeyID{9, 9}));
    EXPECT_FALSE(center.registerHotkey("js:Ctrl+Option+K", OrvoCore::Hotkey(keyF5, false, false, true), {},
                                       [&] { ran.push_back("other"); }));
    press("ctrl+alt+k");
    ASSERT_TRUE(pumpUntil([&] { return ran.size() == 4; }));

    // Given back: a press of the key runs nothing. A hot key registered afterwards is
    // pressed next, so a callback of the key given back would run before its own.
    center.unregisterAll("js:");
    const auto marker = OrvoCore::Hotkey::fromText("Ctrl+Shift+K");
    ASSERT_TRUE(marker);
    ASSERT_TRUE(center.registerHotkey("js:Ctrl+Shift+K", *marker, [&] { ran.push_back("marker released"); },
                                      [&] { ran.push_back("marker pressed"); }));
    press("ctrl+alt+k");
    press("ctrl+shift+k");
    ASSERT_TRUE(pumpUntil([&] { return ran.size() >= 6; }));
    EXPECT_EQ(ran[4], "marker pressed");
    EXPECT_EQ(ran.size(), 6u);
    center.unregisterAll("js:");
}

}  // namespace

#endif  // ORVO_HAVE_DESKTOP_SERVICES
