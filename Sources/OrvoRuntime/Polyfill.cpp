/*
 * Builds the page script of an app from its record, the notification permission and the window
 * insets, and puts it into the web view. The values travel as one JSON object handed to the page
 * API's script, so the page reads its grants, insets and permission without asking the bridge
 * first. Installing replaces the whole set of user scripts, which lets it run again after a
 * definition refresh has changed the record.
 */
#include "OrvoRuntime/Polyfill.hpp"

#include "OrvoCore/Catalog.hpp"

#include "OrvoRuntime/DragRegions.hpp"
#include "OrvoRuntime/PageScripts.hpp"
#include "OrvoRuntime/Runtime.hpp"
#include "Platform/Json.hpp"
#include "Platform/Numbers.hpp"

#include <nlohmann/json.hpp>


namespace OrvoRuntime {

namespace Polyfill {

namespace {

// Only these three reach the page.
std::string_view checkedPermission(std::string_view permission) {
    // The result is a view of the caller's text or of a literal, so it is copied into a string
    // before it goes into the config.
    if (permission == "granted" || permission == "denied") return permission;
    return "default";
}

nlohmann::json grants(const OrvoCore::AppRecord& record) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto capability : OrvoCore::Capability::allCases())
        if (record.allows(capability)) list.push_back(std::string(capability.text()));
    return list;
}

}  // namespace

std::string script(const OrvoCore::AppRecord& record, std::string_view permission,
                   const std::optional<OrvoCore::WindowInsets>& insets) {
    const OrvoCore::WindowInsets values =
        insets ? *insets : OrvoCore::WindowInsets::estimate(record.window.hidesTitleBar());
    // A braced list of pairs that each start with a string becomes a JSON object here, not an
    // array; "insets" nests a second object the same way.
    const nlohmann::json config{
        {"grants", grants(record)},
        {"insets",
         {{"titleBarHeight", Platform::Numbers::clampToInt64(values.titleBarHeight)},
          {"controlsWidth", Platform::Numbers::clampToInt64(values.controlsWidth)}}},
        {"permission", std::string(checkedPermission(permission))},
    };
    // Capability names, whole numbers and three fixed words: always JSON.
    std::string text = PageScripts::call(PageScripts::PageApi, config).value_or("");
    if (record.window.hidesTitleBar()) {
        text += "\n";
        text += DragRegions::script();
    }
    return text;
}

}  // namespace Polyfill

void WebAppDelegate::installPolyfill() {
    if (!webView_ || !record_) return;
    // Without this, a second run would leave the earlier scripts in place and a new document would
    // get both the old and the new ones.
    webView_->removeAllUserScripts();
    webView_->addUserScript(Polyfill::script(*record_, permission(), insets()), UserScriptInjection::AtDocumentStart);
    // The catalog script needs both its text and the record's script capability; it is added for
    // the document's end, after the page API exists.
    if (record_->script && record_->allows(OrvoCore::Capability::script))
        webView_->addUserScript(OrvoCore::CatalogScript::wrap(*record_->script, record_->scope),
                               UserScriptInjection::AtDocumentEnd);
}

}  // namespace OrvoRuntime
