/*
 * Checks the logic behind dictation: when a recording starts and ends, when a held modifier key
 * counts as a trigger, how recognised text is put together and cleaned, and where the panel goes.
 * Both state machines take the time as a plain number with each call, so the tests replay exact
 * timings without a clock or any waiting. Their calls build on each other within a test, and the
 * order of the lines matters there. The text and layout parts are functions of their arguments and
 * are mostly checked through tables of input and expected output.
 */
#include "OrvoCore/Dictation.hpp"

#include "Platform/Text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

using namespace OrvoCore;
using Action = DictationMachine::Action;
using State = DictationMachine::State;
using Event = ModifierTrigger::Event;
using Platform::Point;
using Platform::Rect;
using Platform::Size;

namespace {

// ---------------------------------------------------------------- DictationMachine

TEST(DictationMachine, TapTurnsHandsFreeAndNextPressFinishes) {
    DictationMachine machine;
    EXPECT_EQ(machine.state(), State::idle());
    EXPECT_EQ(machine.tapThreshold, 0.35);
    EXPECT_FALSE(machine.isRecording());

    // The second value in the recording state tells whether the key is still held: true after the
    // press, false once a tap has turned the recording hands-free.
    EXPECT_EQ(machine.press(10.0), Action::start);
    EXPECT_EQ(machine.state(), State::recording(10.0, true));
    // 10.2 - 10.0 is about 0.2 seconds, below the threshold of 0.35, so this is a tap and the
    // recording goes on without the key.
    EXPECT_EQ(machine.release(10.2), Action::none);
    EXPECT_EQ(machine.state(), State::recording(10.0, false));
    EXPECT_TRUE(machine.isRecording());
    EXPECT_EQ(machine.release(11.0), Action::none);  // a hands-free recording ignores releases
    EXPECT_EQ(machine.press(15.0), Action::finish);
    EXPECT_EQ(machine.state(), State::finishing());
    EXPECT_FALSE(machine.isRecording());

    // Nothing but reset leaves finishing.
    EXPECT_EQ(machine.press(16.0), Action::none);
    EXPECT_EQ(machine.release(16.1), Action::none);
    EXPECT_EQ(machine.escape(), Action::none);
    EXPECT_EQ(machine.state(), State::finishing());
    machine.reset();
    EXPECT_EQ(machine.state(), State::idle());
    EXPECT_EQ(machine.press(20.0), Action::start);
}

TEST(DictationMachine, HoldFinishesOnReleaseAndTheTapTestIsStrict) {
    DictationMachine machine;
    // 0.5, 2.0 and 2.5 are exact in binary, so the held time equals the threshold without any
    // rounding. That is what makes the boundary check below reliable.
    machine.tapThreshold = 0.5;
    machine.press(2.0);
    // The repeat must not move the start time. Measured from 2.1, the release at 2.5 would be only
    // 0.4 seconds later and would count as a tap.
    EXPECT_EQ(machine.press(2.1), Action::none);  // a repeated key-down while held
    EXPECT_EQ(machine.state(), State::recording(2.0, true));
    EXPECT_EQ(machine.release(2.5), Action::finish);  // exactly the threshold is no tap
    EXPECT_EQ(machine.state(), State::finishing());

    DictationMachine other;
    other.tapThreshold = 0.5;
    EXPECT_NE(machine, other);
    other.press(2.0);
    other.release(2.5);
    // This machine never saw the repeated key-down, so equality also shows that the repeat left no
    // trace.
    EXPECT_EQ(machine, other);
}

TEST(DictationMachine, EscapeCancelsOnlyRecordings) {
    DictationMachine machine;
    EXPECT_EQ(machine.escape(), Action::none);
    EXPECT_EQ(machine.release(1.0), Action::none);
    EXPECT_EQ(machine.state(), State::idle());

    machine.press(1.0);
    EXPECT_EQ(machine.escape(), Action::cancel);
    EXPECT_EQ(machine.state(), State::idle());

    // Cancelling leads straight to idle and not to finishing, so the next press records at once
    // without a reset.
    machine.press(2.0);
    machine.release(2.1);
    EXPECT_EQ(machine.escape(), Action::cancel);  // hands-free too
    EXPECT_EQ(machine.state(), State::idle());
}

// ---------------------------------------------------------------- ModifierKey

TEST(ModifierKey, StoredTextsNamesAndCodes) {
    // raw is the stored text and name the one for display; they differ for four of the five keys.
    // A code is present only for the triggers bound to a right-hand key.
    struct Row {
        ModifierKey key;
        const char* raw;
        const char* name;
        std::optional<std::uint16_t> code;
    };
    const Row rows[] = {
        {ModifierKey::option, "Option", "Option", std::nullopt},
        {ModifierKey::control, "Ctrl", "Control", std::nullopt},
        {ModifierKey::command, "Cmd", "Command", std::nullopt},
        {ModifierKey::rightOption, "RightOption", "Right Option", 61},
        {ModifierKey::rightCommand, "RightCmd", "Right Command", 54},
    };
    // ASSERT rather than EXPECT, because the loop indexes allCases by row and would run past its
    // end if it were shorter.
    ASSERT_EQ(ModifierKey::allCases().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(ModifierKey::allCases()[i], row.key);
        EXPECT_EQ(row.key.rawValue(), row.raw);
        EXPECT_EQ(row.key.name(), row.name);
        EXPECT_EQ(row.key.rightKeyCode(), row.code);
        EXPECT_EQ(ModifierKey::fromRawValue(row.raw), row.key);
    }
    EXPECT_EQ(ModifierKey(ModifierKey::option).display(), "\u2325");
    EXPECT_EQ(ModifierKey(ModifierKey::control).display(), "\u2303");
    EXPECT_EQ(ModifierKey(ModifierKey::command).display(), "\u2318");
    EXPECT_EQ(ModifierKey(ModifierKey::rightCommand).display(), "Right \u2318");
    EXPECT_FALSE(ModifierKey(ModifierKey::rightOption).display().empty());

    // Parsing is exact: other letter case, a trailing space, or a display name such as "Control"
    // instead of the stored "Ctrl" gives nothing.
    for (const char* text : {"ctrl", "Control", "", "option", "Cmd ", "RightCommand"})
        EXPECT_FALSE(ModifierKey::fromRawValue(text).has_value()) << text;

    // Needs a hash for ModifierKey, and five entries remain only if no two cases compare equal.
    std::unordered_set<ModifierKey> set(ModifierKey::allCases().begin(), ModifierKey::allCases().end());
    EXPECT_EQ(set.size(), 5u);
}

// ---------------------------------------------------------------- ModifierTrigger

// A trigger is idle (not spoiled) exactly when the key alone starts waiting; probe a copy.
bool startsWaiting(ModifierTrigger trigger, ModifierFlags alone) {
    trigger.flags(alone, 100.0);
    return trigger.isWaiting();
}

TEST(ModifierTrigger, HoldAloneFiresPressThenRelease) {
    ModifierTrigger trigger(ModifierKey::option);
    EXPECT_EQ(trigger.holdDelay, 0.2);
    // 0.25, 1.0, 1.125 and 1.25 are exact in binary, so the tick at 1.25 meets the delay without a
    // rounding error.
    trigger.holdDelay = 0.25;
    EXPECT_EQ(trigger.flags({.option = true}, 1.0), Event::none);
    EXPECT_TRUE(trigger.isWaiting());
    EXPECT_EQ(trigger.flags({.option = true}, 1.2), Event::none);  // since stays 1.0
    EXPECT_EQ(trigger.tick(1.125), Event::none);
    // Had the second flags call restarted the wait at 1.2, only about 0.05 seconds would have
    // passed here and no press would come.
    EXPECT_EQ(trigger.tick(1.25), Event::press);  // exactly the delay counts
    EXPECT_FALSE(trigger.isWaiting());
    EXPECT_EQ(trigger.tick(2.0), Event::none);
    // Once the press is out, another modifier does not end the hold. Designated initialisers must
    // name the fields in the order of their declaration.
    EXPECT_EQ(trigger.flags({.option = true, .shift = true}, 1.3), Event::none);  // still active
    trigger.click();                                                              // no change either
    EXPECT_EQ(trigger.flags({}, 1.4), Event::release);
    EXPECT_TRUE(startsWaiting(trigger, {.option = true}));  // idle again

    ModifierTrigger fresh(ModifierKey::option);
    fresh.holdDelay = 0.25;
    // After a full press and release nothing is left over, neither the state nor an old start
    // time.
    EXPECT_EQ(trigger, fresh);
}

TEST(ModifierTrigger, KeyUpWhileWaitingGoesIdle) {
    ModifierTrigger trigger(ModifierKey::control);
    trigger.flags({.control = true}, 1.0);
    // The key was down for about 0.1 seconds, less than the default delay of 0.2. No press was
    // reported, so no release is reported either.
    EXPECT_EQ(trigger.flags({}, 1.1), Event::none);
    EXPECT_FALSE(trigger.isWaiting());
    EXPECT_EQ(trigger.tick(5.0), Event::none);
    EXPECT_TRUE(startsWaiting(trigger, {.control = true}));
}

TEST(ModifierTrigger, AnotherModifierSpoilsUntilAllAreUp) {
    ModifierTrigger trigger(ModifierKey::option);
    EXPECT_EQ(trigger.flags({.option = true, .command = true}, 1.0), Event::none);
    EXPECT_FALSE(trigger.isWaiting());
    // Letting go of Command is not enough: as long as any modifier stays down the hold remains
    // spoiled, and a long wait does not fire it.
    EXPECT_EQ(trigger.flags({.option = true}, 1.1), Event::none);  // still spoiled
    EXPECT_FALSE(trigger.isWaiting());
    EXPECT_EQ(trigger.tick(9.0), Event::none);
    trigger.flags({.shift = true}, 1.2);  // key up but shift still down: spoiled
    EXPECT_FALSE(startsWaiting(trigger, {.option = true}));
    trigger.flags({}, 1.3);
    EXPECT_TRUE(startsWaiting(trigger, {.option = true}));

    // An added modifier while waiting spoils as well.
    ModifierTrigger waiting(ModifierKey::command);
    // The wait has already begun when Control joins, so this covers the way from waiting to
    // spoiled, not a spoiled start.
    waiting.flags({.command = true}, 1.0);
    waiting.flags({.control = true, .command = true}, 1.1);
    EXPECT_FALSE(waiting.isWaiting());
    EXPECT_EQ(waiting.tick(5.0), Event::none);
}

TEST(ModifierTrigger, RightHandTriggersNeedTheRightKey) {
    ModifierTrigger command(ModifierKey::rightCommand);
    // The left Command neither starts a wait nor spoils the trigger: the right one is accepted
    // next without all keys having been up in between.
    command.flags({.command = true, .right = false}, 1.0);
    EXPECT_FALSE(command.isWaiting());
    command.flags({.command = true, .right = true}, 1.1);
    EXPECT_TRUE(command.isWaiting());

    // Either hand counts for the plain triggers.
    EXPECT_TRUE(startsWaiting(ModifierTrigger(ModifierKey::option), {.option = true, .right = true}));

    // Spoiled right Option: `right` alone is "all up"; the left Option still holds it.
    ModifierTrigger option(ModifierKey::rightOption);
    option.flags({.option = true, .shift = true, .right = true}, 1.0);
    // Shift and the right Option are up now, but the left Option still sets the option flag, so
    // the probe with the right key finds the trigger spoiled.
    option.flags({.option = true, .right = false}, 1.1);
    EXPECT_FALSE(startsWaiting(option, {.option = true, .right = true}));
    option.flags({.right = true}, 1.2);
    EXPECT_TRUE(startsWaiting(option, {.option = true, .right = true}));
}

TEST(ModifierTrigger, OtherKeysAndClicks) {
    ModifierTrigger waiting(ModifierKey::option);
    waiting.flags({.option = true}, 1.0);
    // No press was reported yet, so there is nothing to cancel and the hold is spoiled silently.
    EXPECT_EQ(waiting.otherKey(), Event::none);
    EXPECT_FALSE(waiting.isWaiting());
    EXPECT_EQ(waiting.tick(2.0), Event::none);

    ModifierTrigger active(ModifierKey::option);
    active.flags({.option = true}, 1.0);
    ASSERT_EQ(active.tick(1.5), Event::press);
    // Here the press is already out, so the caller is told to cancel. This is the difference from
    // the waiting case above.
    EXPECT_EQ(active.otherKey(), Event::cancel);
    EXPECT_EQ(active.flags({}, 1.6), Event::none);  // the spoiled hold gives no release
    EXPECT_EQ(active.otherKey(), Event::none);

    ModifierTrigger clicked(ModifierKey::option);
    clicked.flags({.option = true}, 1.0);
    // A click spoils a hold that is still waiting, whereas an active one ignores it.
    clicked.click();
    EXPECT_FALSE(clicked.isWaiting());
    EXPECT_EQ(clicked.tick(2.0), Event::none);

    // While idle, other keys and clicks have no effect; in particular they do not spoil the next
    // hold.
    ModifierTrigger idle(ModifierKey::option);
    EXPECT_EQ(idle.otherKey(), Event::none);
    idle.click();
    EXPECT_TRUE(startsWaiting(idle, {.option = true}));
}

// ---------------------------------------------------------------- Transcript

TEST(Transcript, PiecesAccumulateAndWhitespaceCollapses) {
    Transcript transcript;
    transcript.add("Hello ", true);
    transcript.add("wor", false);
    EXPECT_EQ(transcript.text(), "Hello wor");
    // A final piece is appended to the finished text and clears the tentative one: "Hello " plus
    // "world." replaces the guess "wor" instead of following it.
    transcript.add("world.", true);
    EXPECT_EQ(transcript.finished, "Hello world.");
    EXPECT_EQ(transcript.tentative, "");
    EXPECT_EQ(transcript.text(), "Hello world.");

    // Pieces are joined without an added space, so a piece has to bring its own.
    Transcript joined;
    joined.add("Hello", true);
    joined.add("world", true);
    EXPECT_EQ(joined.text(), "Helloworld");

    // The two parts are joined first and collapsed afterwards, so the line break at the end of one
    // and the space at the start of the other become a single space.
    EXPECT_EQ((Transcript{"a  b\n", " c"}).text(), "a b c");
    // Other Unicode white space (no-break space, ideographic space, CRLF) separates too.
    EXPECT_EQ((Transcript{"\r\n a\u00A0\u00A0b\u3000", "c\u2028"}).text(), "a b c");
    EXPECT_EQ(Transcript{}.text(), "");

    // Equality by canonical equivalence.
    EXPECT_EQ((Transcript{"caf\u00E9", ""}), (Transcript{"cafe\u0301", ""}));
    // Both have the text "a", but equality compares the finished and tentative parts separately.
    EXPECT_NE((Transcript{"a", ""}), (Transcript{"", "a"}));
}

TEST(Transcript, StablePrefix) {
    // stable is the part of current that is expected to count as settled after previous.
    struct Row {
        const char* previous;
        const char* current;
        const char* stable;
    };
    // "hello wor" and "hello world" share nine characters, but the unfinished word is cut off and
    // "hello " remains. "one two three" and "one two thrice" likewise go back to the last space.
    // Without a space, "hel" followed by "help" keeps "hel", while "abc def" and "abx def" part
    // inside the first word and keep nothing.
    const Row rows[] = {
        {"hello wor", "hello world", "hello "},
        {"hel", "help", "hel"},
        {"abc def", "abx def", ""},
        {"hello world", "hello", "hello"},
        {"hello", "hello", "hello"},
        {"", "hi there", ""},
        {"", "hi", ""},
        {"one two three", "one two thrice", "one two "},
        {"x", "", ""},
        // Characters compare by canonical equivalence; the result is current's text.
        {"cafe\u0301 au", "caf\u00E9 bar", "caf\u00E9 "},
        // "e" is not a prefix of "é" (a whole character differs).
        {"e", "e\u0301", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Transcript::stable(row.previous, row.current), row.stable)
            << "'" << row.previous << "' -> '" << row.current << "'";
}

// ---------------------------------------------------------------- VoiceCleanup

TEST(VoiceCleanup, DefaultPrompt) {
    // Counts characters, not bytes. Together with the checks of the beginning and the end, this
    // makes a change in the prompt's length fail here.
    EXPECT_EQ(Platform::Text::characterCount(VoiceCleanup::defaultPrompt), 344u);
    EXPECT_EQ(VoiceCleanup::defaultPrompt.substr(0, 28), "Clean up this dictated text.");
    EXPECT_NE(VoiceCleanup::defaultPrompt.find("speaker's words"), std::string_view::npos);
    // The closing sentence is 33 characters long, so this compares the very end of the prompt.
    EXPECT_EQ(VoiceCleanup::defaultPrompt.substr(VoiceCleanup::defaultPrompt.size() - 33),
              "Reply with the cleaned text only.");
}

TEST(VoiceCleanup, ResultChoosesAndUnwraps) {
    // An absent cleaned text means there is none to use; a text of white space only is treated the
    // same way, and the trimmed raw text is the result.
    struct Row {
        const char* raw;
        std::optional<std::string> cleaned;
        const char* expected;
    };
    // White space is trimmed around the cleaned text and again inside a removed pair. In the
    // fourth row, unwrapping would turn "Hi" there." into a text with one stray quote; as the raw
    // text starts with a quote too, the quotes are left alone.
    const Row rows[] = {
        {" so um hi ", std::nullopt, "so um hi"},
        {" so um hi\n", " \n\t ", "so um hi"},
        {"hi there", "\"Hi there.\"", "Hi there."},
        {"\"hi\" there", "\"Hi\" there.\"", "\"Hi\" there.\""},  // raw starts with a quote: kept
        {"hi", "```\nHi.\n```", "Hi."},
        {"hi", "\u201CHi.\u201D", "Hi."},
        {"hi", "\" Hi. \"\n", "Hi."},
        // Pairs are tried in order, each once: quotes inside a fence come off too.
        {"hi", "\"```Hi.```\"", "Hi."},
        {"hi", "\u201C\"Hi.\"\u201D", "\"Hi.\""},
        {"hi", "```\"Hi.\"```", "\"Hi.\""},
        // The pair must be shorter than the text: a lone "\"" or a bare fence stays.
        {"hi", "\"", "\""},
        {"hi", "\"\"", "\"\""},
        {"hi", "``````", "``````"},
        {"hi", "\"\"\"", "\""},
        {"hi", "Hi.", "Hi."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(VoiceCleanup::result(row.raw, row.cleaned), row.expected)
            << "raw '" << row.raw << "' cleaned '" << row.cleaned.value_or("<absent>") << "'";
}

TEST(VoiceCleanup, LengthLimitCountsCharacters) {
    const std::string raw = " 0123456789 ";  // 10 characters once trimmed
    // For 10 raw characters a cleaned text of 60 is still accepted. One more character and it is
    // discarded as a whole, not shortened, and the trimmed raw text is returned.
    EXPECT_EQ(VoiceCleanup::result(raw, std::string(60, 'x')), std::string(60, 'x'));
    EXPECT_EQ(VoiceCleanup::result(raw, std::string(61, 'x')), "0123456789");
    // Characters, not bytes: 60 two-byte letters and 60 flags still fit.
    std::string letters, flags;
    // A flag consists of two code points and takes 8 bytes in UTF-8, so the flags are 480 bytes
    // and 120 code points but 60 characters. Counting anything smaller than a visible character
    // would reject them.
    for (int i = 0; i < 60; ++i) letters += "\u00E9", flags += "\U0001F1EB\U0001F1F7";
    EXPECT_EQ(VoiceCleanup::result(raw, letters), letters);
    EXPECT_EQ(VoiceCleanup::result(raw, flags), flags);
    // The limit is measured after unwrapping.
    EXPECT_EQ(VoiceCleanup::result(raw, "\"" + std::string(60, 'x') + "\""), std::string(60, 'x'));
}

// ---------------------------------------------------------------- VoiceLayout

TEST(VoiceLayout, OriginBelowAboveClampedOrCentred) {
    // The y axis points up. Below the caret means 400 - 8 - 50 = 342, with a gap of 8 and a panel
    // height of 50; above it means 20 + 18 + 8 = 46. Sideways the panel keeps 8 from the edges, so
    // x lies between 8 and 1000 - 200 - 8 = 792.
    const Rect screen(0, 0, 1000, 800);
    const Size panel{200, 50};
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* what;
        std::optional<Rect> caret;
        Point expected;
    };
    // The fallback position is centred across, (1000 - 200) / 2 = 400, and 64 above the lower edge
    // of the screen.
    const Point centred{400, 64};
    // A caret is ignored when it is missing, has no height or too much, is not finite, or lies off
    // the screen. Negative sizes are no such case: (302, 420, -2, -20) is the same rectangle as
    // (300, 400, 2, 20).
    const Row rows[] = {
        {"below the caret", Rect(300, 400, 2, 20), {300, 342}},
        {"zero-width caret still counts", Rect(300, 400, 0, 20), {300, 342}},
        {"below does not fit: above", Rect(300, 20, 2, 18), {300, 46}},
        {"left edge", Rect(2, 400, 2, 20), {8, 342}},
        {"right edge", Rect(990, 400, 2, 20), {792, 342}},
        {"top edge", Rect(300, 790, 2, 20), {300, 732}},
        {"flipped caret is standardised", Rect(302, 420, -2, -20), {300, 342}},
        {"no caret", std::nullopt, centred},
        {"height 400", Rect(300, 100, 2, 400), centred},
        {"height 0", Rect(300, 100, 2, 0), centred},
        {"infinite width", Rect(300, 100, inf, 20), centred},
        {"not-a-number height", Rect(300, 100, 2, nan), centred},
        {"off the screen", Rect(2000, 100, 2, 20), centred},
        {"infinite origin", Rect(inf, 100, 2, 20), centred},
    };
    for (const Row& row : rows) EXPECT_EQ(VoiceLayout::origin(row.caret, panel, screen), row.expected) << row.what;

    // A panel wider than the screen: the upper bound wins.
    EXPECT_EQ(VoiceLayout::origin(Rect(10, 400, 2, 20), {1200, 50}, screen).x, -208);
    // Screens elsewhere: the fallback uses the screen's own midX and minY, unclamped.
    EXPECT_EQ(VoiceLayout::origin(std::nullopt, {2000, 50}, Rect(-1000, 200, 1000, 600)), (Point{-1500, 264}));
}

TEST(VoiceLayout, LevelAndCancel) {
    // The values fit a decibel scale, (20 * log10(x) + 50) / 40: 0.1 is -20 dB and gives 30 / 40,
    // 0.01 is -40 dB and gives 10 / 40. These two are compared with a tolerance because of
    // rounding in the logarithm.
    EXPECT_FLOAT_EQ(VoiceLayout::level(0.1f), 0.75f);
    EXPECT_FLOAT_EQ(VoiceLayout::level(0.01f), 0.25f);
    // By the same scale 1.0 would give 1.25 and 0.001 would give -0.25; both are clamped to the
    // range 0 to 1, so they compare exactly.
    EXPECT_EQ(VoiceLayout::level(1.0f), 1.0f);
    EXPECT_EQ(VoiceLayout::level(0.001f), 0.0f);
    EXPECT_EQ(VoiceLayout::level(0.0f), 0.0f);
    EXPECT_EQ(VoiceLayout::level(-0.5f), 0.0f);
    // Not-a-number passes through ordinary comparisons unnoticed, so its result of 0 is fixed here
    // separately; infinity is clamped to 1.
    EXPECT_EQ(VoiceLayout::level(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(VoiceLayout::level(std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ(VoiceLayout::level(std::numeric_limits<float>::denorm_min()), 0.0f);

    EXPECT_EQ(VoiceLayout::cancelAfter, 4.0);
    // The limit is inclusive: 3.9 seconds is too early and 4.0 is enough. A time that is not a
    // number never offers cancelling.
    EXPECT_FALSE(VoiceLayout::offersCancel(3.9));
    EXPECT_TRUE(VoiceLayout::offersCancel(4.0));
    EXPECT_FALSE(VoiceLayout::offersCancel(std::nan("")));
}

}  // namespace
