#pragma once
// The page bridge's fixed texts and the values its services hand to the platform: what
// the page is answered when a call fails, and the menu-bar item's progress ring.
#include "OrvoRuntime/Platform.hpp"

#include <optional>
#include <string_view>

namespace OrvoRuntime {

class WebAppDelegate;

namespace BridgeText {
// The reply to a message that fails an acceptance rule (wrong frame, wrong view, no page
// address, a body without a text method, a page outside the app).
inline constexpr std::string_view refused = "not allowed from this page";
inline constexpr std::string_view unknownMethod = "unknown method";
inline constexpr std::string_view notificationsOff = "notifications are turned off for this app";
inline constexpr std::string_view badgeOff = "the Dock badge is turned off for this app";
inline constexpr std::string_view trayOff = "the menu bar item is turned off for this app";
inline constexpr std::string_view shortcutsOff = "global shortcuts are turned off for this app";
inline constexpr std::string_view shortcutNeedsModifier = "a shortcut needs Cmd, Ctrl or Option plus a key";
inline constexpr std::string_view shortcutTaken = "that shortcut is already taken";
// The desktop has no way to deliver global hot keys (no desktop portal offering them on a
// Wayland session, no X display).
inline constexpr std::string_view shortcutsUnavailable = "global shortcuts are not available on this desktop";
// The user turned the shortcut down where the desktop asked (the portal's dialog).
inline constexpr std::string_view shortcutDeclined = "that shortcut was declined on this desktop";
// The page unregistered the shortcut, or registered it again, before the desktop answered
// this registration (the portal's dialog): this one holds nothing.
inline constexpr std::string_view shortcutWithdrawn =
    "that shortcut was unregistered or registered again before the desktop answered";
inline constexpr std::string_view backgroundNeedsColour = "window.background needs a #rrggbb colour";
inline constexpr std::string_view authNeedsAddress =
    "auth.start needs an address inside this app's scope, or on the page's own origin";
}  // namespace BridgeText

// The menu-bar item's progress ring: a 16 x 16 point template image (the system colours
// it), not flipped (y grows upwards), drawn around its centre. A full track circle in black
// at alpha 0.3, and over it, for a progress above 0, an opaque arc from the top clockwise.
struct RingImage {
    static constexpr double side = 16;
    static constexpr double radius = 6.25;
    static constexpr double lineWidth = 2.5;
    static constexpr double trackAlpha = 0.3;
    static constexpr bool isTemplate = true;

    struct Arc {
        // Degrees, counter-clockwise from the positive x axis; drawn clockwise from start
        // to end.
        double startAngle = 90;
        double endAngle = 90;
        // Round caps while the ring is not full; butt caps for a full ring.
        bool roundCaps = true;
        friend bool operator==(const Arc&, const Arc&) = default;
    };

    Point center{side / 2, side / 2};
    // The progress drawn, within 0...1.
    double progress = 0;
    // Absent for a progress of 0 (the track alone).
    std::optional<Arc> arc;
};

// Makes the main window key and brings it to the front (when it exists), then activates
// the application, ignoring other applications.
void bringAppForward(WebAppDelegate& delegate);

}  // namespace OrvoRuntime
