/*
 * Turns runtime events into script calls, holding them while no page can take them. Raising
 * pageLoaded before deliverHeld matters, because held events go through dispatch again.
 */
#include "OrvoRuntime/PageEvents.hpp"

#include "OrvoRuntime/PageScripts.hpp"

#include <nlohmann/json.hpp>

namespace OrvoRuntime {

std::optional<std::string> PageEvents::script(std::string_view type, const PagePayload& payload) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : payload) {
        if (const auto* text = std::get_if<std::string>(&value))
            object[key] = *text;
        else
            object[key] = std::get<std::int64_t>(value);
    }
    // JSON as scripts take it, whatever the payload holds.
    const auto json = PageScripts::json(object);
    // Encoding the type as JSON too keeps quotes in it from ending the script's string.
    const auto quotedType = PageScripts::json(nlohmann::json(std::string(type)));
    if (!json || !quotedType) return std::nullopt;
    // The guard makes the call do nothing in a page without `__orvo`.
    return "window.__orvo && window.__orvo.dispatch(" + *quotedType + ", " + *json + ")";
}

void PageEvents::dispatch(std::string_view type, const PagePayload& payload) {
    WebView* page = page_ ? page_() : nullptr;
    if (ready_ && page) {
        if (auto text = script(type, payload)) page->evaluateJavaScript(*text);
        return;
    }
    held_.emplace_back(std::string(type), payload);
}

void PageEvents::deliverHeld() {
    // Emptied first because dispatch appends to held_ when the page is not ready; looping over
    // held_ itself would then be invalid.
    auto held = std::move(held_);
    held_.clear();
    for (const auto& [type, payload] : held) dispatch(type, payload);
}

}  // namespace OrvoRuntime
