#pragma once
// The page side of a web app's bridge: one script injected at the start of every document
// of the main frame. It defines `window.orvo` (the page API), replaces `Notification`,
// adds `navigator.setAppBadge` and `navigator.clearAppBadge`, keeps the window-inset CSS
// variables "--orvo-titlebar-height" and "--orvo-window-controls-width" on the root
// element, reports the page's background colour, and takes the runtime's events through
// `window.__orvo.dispatch(type, payload)` (firing "orvowindowchange" when the insets
// change). Every call goes to the script-message handler "orvo" as {method, params} and
// settles with its reply.
#include "OrvoCore/AppModel.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace OrvoRuntime::Polyfill {

// The script for this record: its allowed capabilities (in canonical order), the insets
// (the estimate for the record's title bar when none are given, each cut to an integer),
// the notification permission ("default", "granted" or "denied"; any other text counts as
// "default") and, for a record whose title bar is hidden, the drag-region script after a
// line feed.
std::string script(const OrvoCore::AppRecord& record, std::string_view permission,
                   const std::optional<OrvoCore::WindowInsets>& insets = std::nullopt);

}  // namespace OrvoRuntime::Polyfill
