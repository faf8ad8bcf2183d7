// The notification centre's callback: what a click on a notification does. Posting, closing and the permission are bridge
// methods (Bridge.cpp).
#include "OrvoRuntime/Runtime.hpp"

#include <memory>
#include <utility>

namespace OrvoRuntime {

void WebAppDelegate::didReceiveResponse(const std::string& identifier, const std::optional<std::string>& userInfoId,
                                        std::function<void()> done) {
    // The page's own id when the notification carries it, else the request's identifier.
    std::string id = userInfoId.value_or(identifier);
    std::weak_ptr<WebAppDelegate> weak = weak_from_this();
    platform_.mainQueue().post([weak, id = std::move(id), done = std::move(done)] {
        if (auto self = weak.lock()) {
            bringAppForward(*self);
            self->dispatch("notificationclick", {{"id", id}});
        }
        if (done) done();
    });
}

}  // namespace OrvoRuntime
