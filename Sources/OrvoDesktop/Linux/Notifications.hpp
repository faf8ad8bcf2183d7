#pragma once
// User notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus): posting, replacing and closing by
// identifier, and the user's click back to the app. Permission is granted when the
// service is there; there is no question to ask the user on this desktop.
#include "OrvoDesktop/Linux/SessionBus.hpp"
#include "OrvoRuntime/Platform.hpp"

#include <memory>
#include <string>

namespace OrvoRuntime::Linux {

class Notifications final : public UserNotifications {
public:
    struct Identity {
        // Shown by the service as the sender of the notifications.
        std::string appName;
        // The app's desktop entry, without ".desktop" (the application id); empty: none.
        std::string desktopEntry;
    };

    // Without a bus every operation is a logged no-op: adding fails with a clear error and
    // the permission is "not determined".
    Notifications(std::shared_ptr<SessionBus> bus, Identity identity, ServiceLog log);
    ~Notifications() override;

    void setEvents(UserNotificationEvents* events) override;
    // Granted when the service answers; the error says why not otherwise.
    void requestAuthorization(std::function<void(bool granted, std::optional<std::string> error)> done) override;
    // Authorized when the service answers; denied when the bus has none; not determined
    // without a bus.
    void getAuthorization(std::function<void(NotificationAuthorization)> done) override;
    // Shows the notification at once; a later one with the same identifier replaces it.
    void add(const NotificationRequest& request, std::function<void(std::optional<std::string> error)> done) override;
    // Closes the shown notifications with these identifiers; others are not touched.
    void removeDelivered(const std::vector<std::string>& identifiers) override;

    // The error text of a post that cannot reach any notification service.
    static constexpr const char* unavailableText = "notifications are not available on this desktop";

    // What the service keeps (inside its source).
    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace OrvoRuntime::Linux
