/*
 * Carries a click on a notification to the page: the delegate supplies what to do with the id, and
 * PageNotifications runs it later on the main queue, followed by the completion callback.
 */
#include "OrvoRuntime/Notifications.hpp"

#include "OrvoRuntime/Runtime.hpp"

#include <memory>
#include <utility>

namespace OrvoRuntime {

void PageNotifications::clicked(const std::string& identifier, const std::optional<std::string>& userInfoId,
                                std::function<void(const std::string& id)> open, std::function<void()> done) {
    std::string id = userInfoId.value_or(identifier);
    // The task holds this token instead of `this`, so it can still run after the object has gone;
    // it then skips `open` but calls `done`.
    auto alive = lifetime_.token();
    platform_.mainQueue().post([alive, id = std::move(id), open = std::move(open), done = std::move(done)] {
        if (alive.lock() && open) open(id);
        if (done) done();
    });
}

// ------------------------------------------------------------------ the delegate's routes

void WebAppDelegate::didReceiveResponse(const std::string& identifier, const std::optional<std::string>& userInfoId,
                                        std::function<void()> done) {
    // Held weakly so that a queued click does not prolong the delegate's life.
    std::weak_ptr<WebAppDelegate> weak = weak_from_this();
    notifications_.clicked(
        identifier, userInfoId,
        [weak](const std::string& id) {
            if (auto self = weak.lock()) {
                bringAppForward(*self);
                self->dispatch("notificationclick", {{"id", id}});
            }
        },
        std::move(done));
}

}  // namespace OrvoRuntime
