#pragma once
// How the page reaches the bridge on the desktop engine, which cannot say which frame or
// view posted a message. The GTK platform installs these scripts; they need no toolkit,
// so they are tested without a display.
#include "Platform/Json.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace OrvoRuntime {

// The script-message bridge as the page reaches it. The engine cannot say which frame or
// which view posted a message, so the handler lives in a script world of its own that
// only top frames get: a forwarder there listens for request events on the document and
// posts them on, with the frame's address. The page's world gets a small stand-in of the
// platform's `window.webkit.messageHandlers.<name>.postMessage` that sends those events and
// settles its promises from the reply events. Frames below the top have neither script,
// so nothing they post can reach the handler.
//
// Pages that a view's page opens (new windows) run the opener's scripts too, in the same
// engine process. So the view hands each of its own top-frame documents a key, into the
// forwarder's world where no page script can read it; the forwarder sends it with every
// message (waiting a few seconds for it first), and only a message with the view's key
// comes from the view's top frame.
namespace BridgeTransport {

// The script world that holds the handler and the forwarder.
inline constexpr std::string_view worldName = "orvo-bridge";

// The forwarder, for the handler's world (top frame, document start).
std::string forwarderScript(std::string_view handlerName);
// The page's stand-in (page world, top frame, document start).
std::string pageScript(std::string_view handlerName);
// Hands the key to the document's forwarder (run in the handler's world of the view's
// top frame once its document is there).
std::string keyScript(std::string_view key);

// What the forwarder posts: the frame's address, the page's value as JSON text (and as
// read from it) and the key the document was given, if any.
struct Envelope {
    std::string frameURL;
    std::string bodyJson;
    std::shared_ptr<const Platform::Json::Value> body;
    std::optional<std::string> key;
};
// Reads the forwarder's message, "<key>\n<address>\n<body>" (an empty key is none);
// absent when it is not one, or when the body is not JSON within the depth bound.
std::optional<Envelope> readEnvelope(std::string_view message);

}  // namespace BridgeTransport

}  // namespace OrvoRuntime
