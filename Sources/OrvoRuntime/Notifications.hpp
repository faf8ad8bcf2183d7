#pragma once
// The page's notifications as the runtime sees them: the permission the page was built
// with, and what a click on one of its notifications does. Posting, closing and asking
// for the permission are bridge methods.
#include "OrvoRuntime/AppParts.hpp"
#include "OrvoRuntime/Platform.hpp"

#include <functional>
#include <optional>
#include <string>

namespace OrvoRuntime {

class PageNotifications {
public:
    explicit PageNotifications(RuntimePlatform& platform) : platform_(platform) {}
    PageNotifications(const PageNotifications&) = delete;
    PageNotifications& operator=(const PageNotifications&) = delete;

    // The permission the page's scripts start with: "default" until the main window is
    // built with the system's answer.
    const std::string& permission() const { return permission_; }
    void windowBuilt(std::string permission) { permission_ = std::move(permission); }

    // The user clicked a notification: on the main queue, `open` gets the page's own id
    // (else the request's identifier) while this object exists; `done` runs in any case.
    void clicked(const std::string& identifier, const std::optional<std::string>& userInfoId,
                 std::function<void(const std::string& id)> open, std::function<void()> done);

private:
    RuntimePlatform& platform_;
    std::string permission_ = "default";
    Lifetime lifetime_;
};

}  // namespace OrvoRuntime
