/*
 * Checks hot keys in two layers. First comes the value type: reading typed text, writing text,
 * glyphs and JSON, and comparing and hashing. Then comes the center, which ties names to
 * combinations and callbacks on top of a service that the tests drive by hand. A press enters the
 * service, reaches the center by id, and the center passes the matching callback to a queue that
 * runs only when a test drains it. The last fixture makes the service answer later, so requests
 * can be granted, declined or overtaken while they wait.
 */
#include "OrvoCore/Hotkey.hpp"

#include "Platform/InProcessHotkeyService.hpp"
#include "Platform/Json.hpp"
#include "Platform/Text.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

using OrvoCore::Hotkey;
using OrvoCore::HotkeyCenter;
using Platform::HotkeyEvent;
using Platform::HotkeyID;
using Platform::InProcessHotkeyService;

namespace {

// ------------------------------------------------------------------------------ Hotkey
// Every key has a name of its own, typed in any case or in the web's form, which reads as
// that key; letters, digits and function keys read as the platform's virtual key codes.
TEST(Hotkey, KeyNamesReadAsTheirKeys) {
    std::set<std::string> names;
    for (const auto& key : Hotkey::keys()) {
        const std::string name(key.name);
        // Names are stored in lower case, so two keys whose names differ only in case would
        // collide here and fail.
        EXPECT_TRUE(names.insert(Platform::Text::lowercased(name)).second) << name;
        for (const std::string& typed : {name, Platform::Text::lowercased(name)}) {
            const auto hotkey = Hotkey::fromText("Cmd+" + typed);
            ASSERT_TRUE(hotkey) << typed;
            EXPECT_EQ(hotkey->keyCode, key.keyCode) << typed;
        }
    }
    // Pins the size of the key table; adding or removing a key means changing this number too.
    EXPECT_EQ(names.size(), 74u);
    // The codes are not in alphabetical or numeric order: A is 0 but Z is 6, and 1 is 18 but 0 is
    // 29. A code can therefore not be computed from the character.
    const std::pair<const char*, std::uint32_t> codes[] = {{"A", 0},     {"KeyZ", 6},   {"0", 29},  {"Digit1", 18},
                                                           {"F1", 122},  {"F12", 111},  {"Space", 49}};
    for (const auto& [typed, code] : codes) {
        const auto hotkey = Hotkey::fromText(std::string("Ctrl+") + typed);
        ASSERT_TRUE(hotkey) << typed;
        EXPECT_EQ(hotkey->keyCode, code) << typed;
    }
    EXPECT_FALSE(Hotkey::fromText("Cmd+F13"));
}

// The text is split at "+" and empty pieces are dropped, so "Cmd++K" and "+Cmd+K+" still read as
// Cmd+K. A piece holding just a blank is kept and refused. The last piece must be a key, which
// rules out "Cmd+Shift". The web prefixes are case-sensitive: "KeyK" reads as K, "keyk" does not.
TEST(Hotkey, Parsing) {
    struct Case {
        const char* text;
        std::optional<Hotkey> hotkey;
    };
    // After the key code the flags are command, option, control, shift, in that order, and those
    // left out are false. Swapped flags still compile, so check the order when adding cases.
    const Hotkey cmdShiftK(40, true, false, false, true);
    const Case cases[] = {
        {"Cmd+Shift+K", cmdShiftK},
        {" cmd + shift + KeyK ", cmdShiftK},
        {"\u2318+\u21E7+k", cmdShiftK},
        {"Meta+Shift+k", cmdShiftK},
        {"SHIFT+COMMAND+K", cmdShiftK},
        {"Cmd+Cmd+Shift+K", cmdShiftK},  // a word may repeat
        {"Ctrl+Option+Digit1", Hotkey(18, false, true, true, false)},
        {"control+alt+opt+1", Hotkey(18, false, true, true, false)},
        {"\u2303+\u2325+F12", Hotkey(111, false, true, true, false)},
        {"Cmd+Enter", Hotkey(36, true)},
        {"Cmd+Backspace", Hotkey(51, true)},
        {"Cmd+ArrowUp", Hotkey(126, true)},
        {"cmd+space", Hotkey(49, true)},
        {"K", Hotkey(40)},
        {"Cmd++K", Hotkey(40, true)},
        {"+Cmd+K+", Hotkey(40, true)},
        {"Cmd+\u212Aey\u212A", Hotkey(40, true)},  // KELVIN SIGN: "Key" by canonical equivalence, "K" ignoring case
        {"Cmd+Digit", std::nullopt},
        {"Cmd+KeyKK", std::nullopt},
        {"Cmd+", std::nullopt},
        {"Cmd+ ", std::nullopt},
        {"Cmd+ +K", std::nullopt},  // a blank modifier is no modifier word
        {"Hyper+K", std::nullopt},
        {"Cmd+keyk", std::nullopt},
        {"Cmd+Shift", std::nullopt},
        {"", std::nullopt},
        {"+++", std::nullopt},
        {"Cmd+F13", std::nullopt},
        {"Cmd+K\u0301", std::nullopt},
        {"Cmd+\xFF", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Hotkey::fromText(c.text), c.hotkey) << c.text;
}

// The output order is fixed as Ctrl, Option, Shift, Cmd, whatever order was typed. Keys that can
// be typed in several ways get one name: "Cmd+Enter" reads as code 36, which is written
// "Cmd+Return". A code outside the table, such as 999, is written as "?".
TEST(Hotkey, TextAndGlyphForms) {
    struct Case {
        Hotkey hotkey;
        const char* text;
        const char* display;
    };
    const Case cases[] = {
        {Hotkey(40, true, false, false, true), "Shift+Cmd+K", "\u21E7\u2318K"},
        {Hotkey(18, false, true, true, false), "Ctrl+Option+1", "\u2303\u2325" "1"},
        {Hotkey(36, true), "Cmd+Return", "\u2318\u21A9"},
        {Hotkey(51, true), "Cmd+Delete", "\u2318\u232B"},
        {Hotkey(123, false, false, true), "Ctrl+Left", "\u2303\u2190"},
        {Hotkey(49, true, true, true, true), "Ctrl+Option+Shift+Cmd+Space", "\u2303\u2325\u21E7\u2318Space"},
        {Hotkey(42), "Backslash", "\\"},
        {Hotkey(999, true), "Cmd+?", "\u2318?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.hotkey.text(), c.text);
        EXPECT_EQ(c.hotkey.display(), c.display) << c.text;
    }
}

TEST(Hotkey, TextFormReadsBackForEveryKeyAndModifierSet) {
    for (const auto& key : Hotkey::keys()) {
        // The 16 values of bits cover every set of the four modifiers: 1 is command, 2 option, 4
        // control, 8 shift. With bits 9 and key code 40 the text is "Shift+Cmd+K".
        for (int bits = 0; bits < 16; ++bits) {
            Hotkey h(key.keyCode, bits & 1, bits & 2, bits & 4, bits & 8);
            EXPECT_EQ(Hotkey::fromText(h.text()), h) << h.text();
        }
    }
}

TEST(Hotkey, ModifiersEqualityAndHash) {
    // The mask adds 256 for command, 512 for shift, 2048 for option and 4096 for control. Command
    // with shift gives 256 + 512 = 768, and all four give 6912.
    EXPECT_EQ(Hotkey(40, true, false, false, true).carbonModifiers(), 768u);
    EXPECT_EQ(Hotkey(40, true, true, true, true).carbonModifiers(), 6912u);
    EXPECT_EQ(Hotkey(40, false, true).carbonModifiers(), 2048u);
    EXPECT_EQ(Hotkey(40, false, false, true).carbonModifiers(), 4096u);
    EXPECT_FALSE(Hotkey(40).hasModifier());
    // Shift alone does not count as a modifier, since Shift with a letter is ordinary typing.
    EXPECT_FALSE(Hotkey(40, false, false, false, true).hasModifier());
    EXPECT_TRUE(Hotkey(40, false, true).hasModifier());
    EXPECT_TRUE(Hotkey(40, false, false, true).hasModifier());

    std::unordered_set<Hotkey> set;
    for (int bits = 0; bits < 16; ++bits) set.insert(Hotkey(40, bits & 1, bits & 2, bits & 4, bits & 8));
    // Command alone is already in the set from bits = 1, so this insert must not grow it. That
    // holds only while equal hot keys have equal hashes.
    set.insert(Hotkey(40, true));
    EXPECT_EQ(set.size(), 16u);
    EXPECT_NE(Hotkey(40, true), Hotkey(41, true));
}

TEST(Hotkey, JSON) {
    Hotkey h = Hotkey::fromJSON(R"({"keyCode": 40, "command": true, "option": false, "control": false, "shift": true})");
    EXPECT_EQ(h, Hotkey(40, true, false, false, true));
    EXPECT_EQ(Hotkey::fromJSON(h.toJSON()), h);
    // The written form is compact with its keys in alphabetical order, so the same hot key gives
    // the same text each time, whatever the order of the input.
    EXPECT_EQ(h.toJSON(), R"({"command":true,"control":false,"keyCode":40,"option":false,"shift":true})");
    // A number with a zero fraction counts as whole, so 40.0 is accepted while 40.5 is refused
    // below. The next check takes the largest 32-bit value, 4294967295; one more is refused.
    EXPECT_EQ(Hotkey::fromJSON(R"({"keyCode":40.0,"command":false,"option":false,"control":false,"shift":false})"),
              Hotkey(40));
    EXPECT_EQ(Hotkey::fromJSON(R"({"keyCode":4294967295,"command":false,"option":false,"control":false,"shift":false})")
                  .keyCode,
              4294967295u);

    // Each entry breaks one rule: a field left out, a number or null where a flag belongs, a flag
    // or string as key code, a value out of range, or a wrong outer shape. All must end in the
    // same exception type, so a caller has one thing to catch.
    for (const char* bad : {
             R"({"keyCode":40,"command":true,"option":false,"control":false})",
             R"({"keyCode":40,"command":1,"option":false,"control":false,"shift":true})",
             R"({"keyCode":true,"command":true,"option":false,"control":false,"shift":true})",
             R"({"keyCode":-1,"command":true,"option":false,"control":false,"shift":true})",
             R"({"keyCode":4294967296,"command":true,"option":false,"control":false,"shift":true})",
             R"({"keyCode":40.5,"command":true,"option":false,"control":false,"shift":true})",
             R"({"keyCode":"40","command":true,"option":false,"control":false,"shift":true})",
             R"({"keyCode":40,"command":null,"option":false,"control":false,"shift":true})",
             R"([40])",
             "not json",
         }) {
        EXPECT_THROW(Hotkey::fromJSON(bad), Platform::Json::DecodeError) << bad;
    }
}

// ------------------------------------------------------------------------ HotkeyCenter
// A center over an in-process service whose callbacks wait in a queue until the test
// runs it, as the main queue would.
struct HotkeyCenterTest : ::testing::Test {
    // Shared with the center, so a test can go on delivering events after the center is gone.
    std::shared_ptr<InProcessHotkeyService> service = std::make_shared<InProcessHotkeyService>();
    std::vector<std::function<void()>> queue;
    std::vector<std::string> ran;
    // Declared last on purpose: its initializer needs the service, and members are destroyed in
    // reverse order, so the center goes while the queue that its poster writes to still exists.
    std::unique_ptr<HotkeyCenter> center =
        std::make_unique<HotkeyCenter>(service, [this](std::function<void()> work) { queue.push_back(std::move(work)); });

    // The text is captured by value because the callback runs long after the argument is gone.
    HotkeyCenter::Callback note(std::string what) {
        return [this, what] { ran.push_back(what); };
    }
    // Takes the waiting work out before running it. A callback that posts more work then adds to a
    // fresh queue instead of growing the vector being walked, and that work waits for the next
    // drain.
    void drain() {
        auto work = std::move(queue);
        queue.clear();
        for (auto& w : work) w();
    }
    // Returns whether the service knew the combination, which tests use to tell a freed shortcut
    // from a silent callback.
    bool press(const Hotkey& h) { return service->press(h.keyCode, h.carbonModifiers()); }
    bool release(const Hotkey& h) { return service->release(h.keyCode, h.carbonModifiers()); }
};

// In the raw numbers that the service takes, this is (40, 256) and the next one is (18, 4096).
const Hotkey cmdK(40, true);
const Hotkey ctrl1(18, false, false, true);

TEST_F(HotkeyCenterTest, PressAndReleaseRunTheirCallbacksOnTheQueue) {
    // The release callback comes before the press callback in the argument list, which is easy to
    // swap.
    ASSERT_TRUE(center->registerHotkey("launcher", cmdK, note("up"), note("down")));
    EXPECT_TRUE(service->hasEventHandler());
    EXPECT_EQ(service->registeredID(40, 256), (HotkeyID{HotkeyCenter::signature, 1}));

    EXPECT_TRUE(press(cmdK));
    EXPECT_TRUE(ran.empty());  // never inside the service's event delivery
    EXPECT_TRUE(release(cmdK));
    drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"down", "up"}));

