#pragma once
// System-wide hot keys: the desktop's service that lets one program claim a key
// combination and be told when it is pressed and released, whichever window has the
// focus. Implementations: the in-process one (InProcessHotkeyService.hpp) for tests and
// the headless runtime; a display server's key grabs, or the desktop portal that asks the
// user, for the real desktop.
//
// Key codes are the virtual key codes of the ANSI keyboard layout that Hotkey::keys()
// lists (A 0, S 1, ..., Return 36, F1 122); modifiers are the bits command 256,
// shift 512, option 2048 and control 4096. An implementation maps both to its own terms
// (under X11: a key code of the current keyboard and Mod4, ShiftMask, Mod1 and
// ControlMask, grabbed once for each combination of the lock modifiers).
#include "Platform/Export.hpp"
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

ORVO_EXPORT_BEGIN

namespace Platform {

// What a registration is called by in the events the service delivers: a four-character
// signature of the registering component and a number of its choosing.
struct HotkeyID {
    std::uint32_t signature = 0;
    std::uint32_t id = 0;
    friend bool operator==(const HotkeyID&, const HotkeyID&) = default;
};

enum class HotkeyEvent : std::uint8_t { pressed, released };

class HotkeyService {
public:
    // The modifier bits of a combination.
    static constexpr std::uint32_t commandModifier = 256;
    static constexpr std::uint32_t shiftModifier = 512;
    static constexpr std::uint32_t optionModifier = 2048;
    static constexpr std::uint32_t controlModifier = 4096;
    static constexpr std::uint32_t knownModifiers = commandModifier | shiftModifier | optionModifier | controlModifier;

    // Names one registration; never 0, never reused by one service.
    using Handle = std::uint64_t;
    using EventHandler = std::function<void(HotkeyID, HotkeyEvent)>;

    enum class Refusal : std::uint8_t {
        // The combination is held by another program (X11: the grab failed with
        // BadAccess), or already by a registration made through this service.
        taken,
        // The key code or modifiers have no equivalent here (no such key on the
        // current keyboard, a bit outside the four modifiers).
        unknownKey,
        // The service cannot deliver hot keys at all (no display, no desktop portal, no
        // event handler).
        unavailable,
        // The user turned the hot key down where the desktop asked (the portal's dialog).
        declined,
    };

    // A handle, or why the service refused.
    struct Result {
        std::optional<Handle> handle;
        Refusal refusal = Refusal::unavailable;
        // The combination the desktop bound, in its own words ("Ctrl+Alt+K"), where it says
        // so: the user may have chosen another one than asked. Empty otherwise.
        std::string trigger;

        static Result accepted(Handle handle, std::string trigger = {}) {
            return Result{handle, Refusal::unavailable, std::move(trigger)};
        }
        static Result refused(Refusal refusal) { return Result{std::nullopt, refusal, {}}; }
        explicit operator bool() const { return handle.has_value(); }
    };

    // One hot key asked for.
    struct Request {
        std::uint32_t keyCode = 0;
        std::uint32_t modifiers = 0;
        HotkeyID id;
        // The registering program's name for the hot key, the same from one run to the next,
        // and what it does in the user's words: a desktop that lists each program's
        // shortcuts (the portal) shows the description and keeps the user's choice under
        // the name.
        std::string name;
        std::string description;
    };
    // Receives the answer to a request, exactly once, on the main thread.
    using Completion = std::function<void(Result)>;

    virtual ~HotkeyService() = default;

    // Sets the one handler that receives every pressed and released event of the
    // hot keys registered through this service (a later call replaces it). False when the
    // service cannot deliver events; no hot key registered with it would ever fire then.
    // The handler is called on the main thread, never from inside registerHotkey or
    // unregisterHotkey; a key held down gives one pressed event and, when it is let go,
    // one released event (no auto-repeat pairs).
    virtual bool installEventHandler(EventHandler handler) = 0;

    // Claims the combination for this program. Answers at once: a handle only once the
    // combination is really claimed (X11: after the grabs have reached the server and
    // none was refused); a refused registration leaves nothing claimed.
    virtual Result registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, HotkeyID id) = 0;

    // Gives the combination back. An unknown or already released handle is ignored.
    virtual void unregisterHotkey(Handle handle) = 0;

    // Claims the combination and answers through `done`: inside this call where the
    // service knows at once (the default, through registerHotkey), later where it asks the
    // desktop first (the portal, which may show the user a dialog and wait for them).
    virtual void requestHotkey(const Request& request, Completion done) {
        done(registerHotkey(request.keyCode, request.modifiers, request.id));
    }
    // Whether a registration still holds its combination: false once the desktop itself
    // ended it (the user revoked a portal binding). Unknown handles are not held.
    virtual bool holds(Handle handle) const { return handle != 0; }
    // The process is about to quit: everything still open with the desktop (hot keys held,
    // questions waiting for the user) is ended now, and the desktop is told before this
    // returns, within a bounded time. Hot keys stop holding; requests still waiting are
    // answered unavailable. The default does nothing: key grabs end with the process.
    virtual void releaseAll() {}
    // Whether requestHotkey answers inside the call, so that registerHotkey means the same.
    // False for a service that asks the desktop: its registerHotkey refuses every hot key.
    virtual bool answersAtOnce() const { return true; }
};

}  // namespace Platform

ORVO_EXPORT_END
