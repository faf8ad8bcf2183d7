/*
 * Builds the scripts that carry messages between the page and the runtime, and reads the text that
 * comes back. Both scripts are a function called with one shared config, so their event names and
 * key property agree. The key script sets that same property, and the key returns as the first
 * line of each message the envelope reader splits.
 */
#include "OrvoRuntime/BridgeTransport.hpp"

#include "OrvoRuntime/PageScripts.hpp"

#include "Platform/Json.hpp"

#include <nlohmann/json.hpp>

namespace OrvoRuntime {

namespace BridgeTransport {

namespace {

constexpr std::string_view keyProperty = "__orvoBridgeKey";

// The values both halves of the bridge share.
std::string withConfig(std::string_view function, std::string_view handlerName) {
    // For a handler named "orvo" the two event names are "orvobridge:request:orvo" and
    // "orvobridge:reply:orvo".
    const nlohmann::json config{
        {"name", std::string(handlerName)},
        {"request", "orvobridge:request:" + std::string(handlerName)},
        {"reply", "orvobridge:reply:" + std::string(handlerName)},
        {"keyProperty", std::string(keyProperty)},
        {"wait", 5000},
    };
    // A handler name that is not UTF-8 names no handler the page could reach.
    return PageScripts::call(function, config).value_or("");
}

}  // namespace

std::string keyScript(std::string_view key) {
    const auto property = PageScripts::json(std::string(keyProperty));
    // Written as a JSON literal, so quotes or backslashes in the key cannot end the string early.
    const auto value = PageScripts::json(std::string(key));
    return "window[" + property.value_or("\"\"") + "] = " + value.value_or("null") + ";";
}

std::string forwarderScript(std::string_view handlerName) { return withConfig(PageScripts::BridgeForwarder, handlerName); }

std::string pageScript(std::string_view handlerName) { return withConfig(PageScripts::BridgePage, handlerName); }

std::optional<Envelope> readEnvelope(std::string_view message) {
    const auto keyEnd = message.find('\n');
    if (keyEnd == std::string_view::npos) return std::nullopt;
    const auto urlEnd = message.find('\n', keyEnd + 1);
    if (urlEnd == std::string_view::npos) return std::nullopt;
    // Only the first two line feeds separate fields; later ones stay in the body.
    const auto bodyJson = message.substr(urlEnd + 1);
    auto body = Platform::Json::tryParse(bodyJson);
    if (!body) return std::nullopt;
    Envelope envelope;
    if (keyEnd > 0) envelope.key = std::string(message.substr(0, keyEnd));
    envelope.frameURL = message.substr(keyEnd + 1, urlEnd - keyEnd - 1);
    envelope.bodyJson = bodyJson;
    envelope.body = std::make_shared<const Platform::Json::Value>(std::move(*body));
    return envelope;
}

}  // namespace BridgeTransport

}  // namespace OrvoRuntime