    // Without a release callback a release runs nothing.
    ran.clear();
    ASSERT_TRUE(center->registerHotkey("other", ctrl1, nullptr, note("ctrl1")));
    release(ctrl1);
    press(ctrl1);
    drain();
    EXPECT_EQ(ran, std::vector<std::string>{"ctrl1"});

    // Events for ids without callbacks, whatever their signature, are ignored.
    ran.clear();
    service->deliver(HotkeyID{HotkeyCenter::signature, 99}, HotkeyEvent::pressed);
    service->deliver(HotkeyID{0, 2}, HotkeyEvent::pressed);  // the signature is not compared
    drain();
    // The single entry comes from the second delivery: id 2 belongs to "other" and is found
    // although the signature is 0. Id 99 belongs to nobody and leaves nothing.
    EXPECT_EQ(ran, std::vector<std::string>{"ctrl1"});
}

TEST_F(HotkeyCenterTest, WithoutAPosterCallbacksRunAtOnce) {
    // Given no poster, this center runs the callback inside press itself, which is why nothing is
    // drained before the check.
    HotkeyCenter inline_(service);
    ASSERT_TRUE(inline_.registerHotkey("a", cmdK, nullptr, note("a")));
    press(cmdK);
    EXPECT_EQ(ran, std::vector<std::string>{"a"});
}

