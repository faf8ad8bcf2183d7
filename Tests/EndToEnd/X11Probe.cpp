/*
 * Reads window state from EWMH properties and sends the window manager its requests over a
 * separate Xlib connection. Reads of properties go through items or utf8Property, which turn a
 * missing, mistyped or vanished target into an empty result. Requests go through sendToRoot, which
 * does not wait for an answer, so a caller has to poll for the effect, as windowManagerCaughtUp
 * does. Without a connection the methods return an empty, false or zero result, or do nothing.
 */
#include "X11Probe.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <thread>

namespace EndToEnd {

namespace {

// Errors of this connection's requests are taken while it lives (a window listed a moment
// ago may be gone); the handler before it (the toolkit's own) is put back after.
class ErrorTrap {
public:
    // Xlib keeps one error handler per process, not per connection, so traps must end in the
    // reverse order of their start; keeping them as local variables ensures that.
    explicit ErrorTrap(Display* display) : display_(display), previous_(XSetErrorHandler(&ignore)) {}
    ~ErrorTrap() {
        // Errors arrive some time after the request that caused them. The sync waits for those
        // still under way, so that they meet ignore() and not the restored handler; Xlib's default
        // one ends the process.
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    static int ignore(Display*, XErrorEvent*) { return 0; }
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
};

Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

// A property of 32-bit items (windows, cardinals); empty when the window has none.
std::vector<unsigned long> items(Display* display, Window window, const char* name, Atom type) {
    // A window that is gone makes the request fail with BadWindow; under the trap that reads as an
    // empty list.
    ErrorTrap trap(display);
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> found;
    // The length counts 32-bit units, so at most 65536 items are read. Success alone proves
    // little: it is also the result for a missing property or one of another type, hence the
    // checks of data, format and type.
    if (XGetWindowProperty(display, window, atom(display, name), 0, 1 << 16, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && actualType == type) {
        // Xlib hands out 32-bit items as longs.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        found.assign(values, values + count);
    }
    // Freed outside the branch above, since Xlib may allocate the buffer even when the type or
    // format did not match.
    if (data) XFree(data);
    return found;
}

std::string utf8Property(Display* display, Window window, const char* name) {
    ErrorTrap trap(display);
    const Atom utf8 = atom(display, "UTF8_STRING");
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    // With format 8 the count is in bytes, while the requested length still counts 4-byte units.
    if (XGetWindowProperty(display, window, atom(display, name), 0, 1 << 16, False, utf8, &actualType, &format,
                           &count, &after, &data) == Success &&
        data && format == 8 && actualType == utf8)
        text.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return text;
}

// The event goes to the root window with the substructure masks because that is where a window
// manager listens; `window` only names the subject. The zeroed event leaves the remaining data
// items 0, and the flush sends it at once, as no reply is awaited here.
void sendToRoot(Display* display, Window window, const char* message, long first, long second) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, message);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

}  // namespace

X11Probe::X11Probe() : display_(XOpenDisplay(nullptr)) {}

X11Probe::~X11Probe() {
    // Closing the connection also destroys the windows made through it: the other application's
    // and probe_.
    if (display_) XCloseDisplay(display_);
}

// The root property can outlive the window manager that set it. It then names a window that is
// gone, the second read comes back empty, and the comparison fails.
bool X11Probe::windowManagerRuns() const {
    if (!display_) return false;
    const auto check = items(display_, DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    // The check window names itself while its window manager runs.
    return !check.empty() && items(display_, check.front(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == check;
}

std::optional<X11Probe::WindowId> X11Probe::clientTitled(const std::string& title) const {
    if (!display_) return std::nullopt;
    // A window that closes between the two reads has an empty name and is passed over. With equal
    // titles the first one in the list is returned.
    for (const auto window : items(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST", XA_WINDOW))
        if (utf8Property(display_, window, "_NET_WM_NAME") == title) return window;
    return std::nullopt;
}

std::optional<X11Probe::WindowId> X11Probe::activeWindow() const {
    if (!display_) return std::nullopt;
    const auto active = items(display_, DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    // A window manager may write None instead of removing the property when no window is active;
    // both count as no active window.
    if (active.empty() || active.front() == None) return std::nullopt;
    return active.front();
}

std::vector<X11Probe::WindowId> X11Probe::stacking() const {
    if (!display_) return {};
    return items(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
}

bool X11Probe::urgent(WindowId window) const {
    if (!display_) return false;
    ErrorTrap trap(display_);
    XWMHints* hints = XGetWMHints(display_, window);
    const bool set = hints && (hints->flags & XUrgencyHint);
    if (hints) XFree(hints);
    return set;
}

X11Probe::WindowId X11Probe::openOtherApplication(const std::string& title) {
    if (!display_) return 0;
    const Window root = DefaultRootWindow(display_);
    const Window window =
        XCreateSimpleWindow(display_, root, 0, 0, 320, 240, 0, 0, WhitePixel(display_, DefaultScreen(display_)));
    // WM_NAME is the older title property; clientTitled compares _NET_WM_NAME, so that one must be
    // set as well.
    XStoreName(display_, window, title.c_str());
    XChangeProperty(display_, window, atom(display_, "_NET_WM_NAME"), atom(display_, "UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XClassHint names{const_cast<char*>("orvo-other"), const_cast<char*>("OrvoOther")};
    XSetClassHint(display_, window, &names);
    XWMHints hints{};
    // The input hint tells the window manager that this window wants the keyboard focus. It is set
    // before mapping, because the hints are read when the window becomes managed.
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(display_, window, &hints);
    XMapWindow(display_, window);
    XSync(display_, False);
    return window;
}

void X11Probe::activate(WindowId window) {
    // Source 2: a pager, which the window manager follows as the user's own choice.
    if (display_) sendToRoot(display_, window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
}

bool X11Probe::windowManagerCaughtUp(std::chrono::milliseconds limit) {
    if (!display_) return false;
    // Created at the first call and reused by later ones.
    if (!probe_)
        probe_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
    // An answer left from an earlier call would end the wait at once, so it is removed before the
    // new request.
    XDeleteProperty(display_, probe_, atom(display_, "_NET_FRAME_EXTENTS"));
    XSync(display_, False);
    sendToRoot(display_, probe_, "_NET_REQUEST_FRAME_EXTENTS", 0, 0);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The answer is four numbers: the left, right, top and bottom extents. The time is checked
    // only after a failed read, so even a limit of 0 reads once.
    while (items(display_, probe_, "_NET_FRAME_EXTENTS", XA_CARDINAL).size() != 4) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace EndToEnd
