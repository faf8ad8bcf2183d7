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
    const auto value = PageScripts::json(std::string(key));
    return "window[" + property.value_or("\"\"") + "] = " + value.value_or("null") + ";";
}

std::string forwarderScript(std::string_view handlerName) { return withConfig(PageScripts::BridgeForwarder, handlerName); }

std::string pageScript(std::string_view handlerName) { return withConfig(PageScripts::BridgePage, handlerName); }

std::optional<Envelope> readEnvelope(std::string_view messageJson) {
    // The message itself is the forwarder's two-member object; only the body nests.
    const auto message = Platform::Json::tryParse(messageJson, 4);
    if (!message || !message->is_object()) return std::nullopt;
    auto url = Platform::Json::stringMember(*message, "url");
    auto body = Platform::Json::stringMember(*message, "body");
    if (!url || !body) return std::nullopt;
    if (!Platform::Json::tryParse(*body)) return std::nullopt;
    // A key that is there but not a text is no key.
    return Envelope{std::move(*url), std::move(*body), Platform::Json::stringMember(*message, "key")};
}

}  // namespace BridgeTransport

}  // namespace OrvoRuntime