TEST_F(HotkeyCenterTest, RegisteringANameAgainReplacesIt) {
    ASSERT_TRUE(center->registerHotkey("a", cmdK, note("old up"), note("old")));
    // The name already holds this very combination, so the center must not treat its own
    // registration as a conflict. The replacement gets a new id, 2, and drops the old release
    // callback too: press and release leave just "new".
    ASSERT_TRUE(center->registerHotkey("a", cmdK, nullptr, note("new")));
    EXPECT_EQ(service->registeredCount(), 1u);
    EXPECT_EQ(center->id("a"), 2u);
    EXPECT_EQ(service->registeredID(40, 256), (HotkeyID{HotkeyCenter::signature, 2}));
    press(cmdK);
    release(cmdK);
    drain();
    EXPECT_EQ(ran, std::vector<std::string>{"new"});

    // Moving the name to another combination gives the first one back.
    ASSERT_TRUE(center->registerHotkey("a", ctrl1, nullptr, note("moved")));
    EXPECT_EQ(service->registeredCount(), 1u);
    EXPECT_FALSE(service->isRegistered(40, 256));
    EXPECT_FALSE(press(cmdK));
    press(ctrl1);
    drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"new", "moved"}));
}

TEST_F(HotkeyCenterTest, ARefusedRegistrationIsReportedAndKeepsTheWorkingShortcut) {
    ASSERT_TRUE(center->registerHotkey("a", cmdK, nullptr, note("a")));
    // Makes the service act as if another process held Control+1, so the next registration is
    // refused.
    service->holdElsewhere(18, 4096);
    EXPECT_FALSE(center->registerHotkey("a", ctrl1, nullptr, note("never")));
    EXPECT_EQ(center->hotkey("a"), cmdK);
    // "a" took id 1 and the refused attempt took 2, so 3 comes next.
    EXPECT_EQ(center->nextID(), 3u);  // the refused attempt used up its id
    press(cmdK);
    drain();
    EXPECT_EQ(ran, std::vector<std::string>{"a"});

    // A refused new name stores nothing.
    EXPECT_FALSE(center->registerHotkey("b", ctrl1, nullptr, note("never")));
    EXPECT_EQ(center->names(), std::vector<std::string>{"a"});
    // A combination another name of this process holds is refused too.
    EXPECT_FALSE(center->registerHotkey("c", cmdK, nullptr, note("never")));
    EXPECT_EQ(center->names(), std::vector<std::string>{"a"});
    // Keys the service has no key for are refused.
    EXPECT_FALSE(center->registerHotkey("d", Hotkey(999, true), nullptr, note("never")));

    service->releaseElsewhere(18, 4096);
    // The same name and combination that were refused above now succeed, so a refusal leaves
    // nothing behind that blocks a later try.
    EXPECT_TRUE(center->registerHotkey("b", ctrl1, nullptr, note("b")));
}

