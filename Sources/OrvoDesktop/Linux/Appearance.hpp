#pragma once
// The desktop's light or dark preference: the freedesktop Settings portal's
// "org.freedesktop.appearance" "color-scheme" on the session bus when the portal states
// one, else GTK's own settings (a preference for the dark variant, or a theme whose name
// ends in "-dark"). While the portal states a preference, GTK's dark-variant setting is
// kept to it, so the toolkit's widgets and the web views' "prefers-color-scheme" follow
// the desktop too.
#include "OrvoDesktop/Linux/SessionBus.hpp"
#include "OrvoRuntime/Platform.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace OrvoRuntime::Linux {

class DesktopAppearance {
public:
    // The portal's answers: no preference, prefer dark, prefer light.
    enum class Scheme : std::uint32_t { NoPreference = 0, Dark = 1, Light = 2 };

    // Watches GTK's settings from now on; `changed` runs on the main loop after each change
    // of the appearance (not for the first value).
    explicit DesktopAppearance(std::function<void()> changed);
    ~DesktopAppearance();
    DesktopAppearance(const DesktopAppearance&) = delete;
    DesktopAppearance& operator=(const DesktopAppearance&) = delete;

    // Also follows the portal on this bus (nothing without one): its value is asked for
    // without waiting, and its changes are heard as they come.
    void followPortal(std::shared_ptr<SessionBus> bus, ServiceLog log);

    Appearance current() const;

    // The appearance of a portal value over GTK's: absent for no preference and for
    // values the portal does not define.
    static std::optional<Appearance> ofScheme(std::uint32_t value);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace OrvoRuntime::Linux
