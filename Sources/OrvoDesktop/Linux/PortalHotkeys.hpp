#pragma once
// System-wide hot keys through the desktop portal (org.freedesktop.portal.Desktop on the
// session bus, interface org.freedesktop.portal.GlobalShortcuts), the way Wayland desktops
// offer them: the program names each shortcut, describes it and proposes a combination;
// the desktop may ask the user, who may approve it, choose another combination or turn it
// down; the desktop then reports presses and releases of whatever combination was bound.
//
// Each hot key gets a portal session of its own, because a session's shortcuts can be
// bound only once: giving one hot key back closes its session
// (org.freedesktop.portal.Session.Close), which releases exactly that binding and leaves
// the others as the user approved them. Every portal call is answered through the
// Response signal of its request object, subscribed to before the call is made.
//
// Answers: bound (with the desktop's description of the combination) → accepted; the
// user cancelled → declined; the portal ended the request otherwise, or bound nothing for
// the shortcut → taken; no bus, no portal offering the interface, or a call the portal
// failed → unavailable. A combination the portal turned down (declined or taken) gets the
// same answer at once for as long as that portal runs, without asking the user again; the
// memory is this process's only, so the app's next run asks anew.
//
// The portal is whichever connection owns its bus name, followed through the bus's
// NameOwnerChanged: only that connection's signals count. When it leaves the bus, its
// sessions go with it: every hot key stops holding, a request is answered unavailable
// while no portal is there, what it turned down is forgotten, and the hot keys it held are
// bound again (a new session, asked as a new hot key) on the portal that takes the name
// next. When another connection takes the name over while the old owner stays on the bus,
// what the app has open on the old owner is closed as below before the hot keys are bound
// again on the new one. The service going away, or the app quitting (releaseAll), closes
// what it still has open on the portal: requests waiting for an answer
// (org.freedesktop.portal.Request.Close), then the sessions, also those the requests were
// making; the messages reach the bus before it returns (a bus that stopped reading is
// waited for once per connection, for at most two seconds: SessionBus::flush).
#include "OrvoDesktop/Linux/SessionBus.hpp"
#include "Platform/HotkeyService.hpp"

#include <memory>
#include <optional>
#include <string>

namespace OrvoRuntime::Linux {

class PortalHotkeys final : public Platform::HotkeyService {
public:
    // Signals and answers arrive on the main context the bus was connected on. Without a
    // bus every hot key is refused as unavailable.
    PortalHotkeys(std::shared_ptr<SessionBus> bus, ServiceLog log);
    ~PortalHotkeys() override;
    PortalHotkeys(const PortalHotkeys&) = delete;
    PortalHotkeys& operator=(const PortalHotkeys&) = delete;

    bool installEventHandler(EventHandler handler) override;
    // The portal answers later: refused (unavailable); requestHotkey asks it.
    Result registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, Platform::HotkeyID id) override;
    void unregisterHotkey(Handle handle) override;
    void requestHotkey(const Request& request, Completion done) override;
    // Closes at once what the service's destructor would; the service still answers later
    // requests (as new hot keys).
    void releaseAll() override;
    bool answersAtOnce() const override { return false; }
    // False once the portal closed the hot key's session itself, and while the hot key is
    // away with a portal that left the bus (until the next portal bound it again).
    bool holds(Handle handle) const override;

    // The combination in the XDG shortcuts form the portal reads:
    // modifiers "LOGO" (command), "CTRL", "ALT" (option) and "SHIFT", then the key's symbol
    // name, joined with "+" ("CTRL+SHIFT+k", "LOGO+ALT+F1"). Nothing for a key code the
    // hot-key table lacks or a modifier bit of no modifier.
    static std::optional<std::string> trigger(std::uint32_t keyCode, std::uint32_t modifiers);

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Whether the session is a Wayland one: WAYLAND_DISPLAY is set, or XDG_SESSION_TYPE is
// "wayland" (an X11 program inside a Wayland session, through Xwayland, included).
bool waylandSession(const char* waylandDisplay, const char* sessionType);

// The hot-key service for this desktop session: the portal on a Wayland session (X11 key
// grabs there would fire only while an X11 window has the focus), key grabs on the X
// display otherwise. Neither connects to anything before the first hot key is asked for.
std::shared_ptr<Platform::HotkeyService> desktopHotkeys(std::shared_ptr<SessionBus> bus, ServiceLog log);

}  // namespace OrvoRuntime::Linux