TEST_F(HotkeyCenterTest, NothingIsReportedDoneWhenTheServiceCannotDeliverEvents) {
    service->setUnavailable(true);
    EXPECT_FALSE(center->registerHotkey("a", cmdK, nullptr, note("a")));
    // Both sides are checked: the center has stored no name, and the service holds no combination
    // that could never fire.
    EXPECT_TRUE(center->names().empty());
    EXPECT_EQ(service->registeredCount(), 0u);
    // The handler is installed as soon as the service can take it.
    service->setUnavailable(false);
    EXPECT_TRUE(center->registerHotkey("a", cmdK, nullptr, note("a")));
    press(cmdK);
    drain();
    EXPECT_EQ(ran, std::vector<std::string>{"a"});
}

TEST_F(HotkeyCenterTest, UnregisterByNameAndByPrefix) {
    ASSERT_TRUE(center->registerHotkey("js:Cmd+K", cmdK, nullptr, note("k")));
    ASSERT_TRUE(center->registerHotkey("js:Ctrl+1", ctrl1, nullptr, note("1")));
    ASSERT_TRUE(center->registerHotkey("launcher", Hotkey(49, true, true), nullptr, note("launcher")));
    ASSERT_TRUE(center->registerHotkey("JS:upper", Hotkey(0, true), nullptr, note("upper")));

    // The prefix is compared with case, so "JS:upper" survives. The remaining names come back
    // sorted, capitals first, and not in the order of registration.
    center->unregisterAll("js:");
    EXPECT_EQ(center->names(), (std::vector<std::string>{"JS:upper", "launcher"}));
    EXPECT_EQ(service->registeredCount(), 2u);
    service->deliver(HotkeyID{HotkeyCenter::signature, 1}, HotkeyEvent::pressed);  // old id: no callback left
    drain();
    EXPECT_TRUE(ran.empty());

    center->unregister("launcher");
    // Unregistering a name twice, or one that was never registered, is allowed and changes
    // nothing.
    center->unregister("launcher");
    center->unregister("unknown");
    EXPECT_EQ(center->names(), std::vector<std::string>{"JS:upper"});
    EXPECT_EQ(service->registeredCount(), 1u);
    center->unregisterAll("");
    EXPECT_TRUE(center->names().empty());
    EXPECT_EQ(service->registeredCount(), 0u);
}

