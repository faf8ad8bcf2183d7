#pragma once
// Dictation: the key state machines that start and stop a recording, the running
// transcript of the recogniser's pieces, the check of an AI clean-up reply, and the
// placement and meter of the dictation panel. All plain values: the host observes the
// keyboard, the recogniser and the audio, calls these synchronously and acts on what
// comes back.
#include "OrvoCore/Export.hpp"
#include "Platform/Geometry.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

// Turns press, release and Escape of the dictation key into start, finish and cancel.
// Holding the key records while it is down (push to talk); a short tap starts a
// hands-free recording that the next press finishes. Times are seconds on one clock.
class DictationMachine {
public:
    struct State {
        enum class Kind : std::uint8_t { recording, idle, finishing };
        Kind kind = Kind::idle;
        double since = 0;   // recording only: time of the press that started it
        bool held = false;  // recording only: the key is still down since that press

        static State recording(double since, bool held) { return {Kind::recording, since, held}; }
        static State idle() { return {}; }
        static State finishing() { return {Kind::finishing, 0, false}; }

        // The payload counts only for recordings.
        friend bool operator==(const State& a, const State& b) {
            if (a.kind != b.kind) return false;
            return a.kind != Kind::recording || (a.since == b.since && a.held == b.held);
        }
    };

    enum class Action : std::uint8_t { none, start, finish, cancel };

    // A release sooner than this after the press (strictly) counts as a tap.
    double tapThreshold = 0.35;

    const State& state() const { return state_; }
    bool isRecording() const { return state_.kind == State::Kind::recording; }

    Action press(double time);
    Action release(double time);
    // The user pressed Escape: cancels any recording.
    Action escape();
    // Back to idle from any state; the only way out of finishing.
    void reset() { state_ = State::idle(); }

    friend bool operator==(const DictationMachine& a, const DictationMachine& b) {
        return a.state_ == b.state_ && a.tapThreshold == b.tapThreshold;
    }

private:
    State state_;
};

// The modifier keys that can serve as the dictation trigger. Stored as "Option",
// "Ctrl", "Cmd", "RightOption" and "RightCmd".
class ModifierKey {
public:
    enum Case : std::uint8_t { option, control, command, rightOption, rightCommand };

    constexpr ModifierKey(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    std::string_view rawValue() const;
    // "Option", "Control", "Command", "Right Option", "Right Command".
    std::string_view name() const;
    // The key's symbol ("⌥", "⌃", "⌘", "Right ⌥", "Right ⌘").
    std::string_view display() const;
    // macOS virtual key code of the right-hand key (61 right Option, 54 right Command).
    std::optional<std::uint16_t> rightKeyCode() const;

    // Exactly the five stored texts, case-sensitive ("ctrl" and "Control" give nothing).
    static std::optional<ModifierKey> fromRawValue(std::string_view text);
    static const std::array<ModifierKey, 5>& allCases();

private:
    Case value_;
};

// Which modifier keys are down after a change; `right` tells whether the right-hand key
// of the trigger's pair is down.
struct ModifierFlags {
    bool option = false;
    bool control = false;
    bool command = false;
    bool shift = false;
    bool right = false;
};

// Decides when a lone modifier key counts as pressed: held alone for `holdDelay`, with
// no other modifier, key or click in between. A spoiled use fires nothing until every
// modifier is up again.
class ModifierTrigger {
public:
    enum class Event : std::uint8_t { none, press, release, cancel };

    explicit ModifierTrigger(ModifierKey key) : key_(key) {}

    ModifierKey key() const { return key_; }
    // How long the key must be held alone before it counts as pressed (equality counts).
    double holdDelay = 0.2;

    // True while the key is held alone and not yet long enough: poll tick() meanwhile.
    bool isWaiting() const { return state_ == State::waiting; }

    // Called on every change of the modifier keys.
    Event flags(const ModifierFlags& flags, double time);
    // Fires press once the key has been held alone for holdDelay.
    Event tick(double time);
    // A non-modifier key went down.
    Event otherKey();
    // A mouse button went down.
    void click();

    friend bool operator==(const ModifierTrigger& a, const ModifierTrigger& b) {
        return a.key_ == b.key_ && a.holdDelay == b.holdDelay && a.state_ == b.state_ &&
               (a.state_ != State::waiting || a.since_ == b.since_);
    }

private:
    enum class State : std::uint8_t { waiting, idle, active, spoiled };
    ModifierKey key_;
    State state_ = State::idle;
    double since_ = 0;  // waiting only: when the key went down alone
};

// The recogniser's pieces as they arrive: every final piece, and the latest partial one.
struct Transcript {
    std::string finished;   // final pieces joined exactly as delivered
    std::string tentative;  // the latest partial piece

    // A final piece is appended to `finished` and clears `tentative`; a partial piece
    // replaces `tentative`.
    void add(std::string_view text, bool isFinal);
    // `finished` followed by `tentative`, every run of whitespace made one space, no
    // leading or trailing whitespace.
    std::string text() const;

    // The leading part of `current` that can be treated as settled, given the previous
    // partial result: the common prefix (by characters, canonical equivalence), cut back
    // to after its last space unless current is wholly a prefix of previous. A single
    // word still growing keeps the common prefix.
    static std::string stable(std::string_view previous, std::string_view current);

    // Texts compare by canonical equivalence.
    friend ORVO_EXPORT bool operator==(const Transcript& a, const Transcript& b);
};

// The instruction sent with dictated text for an AI clean-up, and the check of its reply.
namespace VoiceCleanup {

extern const std::string_view defaultPrompt;

// The text to use: the trimmed reply without one wrapping pair of quotes or backtick
// fences (unless the raw text itself starts that way), or the trimmed raw text when the
// reply is absent, empty or more than twice as long as the raw text plus 40 characters.
std::string result(std::string_view raw, const std::optional<std::string>& cleaned);

}  // namespace VoiceCleanup

// The dictation panel near the text caret. Screen coordinates in points, y growing
// upwards (a rectangle's minY is its bottom edge).
namespace VoiceLayout {

// Seconds after which the panel offers cancelling.
constexpr double cancelAfter = 4;

// Where the panel's origin goes: below the caret (or above it when below does not fit),
// kept on the screen; centred 64 points above the screen's bottom edge when there is no
// usable caret (absent, not finite, height not in (0, 400), or off the screen).
Platform::Point origin(const std::optional<Platform::Rect>& caret, Platform::Size size, const Platform::Rect& screen);

bool offersCancel(double waited);

// Meter value in 0...1 for a root-mean-square amplitude: -50 dBFS gives 0 and -10 dBFS
// gives 1, linearly in decibels (single precision).
float level(float rms);

}  // namespace VoiceLayout

}  // namespace OrvoCore

template <>
struct std::hash<OrvoCore::ModifierKey> {
    std::size_t operator()(OrvoCore::ModifierKey key) const noexcept {
        return std::hash<int>()(static_cast<int>(static_cast<OrvoCore::ModifierKey::Case>(key)));
    }
};

ORVO_EXPORT_END
