#pragma once
// System-wide hot keys on an X11 display: passive key grabs on the root window through a
// display connection of the service's own, with pressed and released events read from
// that connection on the main context. A combination another program holds is refused
// (the grab fails with BadAccess); without a display the service is unavailable. Keys are
// found by their symbol on the current keyboard layout; the modifiers are Super for
// command, Alt for option, Control and Shift, each combination grabbed also with Caps
// Lock and Num Lock on.
#include "OrvoDesktop/Linux/SessionBus.hpp"
#include "Platform/HotkeyService.hpp"

#include <memory>
#include <optional>
#include <string>

namespace OrvoRuntime::Linux {

class Hotkeys final : public Platform::HotkeyService {
public:
    // Connects to the display named (absent: the one in DISPLAY). Events are read on the
    // main context that is the calling thread's default.
    explicit Hotkeys(ServiceLog log, std::optional<std::string> display = std::nullopt);
    ~Hotkeys() override;
    Hotkeys(const Hotkeys&) = delete;
    Hotkeys& operator=(const Hotkeys&) = delete;

    bool installEventHandler(EventHandler handler) override;
    Result registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, Platform::HotkeyID id) override;
    void unregisterHotkey(Handle handle) override;

    // Whether a display was reached.
    bool available() const;
    // The X key symbol of a virtual key code of the hot-key table (0 for none).
    static unsigned long keySymbol(std::uint32_t keyCode);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace OrvoRuntime::Linux