TEST_F(HotkeyCenterTest, CallbacksMayChangeTheCenter) {
    ASSERT_TRUE(center->registerHotkey("a", cmdK, nullptr, [this] { center->unregister("a"); }));
    auto otherService = std::make_shared<InProcessHotkeyService>();
    HotkeyCenter inline_(otherService);
    // The callback removes its own entry and then goes on to use its captures. The center must
    // therefore not run the stored function in place, or unregister would destroy the closure in
    // the middle of its call. The combination has to be free again at once, because "b2" takes it
    // within the same event.
    ASSERT_TRUE(inline_.registerHotkey("b", ctrl1, nullptr, [&] {
        inline_.unregister("b");
        inline_.registerHotkey("b2", ctrl1, nullptr, note("b2"));
    }));
    press(cmdK);
    otherService->press(ctrl1.keyCode, ctrl1.carbonModifiers());
    drain();
    EXPECT_TRUE(center->names().empty());
    EXPECT_EQ(inline_.names(), std::vector<std::string>{"b2"});
}

TEST_F(HotkeyCenterTest, IdsAreNeverReusedAndRunOutCleanly) {
    // Starts the ids at 4294967294, the last one the center hands out. The next registration is
    // refused before the service holds anything, instead of wrapping round to ids already used.
    HotkeyCenter nearlyDone(service, {}, std::numeric_limits<std::uint32_t>::max() - 1);
    EXPECT_TRUE(nearlyDone.registerHotkey("last", cmdK, nullptr, note("last")));
    EXPECT_EQ(nearlyDone.id("last"), 4294967294u);
    EXPECT_FALSE(nearlyDone.registerHotkey("more", ctrl1, nullptr, note("more")));
    EXPECT_FALSE(service->isRegistered(18, 4096));
    EXPECT_EQ(nearlyDone.hotkey("last"), cmdK);
}

