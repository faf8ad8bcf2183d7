#pragma once
// The app's badge on the desktop's dock or launcher: the launcher-entry signal
// (com.canonical.Unity.LauncherEntry "Update", with "count" and "count-visible") that
// docks read, keyed by the app's desktop entry. The protocol shows numbers only: a badge
// without a number shows as 1, the number the registry stores for it. The same entry's
// "urgent" property asks for the user's attention (docks mark or bounce the app's icon),
// on every display server.
#include "OrvoDesktop/Linux/SessionBus.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace OrvoRuntime::Linux {

class LauncherBadge {
public:
    // `desktopEntry`: the app's desktop entry without ".desktop" (the application id).
    LauncherBadge(std::shared_ptr<SessionBus> bus, std::string desktopEntry, ServiceLog log);
    // Takes the badge away again.
    ~LauncherBadge();
    LauncherBadge(const LauncherBadge&) = delete;
    LauncherBadge& operator=(const LauncherBadge&) = delete;

    // Shows the label (absent: no badge). A logged no-op without a bus.
    void set(const std::optional<std::string>& label);
    // Asks for the user's attention, or takes the request back. False (logged) without a
    // bus: no dock can be asked.
    bool setUrgent(bool urgent);
    bool urgent() const;

    struct Count {
        std::int64_t count = 0;
        bool visible = false;
        friend bool operator==(const Count&, const Count&) = default;
    };
    // What a label shows as: a whole number as itself (above the largest count: the
    // largest), any other label as 1, none and numbers below 1 as no badge.
    static Count countFor(const std::optional<std::string>& label);

    // "application://<entry>.desktop", the app's name in the protocol.
    std::string appURI() const;
    // The object path the signals are sent from (and the current state can be asked at).
    static constexpr const char* objectPath = "/io/nimbrel/orvo/LauncherEntry";

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace OrvoRuntime::Linux
