/*
 * Registers global hot keys as key grabs on the root window of its own X connection and reports
 * their presses and releases to one handler. A GLib source, made with the first handler, reads the
 * connection and passes each event to the state, which matches it against the grabs held. X
 * reports a failed grab late and through a process-wide handler, so grabs and ungrabs run between
 * the start and the finish of an error trap. Without a display the object stays inert and refuses
 * registrations.
 */
#include "OrvoDesktop/Linux/Hotkeys.hpp"

#include <glib.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

// Last: Xlib defines macros with common names (Bool, Status, None).
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace OrvoRuntime::Linux {

namespace {

using Service = Platform::HotkeyService;
// The modifiers a grab is for; the lock modifiers are grabbed in every combination.
constexpr unsigned relevantMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// Command becomes Mod4 and option Mod1, so command with shift gives 64 | 1 = 65. A bit not listed
// here is dropped silently, which is why registerHotkey refuses such bits beforehand.
unsigned maskFor(std::uint32_t modifiers) {
    unsigned mask = 0;
    if (modifiers & Service::commandModifier) mask |= Mod4Mask;
    if (modifiers & Service::shiftModifier) mask |= ShiftMask;
    if (modifiers & Service::optionModifier) mask |= Mod1Mask;
    if (modifiers & Service::controlModifier) mask |= ControlMask;
    return mask;
}

// Errors of one display connection, caught while a request runs. The handler is the
// process's (Xlib has one), so errors of other connections go on to the one before.
struct ErrorTrap {
    // Static because an Xlib error handler gets no user data. Only one trap can be open at a time:
    // finish must run before the next one is made.
    static inline Display* display = nullptr;
    static inline int error = 0;
    static inline XErrorHandler previous = nullptr;

    static int handle(Display* from, XErrorEvent* event) {
        if (from == display) {
            // One registration can fail for several of its variants; the first error is the one
            // kept.
            if (!error) error = event->error_code;
            return 0;
        }
        return previous ? previous(from, event) : 0;
    }

    explicit ErrorTrap(Display* on) {
        display = on;
        error = 0;
        previous = XSetErrorHandler(&ErrorTrap::handle);
    }
    // Waits until the server has answered every request made, and gives the first error.
    int finish() {
        // Grab requests have no reply, so their errors arrive only with this round trip. Putting
        // the old handler back before it would send them there.
        XSync(display, False);
        const int first = error;
        XSetErrorHandler(previous);
        display = nullptr;
        previous = nullptr;
        error = 0;
        return first;
    }
};

}  // namespace

struct Hotkeys::State {
    ServiceLog log;
    // Null when hot keys are off.
    Display* display = nullptr;
    ::Window root = 0;
    // The modifier bit of Num Lock, or 0 when the keyboard has none.
    unsigned numLock = 0;
    EventHandler handler;
    GSource* source = nullptr;

    struct Grab {
        unsigned keycode = 0;
        unsigned mask = 0;
        Platform::HotkeyID id;
        // True from a reported press to its release: it hides repeats and lets the release be
        // matched without looking at the modifiers.
        bool down = false;
    };
    // No two entries share both key code and mask; registerHotkey refuses the second.
    std::map<Handle, Grab> grabs;
    Handle next = 1;

    void say(const std::string& line) const {
        if (log) log(line);
    }

    // X compares a grab's modifiers exactly, so Caps Lock or Num Lock would otherwise disable a
    // hot key. For control (4) with Num Lock on 16 the set is 4, 6, 20 and 22; with numLock 0 the
    // duplicates fall away, leaving 4 and 6.
    std::vector<unsigned> variants(unsigned mask) const {
        std::set<unsigned> all{mask, mask | LockMask, mask | numLock, mask | numLock | LockMask};
        return {all.begin(), all.end()};
    }

    // Releasing a combination that is not held is no error in X, so this also serves after a
    // registration that was granted only in part.
    void ungrab(const Grab& grab) {
        for (const unsigned mask : variants(grab.mask)) XUngrabKey(display, static_cast<int>(grab.keycode), mask, root);
    }

    void deliver(Platform::HotkeyID id, Platform::HotkeyEvent event) {
        // The copy keeps the running handler intact if it installs another one.
        auto current = handler;
        if (current) current(id, event);
    }

    void handle(XEvent& event) {
        if (event.type == MappingNotify) {
            // Xlib caches the keyboard mapping; without the refresh, later registrations would
            // look up key codes in the old layout.
            XRefreshKeyboardMapping(&event.xmapping);
            return;
        }
        if (event.type == KeyPress) {
            // Removes lock and pointer button bits: control with Num Lock arrives as 20 and
            // compares as 4, the mask stored in the grab.
            const unsigned state = event.xkey.state & relevantMask;
            for (auto& [handle, grab] : grabs) {
                if (grab.keycode != event.xkey.keycode || grab.mask != state) continue;
                // A key held down repeats its presses: only the first counts.
                if (grab.down) return;
                // Set before the handler runs, and the loop is left right after it, because the
                // handler may unregister this very hot key and so erase the entry the loop stands
                // on.
                grab.down = true;
                deliver(grab.id, Platform::HotkeyEvent::pressed);
                return;
            }
            return;
        }
        if (event.type == KeyRelease) {
            // Without detectable auto-repeat a held key sends release and press pairs with
            // one time stamp: neither counts.
            if (XEventsQueued(display, QueuedAfterReading)) {
                XEvent following;
                // XPeekEvent waits when the queue is empty, hence the count check before it.
                XPeekEvent(display, &following);
                if (following.type == KeyPress && following.xkey.keycode == event.xkey.keycode &&
                    following.xkey.time == event.xkey.time) {
                    // Takes the paired press out of the queue as well and leaves the grab marked
                    // as down, so the real release is still reported later.
                    XNextEvent(display, &following);
                    return;
                }
            }
            // The modifiers may be let go first: the key that went down is what is released.
            for (auto& [handle, grab] : grabs) {
                if (grab.keycode != event.xkey.keycode || !grab.down) continue;
                grab.down = false;
                deliver(grab.id, Platform::HotkeyEvent::released);
                return;
            }
        }
    }
};

namespace {

// The GSource must stay the first member: GLib allocates the whole struct but passes around a
// pointer to that part, which is cast back. The state is borrowed, so the source has to be
// destroyed before it.
struct EventSource {
    GSource base;
    GPollFD poll;
    Hotkeys::State* state;
};

// Xlib may have read events into its own queue already, where polling the descriptor no longer
// shows them. XPending counts those and also flushes waiting requests. The timeout of -1 sets no
// time limit on the poll.
gboolean sourcePrepare(GSource* source, gint* timeout) {
    *timeout = -1;
    return XPending(reinterpret_cast<EventSource*>(source)->state->display) > 0;
}

gboolean sourceCheck(GSource* source) {
    auto* events = reinterpret_cast<EventSource*>(source);
    return (events->poll.revents & G_IO_IN) || XPending(events->state->display) > 0;
}

gboolean sourceDispatch(GSource* source, GSourceFunc, gpointer) {
    Hotkeys::State* state = reinterpret_cast<EventSource*>(source)->state;
    // Empties the queue in one go. XNextEvent would block the main loop without an event, so
    // XPending is asked before each one, which also covers a wakeup that brought none.
    while (XPending(state->display) > 0) {
        XEvent event;
        XNextEvent(state->display, &event);
        state->handle(event);
    }
    return G_SOURCE_CONTINUE;
}

GSourceFuncs sourceFuncs = {sourcePrepare, sourceCheck, sourceDispatch, nullptr, nullptr, nullptr};

// The map has eight rows of max_keypermod key codes, one row per modifier, and the row's index is
// the modifier's bit: Num Lock in row 4 gives 1 << 4 = 16. The result is 0 when the key is missing
// or in no row.
unsigned numLockMask(Display* display) {
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    if (!numLock) return 0;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map) return 0;
    unsigned mask = 0;
    for (int modifier = 0; modifier < 8 && !mask; ++modifier)
        for (int k = 0; k < map->max_keypermod; ++k)
            if (map->modifiermap[modifier * map->max_keypermod + k] == numLock) {
                mask = 1u << modifier;
                break;
            }
    XFreeModifiermap(map);
    return mask;
}

}  // namespace