TEST_F(HotkeyCenterTest, AGoneCenterGivesItsHotKeysBack) {
    ASSERT_TRUE(center->registerHotkey("a", cmdK, nullptr, note("a")));
    // The fixture still owns the service, so the center has to give back its combinations and
    // detach its handler itself. The delivery below would otherwise call into freed memory.
    center.reset();
    EXPECT_EQ(service->registeredCount(), 0u);
    service->deliver(HotkeyID{HotkeyCenter::signature, 1}, HotkeyEvent::pressed);  // must not reach a dead center
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(queue.empty());
}

// A service that asks the desktop (the portal) and answers later.
struct HotkeyCenterAskingTest : HotkeyCenterTest {
    // The base fixture is built first, so the service already exists when this body runs.
    HotkeyCenterAskingTest() { service->setAnswersLater(true); }
    std::vector<HotkeyCenter::Outcome> outcomes;
    HotkeyCenter::Answer recorder() {
        // The outcome arrives by reference and is copied into the list, in the order of the
        // answers; the tests index into it by that order.
        return [this](const HotkeyCenter::Outcome& outcome) { outcomes.push_back(outcome); };
    }
};

TEST_F(HotkeyCenterAskingTest, RequestsAreAnsweredWhenTheDesktopAnswers) {
    // The synchronous form cannot wait: it asks nothing.
    EXPECT_FALSE(center->registerHotkey("a", cmdK, nullptr, note("never")));
    EXPECT_EQ(service->waitingCount(), 0u);

    center->requestHotkey("a", cmdK, "Open the launcher", note("up"), note("down"), recorder());
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(center->names().empty());
    const auto request = service->waitingRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->keyCode, 40u);
    EXPECT_EQ(request->modifiers, 256u);
    EXPECT_EQ(request->name, "a");
    EXPECT_EQ(request->description, "Open the launcher");
    EXPECT_FALSE(center->setService(std::make_shared<InProcessHotkeyService>()));  // one is waiting

    // The user chose another combination: registered, with the desktop's words for it.
    ASSERT_TRUE(service->answerWaiting(std::nullopt, "Super+K"));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].registered);
    EXPECT_EQ(outcomes[0].trigger, "Super+K");
    EXPECT_EQ(center->names(), std::vector<std::string>{"a"});
    service->deliver(request->id, HotkeyEvent::pressed);
    service->deliver(request->id, HotkeyEvent::released);
    drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"down", "up"}));

    // The same combination again: the approved binding stays, with the new callbacks.
    center->requestHotkey("a", cmdK, "Open the launcher", nullptr, note("again"), recorder());
    // Nothing waits, so the user is not asked twice for a combination already approved. The
    // outcome comes at once with the remembered trigger text, and the old id still delivers, now
    // to the new callback.
    EXPECT_EQ(service->waitingCount(), 0u);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(outcomes[1].registered);
    EXPECT_EQ(outcomes[1].trigger, "Super+K");
    service->deliver(request->id, HotkeyEvent::pressed);
    service->deliver(request->id, HotkeyEvent::released);
    drain();
    EXPECT_EQ(ran.back(), "again");
    // The two earlier entries plus "again" make three; the release added nothing because this
    // request has no release callback.
    EXPECT_EQ(ran.size(), 3u);

    // Turned down: nothing stored, the working shortcut stays.
    center->requestHotkey("a", ctrl1, "Open the launcher", nullptr, note("never"), recorder());
    ASSERT_TRUE(service->answerWaiting(Platform::HotkeyService::Refusal::declined));
    EXPECT_FALSE(outcomes[2].registered);
    EXPECT_EQ(outcomes[2].refusal, Platform::HotkeyService::Refusal::declined);
    EXPECT_EQ(center->hotkey("a"), cmdK);
    EXPECT_TRUE(service->isRegistered(40, 256));

    // Moved to another combination: the old one is given back once the new one is bound.
    center->requestHotkey("a", ctrl1, "Open the launcher", nullptr, note("moved"), recorder());
    // The old combination stays bound while the desktop is asking, so the user is never without a
    // working shortcut.
    EXPECT_TRUE(service->isRegistered(40, 256));
    ASSERT_TRUE(service->answerWaiting());
    EXPECT_TRUE(outcomes[3].registered);
    EXPECT_FALSE(service->isRegistered(40, 256));
    EXPECT_EQ(center->hotkey("a"), ctrl1);
    EXPECT_EQ(service->registeredCount(), 1u);
}

