#pragma once
// The parts of the desktop web engine's adapter that need no toolkit: the mapping of the
// engine's load events onto the load cycle the runtime expects, the page-side transport
// of the script-message bridge, and the user agent. The GTK platform (Gtk/) drives them;
// keeping them here lets them be tested without a display.
#include <optional>
#include <string>
#include <string_view>

namespace OrvoRuntime {

// The engine reports a main-frame load as started, (redirected,) committed and finished,
// and a failure as a separate report that is still followed by "finished". The runtime
// expects started, committed, finished — or started then failed (provisional), or
// committed then failed — with nothing after a failure and nothing twice. Each input
// returns what to deliver, if anything.
class LoadCycle {
public:
    enum class Event { Started, Committed, Finished, Failed };
    struct Delivery {
        Event event;
        // For Failed: whether the load failed before it committed.
        bool provisional = false;
        friend bool operator==(const Delivery&, const Delivery&) = default;
    };

    // A new main-frame load started (also when it replaces one under way).
    std::optional<Delivery> started();
    std::optional<Delivery> committed();
    std::optional<Delivery> finished();
    std::optional<Delivery> failed();
    // The content process ended: whatever load was under way is gone.
    void reset() { phase_ = Phase::Idle; }

    // Whether a load started and has neither finished nor failed.
    bool loading() const { return phase_ == Phase::Provisional || phase_ == Phase::Committed; }
    bool provisional() const { return phase_ == Phase::Provisional; }

private:
    enum class Phase { Idle, Provisional, Committed, Failed };
    Phase phase_ = Phase::Idle;
};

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

// What the forwarder posts: the frame's address, the page's value as JSON text and the
// key the document was given, if any.
struct Envelope {
    std::string frameURL;
    std::string bodyJson;
    std::optional<std::string> key;
};
// Reads the forwarder's message (its JSON form); absent when it is not one, or when the
// body is not JSON within the depth bound.
std::optional<Envelope> readEnvelope(std::string_view messageJson);

}  // namespace BridgeTransport

// The user agent for a web view: the engine's own one without its trailing browser
// version ("Version/… Safari/…", which the application name brings), followed by a space
// and the application name. An empty name leaves the engine's user agent as it is.
std::string userAgentWithApplicationName(std::string_view engineUserAgent, std::string_view applicationName);

// The application's identity on the desktop session bus for a bundle identifier: its
// dot-separated elements with every character other than ASCII letters, digits, "_" and
// "-" made "_", and "_" put before an element that is empty or starts with a digit.
// Absent when fewer than two elements remain or the result is longer than 255 bytes.
std::optional<std::string> desktopApplicationId(std::string_view bundleIdentifier);

}  // namespace OrvoRuntime