Hotkeys::Hotkeys(ServiceLog log, std::optional<std::string> display) : state_(std::make_unique<State>()) {
    state_->log = std::move(log);
    // A null name lets XOpenDisplay read DISPLAY itself; a display given by the caller skips the
    // test of that variable.
    const char* name = display ? display->c_str() : nullptr;
    if (!display) {
        const char* variable = g_getenv("DISPLAY");
        if (!variable || !*variable) {
            state_->say("desktop: no X display (DISPLAY is not set); global hot keys are off");
            return;
        }
    }
    state_->display = XOpenDisplay(name);
    if (!state_->display) {
        state_->say("desktop: cannot open the X display; global hot keys are off");
        return;
    }
    state_->root = DefaultRootWindow(state_->display);
    state_->numLock = numLockMask(state_->display);
    // One press and one release for a key held down, where the server can say so.
    Bool supported = False;
    // The result is not read, because the release branch of the event handling recognises repeat
    // pairs in either case.
    XkbSetDetectableAutoRepeat(state_->display, True, &supported);
}

// The order matters: ungrabbing needs the open connection, and the source polls its descriptor and
// points to the state, so it goes before both.
Hotkeys::~Hotkeys() {
    if (!state_->display) return;
    if (!state_->grabs.empty()) {
        ErrorTrap trap(state_->display);
        for (const auto& [handle, grab] : state_->grabs) state_->ungrab(grab);
        trap.finish();
    }
    if (state_->source) {
        g_source_destroy(state_->source);
        g_source_unref(state_->source);
    }
    XCloseDisplay(state_->display);
}

bool Hotkeys::available() const { return state_->display != nullptr; }

