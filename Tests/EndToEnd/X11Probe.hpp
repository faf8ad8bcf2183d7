#pragma once
// The X display as its window manager keeps it, read through a connection of the test's
// own: which client window is active, their stacking, their urgency hints; and a window of
// another application that the test can make active. Xlib stays in X11Probe.cpp: its
// macros clash with the runtime's names.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace EndToEnd {

class X11Probe {
public:
    using WindowId = unsigned long;

    // Opens the display that DISPLAY names; connected() is false when it cannot.
    X11Probe();
    ~X11Probe();
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    bool connected() const { return display_ != nullptr; }
    // Whether a window manager that follows the desktop's conventions (EWMH) runs.
    bool windowManagerRuns() const;
    // The managed client window with this title (_NET_WM_NAME), if any.
    std::optional<WindowId> clientTitled(const std::string& title) const;
    // _NET_ACTIVE_WINDOW, if a window is active.
    std::optional<WindowId> activeWindow() const;
    // _NET_CLIENT_LIST_STACKING: the managed client windows, the bottom one first.
    std::vector<WindowId> stacking() const;
    // Whether the window's hints ask for the user's attention (the urgency hint).
    bool urgent(WindowId window) const;

    // Shows a window of another application (this connection's own) with this title; the
    // window manager manages it a moment later (clientTitled finds it then).
    WindowId openOtherApplication(const std::string& title);
    // Asks the window manager to make the window active, as a pager or a click does.
    void activate(WindowId window);
    // Returns once the window manager has handled what reached the display before the
    // call: it answers a request for a window's frame extents in turn. False when it did
    // not answer within `limit`.
    bool windowManagerCaughtUp(std::chrono::milliseconds limit);

private:
    _XDisplay* display_ = nullptr;
    // An unmapped window of this connection whose frame extents the window manager is asked for.
    WindowId probe_ = 0;
};

}  // namespace EndToEnd
