#include "OrvoRuntime/BridgeTransport.hpp"

#include "Platform/Json.hpp"

#include <nlohmann/json.hpp>

namespace OrvoRuntime {

namespace BridgeTransport {

namespace {

constexpr std::string_view keyProperty = "__orvoBridgeKey";

// A JavaScript string literal of the text (JSON's form, with the two line separators
// escaped, which older engines do not take raw in a literal).
std::string literal(std::string_view text) {
    std::string quoted = nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        if (quoted.compare(i, 3, "\xE2\x80\xA8") == 0) {
            out += "\\u2028";
            i += 2;
        } else if (quoted.compare(i, 3, "\xE2\x80\xA9") == 0) {
            out += "\\u2029";
            i += 2;
        } else {
            out.push_back(quoted[i]);
        }
    }
    return out;
}

std::string names(std::string_view handlerName) {
    return "const NAME = " + literal(handlerName) + ";\n" +
           "const REQUEST = " + literal("orvobridge:request:" + std::string(handlerName)) + ";\n" +
           "const REPLY = " + literal("orvobridge:reply:" + std::string(handlerName)) + ";\n" +
           "const KEY = " + literal(keyProperty) + ";\n" + "const WAIT = 5000;\n";
}

}  // namespace

std::string keyScript(std::string_view key) {
    return "window[" + literal(keyProperty) + "] = " + literal(key) + ";";
}

std::string forwarderScript(std::string_view handlerName) {
    return "(() => {\n\"use strict\";\n" + names(handlerName) + R"JS(
if (window !== window.top) return;
const handlers = window.webkit && window.webkit.messageHandlers;
const handler = handlers && handlers[NAME];
if (!handler) return;
// The document's key: set once, by the view, never readable here by anyone else.
let key = null;
const waiting = [];
const flush = () => { for (const send of waiting.splice(0)) send(); };
const early = window[KEY];
const accept = (value) => {
  if (key !== null || typeof value !== "string") return;
  key = value;
  flush();
};
Object.defineProperty(window, KEY, { set: accept, get: () => undefined, configurable: false });
accept(early);
const reply = (id, answer) => {
  answer.id = id;
  document.dispatchEvent(new CustomEvent(REPLY, { detail: JSON.stringify(answer) }));
};
const forward = (id, body) => {
  handler.postMessage({ url: String(location.href), body, key }).then(
    (value) => reply(id, { value: typeof value === "string" ? value : "null" }),
    (error) => reply(id, { error: error && typeof error.message === "string" ? error.message : String(error) }));
};
document.addEventListener(REQUEST, (event) => {
  const detail = event.detail;
  if (typeof detail !== "string") return;
  let request;
  try { request = JSON.parse(detail); } catch (e) { return; }
  if (!request || typeof request.id !== "number" || typeof request.body !== "string") return;
  const id = request.id, body = request.body;
  if (key !== null) return forward(id, body);
  // Early messages wait for the key; without one in time they go without it.
  waiting.push(() => forward(id, body));
  if (waiting.length === 1) setTimeout(flush, WAIT);
});
})();
)JS";
}

std::string pageScript(std::string_view handlerName) {
    return "(() => {\n\"use strict\";\n" + names(handlerName) + R"JS(
if (window !== window.top) return;
const parse = JSON.parse, stringify = JSON.stringify;
const pending = new Map();
let next = 0;
document.addEventListener(REPLY, (event) => {
  let answer;
  try { answer = parse(event.detail); } catch (e) { return; }
  if (!answer || typeof answer !== "object") return;
  const entry = pending.get(answer.id);
  if (!entry) return;
  pending.delete(answer.id);
  if (typeof answer.error === "string") { entry.reject(new Error(answer.error)); return; }
  let value;
  try { value = parse(answer.value); } catch (e) { value = null; }
  entry.resolve(value);
});
const handler = Object.freeze({
  postMessage(body) {
    let text = stringify(body);
    if (text === undefined) text = "null";
    return new Promise((resolve, reject) => {
      const id = ++next;
      pending.set(id, { resolve, reject });
      document.dispatchEvent(new CustomEvent(REQUEST, { detail: stringify({ id, body: text }) }));
    });
  }
});
const webkit = (window.webkit && typeof window.webkit === "object") ? window.webkit : {};
const handlers = (webkit.messageHandlers && typeof webkit.messageHandlers === "object") ? webkit.messageHandlers : {};
handlers[NAME] = handler;
webkit.messageHandlers = handlers;
window.webkit = webkit;
})();
)JS";
}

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