// Replaces the handler on each call but makes the source only once. It stays on the main context
// that was the calling thread's default at the first call, and until then no events are read.
bool Hotkeys::installEventHandler(EventHandler handler) {
    if (!state_->display) return false;
    state_->handler = std::move(handler);
    if (!state_->source) {
        GSource* source = g_source_new(&sourceFuncs, sizeof(EventSource));
        auto* events = reinterpret_cast<EventSource*>(source);
        events->state = state_.get();
        events->poll.fd = ConnectionNumber(state_->display);
        events->poll.events = G_IO_IN;
        events->poll.revents = 0;
        g_source_add_poll(source, &events->poll);
        g_source_set_name(source, "orvo hot keys");
        g_source_attach(source, g_main_context_get_thread_default());
        state_->source = source;
    }
    return true;
}

Platform::HotkeyService::Result Hotkeys::registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                            Platform::HotkeyID id) {
    State& state = *state_;
    if (!state.display) return Result::refused(Refusal::unavailable);
    // maskFor would drop an unknown bit, and a different combination than the one asked for would
    // be grabbed.
    if (modifiers & ~knownModifiers) return Result::refused(Refusal::unknownKey);
    const KeySym symbol = keySymbol(keyCode);
    // A symbol from the table may be on no key of the current keyboard; the key code is then 0 and
    // is refused like an unknown key.
    const KeyCode keycode = symbol ? XKeysymToKeycode(state.display, symbol) : 0;
    if (!keycode) return Result::refused(Refusal::unknownKey);
    State::Grab grab;
    grab.keycode = keycode;
    grab.mask = maskFor(modifiers);
    grab.id = id;
    // X accepts a repeated grab from the same client without an error. Two entries would then
    // share one grab, and unregistering either would end both.
    for (const auto& [handle, held] : state.grabs)
        if (held.keycode == grab.keycode && held.mask == grab.mask) return Result::refused(Refusal::taken);

    // The hot key counts as registered only when all its variants are granted; one error refuses
    // it as a whole.
    ErrorTrap trap(state.display);
    for (const unsigned mask : state.variants(grab.mask))
        XGrabKey(state.display, keycode, mask, state.root, False, GrabModeAsync, GrabModeAsync);
    const int error = trap.finish();
    if (error) {
        // Give back the variants that were granted.
        ErrorTrap undo(state.display);
        state.ungrab(grab);
        undo.finish();
        state.say("desktop: hot key " + std::to_string(keyCode) + "/" + std::to_string(modifiers) + " refused (" +
                  (error == BadAccess ? std::string("held by another program") : "X error " + std::to_string(error)) +
                  ")");
        // BadAccess is X's answer when another client holds the combination.
        return Result::refused(error == BadAccess ? Refusal::taken : Refusal::unknownKey);
    }
    const Handle handle = state.next++;
    state.grabs.emplace(handle, grab);
    return Result::accepted(handle);
}

// An unknown handle is ignored, so a second call does nothing. If the key is down at this moment,
// no release is reported for it.
void Hotkeys::unregisterHotkey(Handle handle) {
    State& state = *state_;
    auto it = state.grabs.find(handle);
    if (it == state.grabs.end() || !state.display) return;
    ErrorTrap trap(state.display);
    state.ungrab(it->second);
    trap.finish();
    state.grabs.erase(it);
}

// Key code 0 is valid and gives XK_a; only a result of 0 means that the code is not in the table.
// Letters use their lower-case symbols, since shift comes from the modifiers.
unsigned long Hotkeys::keySymbol(std::uint32_t keyCode) {
    static const std::map<std::uint32_t, KeySym> table = {
        {0, XK_a},   {11, XK_b},  {8, XK_c},   {2, XK_d},   {14, XK_e},  {3, XK_f},   {5, XK_g},   {4, XK_h},
        {34, XK_i},  {38, XK_j},  {40, XK_k},  {37, XK_l},  {46, XK_m},  {45, XK_n},  {31, XK_o},  {35, XK_p},
        {12, XK_q},  {15, XK_r},  {1, XK_s},   {17, XK_t},  {32, XK_u},  {9, XK_v},   {13, XK_w},  {7, XK_x},
        {16, XK_y},  {6, XK_z},   {29, XK_0},  {18, XK_1},  {19, XK_2},  {20, XK_3},  {21, XK_4},  {23, XK_5},
        {22, XK_6},  {26, XK_7},  {28, XK_8},  {25, XK_9},  {122, XK_F1}, {120, XK_F2}, {99, XK_F3}, {118, XK_F4},
        {96, XK_F5}, {97, XK_F6}, {98, XK_F7}, {100, XK_F8}, {101, XK_F9}, {109, XK_F10}, {103, XK_F11},
        {111, XK_F12}, {49, XK_space}, {36, XK_Return}, {48, XK_Tab}, {53, XK_Escape}, {51, XK_BackSpace},
        {123, XK_Left}, {124, XK_Right}, {126, XK_Up}, {125, XK_Down}, {27, XK_minus}, {24, XK_equal},
        {43, XK_comma}, {47, XK_period}, {44, XK_slash}, {41, XK_semicolon}, {39, XK_apostrophe},
        {33, XK_bracketleft}, {30, XK_bracketright}, {42, XK_backslash}, {50, XK_grave},
    };
    auto it = table.find(keyCode);
    return it == table.end() ? 0 : it->second;
}

}  // namespace OrvoRuntime::Linux