TEST_F(HotkeyCenterAskingTest, RequestsOvertakenBeforeTheirAnswerAreGivenBack) {
    // Unregistered while the desktop asks: given back once bound, and answered as withdrawn.
    center->requestHotkey("a", cmdK, "a", nullptr, note("a"), recorder());
    // The service cannot take the question back, so the answer still binds the keys. The center
    // then has to release them and report the request as withdrawn, which tells the caller that
    // nobody declined it.
    center->unregister("a");
    ASSERT_TRUE(service->answerWaiting());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].registered);
    EXPECT_TRUE(outcomes[0].withdrawn);
    EXPECT_EQ(service->registeredCount(), 0u);
    EXPECT_TRUE(center->names().empty());

    // Two requests of one name: the newer one wins, whichever way the older one went.
    center->requestHotkey("b", cmdK, "b", nullptr, note("b old"), recorder());
    center->requestHotkey("b", ctrl1, "b", nullptr, note("b new"), recorder());
    ASSERT_TRUE(service->answerWaiting());  // the older one, bound while the newer one waits
    EXPECT_EQ(center->hotkey("b"), cmdK);
    ASSERT_TRUE(service->answerWaiting());
    EXPECT_EQ(center->hotkey("b"), ctrl1);
    EXPECT_EQ(service->registeredCount(), 1u);
    EXPECT_TRUE(service->isRegistered(18, 4096));

    // Withdrawn with a prefix while waiting.
    center->requestHotkey("js:c", Hotkey(0, true), "c", nullptr, note("c"), recorder());
    center->unregisterAll("js:");
    ASSERT_TRUE(service->answerWaiting());
    EXPECT_FALSE(service->isRegistered(0, 256));
    EXPECT_EQ(center->names(), std::vector<std::string>{"b"});
    // One outcome for each request: the withdrawn "a", both requests for "b", and "c". A request
    // that has been overtaken is still answered.
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_FALSE(outcomes[3].registered);
    EXPECT_TRUE(outcomes[3].withdrawn);
}

TEST(HotkeyCenterShared, IsOneCenterOverAnInProcessService) {
    HotkeyCenter& shared = HotkeyCenter::shared();
    EXPECT_EQ(&shared, &HotkeyCenter::shared());
    // The cast fails, and the test stops here, if the shared center sits on another kind of
    // service.
    auto service = std::dynamic_pointer_cast<InProcessHotkeyService>(shared.service());
    ASSERT_TRUE(service);
    bool pressed = false;
    ASSERT_TRUE(shared.registerHotkey("test:shared", Hotkey(3, true, true), nullptr, [&] { pressed = true; }));
    EXPECT_FALSE(shared.setService(std::make_shared<InProcessHotkeyService>()));  // hot keys are registered
    // 256 | 2048 is command with option. The shared center has no poster here, so the flag is set
    // before press returns.
    service->press(3, 256 | 2048);
    EXPECT_TRUE(pressed);
    // The shared center outlives this test and its callback refers to the local flag, so the entry
    // has to be removed before the function ends.
    shared.unregisterAll("test:");
}

}  // namespace
