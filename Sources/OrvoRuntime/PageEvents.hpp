#pragma once
// The events the runtime raises in the page ("window", "shortcut", "tray",
// "notificationclick", "command"). An event goes to the page at once when it is ready, and
// waits while a main-frame navigation is under way; the waiting ones go, in order, once
// the next page has loaded.
#include "OrvoRuntime/Platform.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace OrvoRuntime {

// A page event's payload: text keys with text or integer values.
using PagePayload = std::map<std::string, std::variant<std::string, std::int64_t>>;

class PageEvents {
public:
    // `page`: the web view that runs the page, when there is one.
    explicit PageEvents(std::function<WebView*()> page) : page_(std::move(page)) {}

    // Sends the event to the page now when it is ready, else holds it.
    void dispatch(std::string_view type, const PagePayload& payload);
    // A main-frame navigation started: events wait from now on.
    void navigationStarted() { ready_ = false; }
    // The page finished loading: events go at once from now on.
    void pageLoaded() { ready_ = true; }
    // Sends the events held so far, in the order they were raised.
    void deliverHeld();

    bool ready() const { return ready_; }
    // How many events wait for the page.
    std::size_t held() const { return held_.size(); }

    // The script that delivers one event to the page; absent when the payload cannot be
    // written as JSON.
    static std::optional<std::string> script(std::string_view type, const PagePayload& payload);

private:
    std::function<WebView*()> page_;
    std::vector<std::pair<std::string, PagePayload>> held_;
    bool ready_ = false;
};

}  // namespace OrvoRuntime
