// The page bridge: which messages are accepted, the method table, and the methods of the
// notification, badge, shortcut, window and sign-in groups.
#include "OrvoRuntime/Runtime.hpp"

#include "OrvoCore/Catalog.hpp"
#include "OrvoCore/Hotkey.hpp"
#include "OrvoCore/Theme.hpp"
#include "Platform/Json.hpp"
#include "Platform/Random.hpp"
#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace OrvoRuntime {

using OrvoCore::Capability;
using Json = Platform::Json::Value;

void bringAppForward(WebAppDelegate& delegate) {
    if (delegate.window()) delegate.window()->makeKeyAndOrderFront();
    delegate.platform().application().activateIgnoringOtherApps();
}

namespace {

// An accepted message: its method, its parameters (an object) and the page that sent it.
struct Request {
    std::string method;
    Json params;
    std::optional<Platform::Url> page;
};

// The acceptance rules, in their order; absent when one fails.
std::optional<Request> accept(const WebAppDelegate& delegate, const ScriptMessage& message) {
    // Only the top frame of the main web view: never an inner frame, never a popup's view.
    if (!message.mainFrame) return std::nullopt;
    if (!delegate.webView() || message.webView != delegate.webView() || !delegate.record()) return std::nullopt;

    std::optional<std::string> address;
    if (message.frameURL && !message.frameURL->empty()) {
        address = message.frameURL;
    } else if (auto current = delegate.webView()->url(); current && !current->empty()) {
        address = std::move(current);
    }
    if (!address) return std::nullopt;

    // The platform has read the body once, as it came.
    const Json* body = message.parsedBody.get();
    if (!body || !body->is_object()) return std::nullopt;
    const auto method = body->find("method");
    if (method == body->end() || !method->is_string()) return std::nullopt;

    Request request;
    request.method = method->get<std::string>();
    request.page = Platform::Url::parse(*address);
    const auto scope = delegate.scopeURL();
    const bool inside = request.page && scope && OrvoCore::Scope::contains(*request.page, *scope);
    if (!inside) {
        // Outside the app only the sign-in may start, and only from an https page.
        if (request.method != "auth.start" || !request.page) return std::nullopt;
        const auto scheme = request.page->scheme();
        if (!scheme || Platform::Text::asciiLowercased(*scheme) != "https") return std::nullopt;
    }
    const auto params = body->find("params");
    request.params = params != body->end() && params->is_object() ? *params : Json::object();
    return request;
}

bool allows(const WebAppDelegate& delegate, Capability capability) {
    return delegate.record() && delegate.record()->allows(capability);
}

// --- Notifications ----------------------------------------------------------------------

void notifyRequest(WebAppDelegate& delegate, ScriptReply reply) {
    if (!allows(delegate, Capability::notifications)) return reply.text("denied");
    MainQueue* queue = &delegate.platform().mainQueue();
    std::weak_ptr<WebAppDelegate> weak = delegate.weak_from_this();
    // Both answers may come on the notification system's own threads: each moves to the
    // main queue before it touches anything.
    delegate.platform().userNotifications().requestAuthorization(
        [queue, weak, reply](bool, std::optional<std::string> error) {
            queue->post([queue, weak, reply, error] {
                auto self = weak.lock();
                if (!self) return;
                if (error && self->debug()) self->platform().host().log("orvo: notification permission " + *error);
                self->platform().userNotifications().getAuthorization(
                    [queue, weak, reply](NotificationAuthorization status) {
                        queue->post([weak, reply, status]() mutable {
                            auto self = weak.lock();
                            if (!self || !self->record()) return;
                            reply.text(WebAppDelegate::pagePermission(*self->record(), status));
                        });
                    });
            });
        });
}

void notifyShow(WebAppDelegate& delegate, const Json& params, ScriptReply reply) {
    if (!allows(delegate, Capability::notifications)) return reply.error(std::string(BridgeText::notificationsOff));
    NotificationRequest request;
    const auto id = Platform::Json::stringMember(params, "id");
    request.identifier = id ? *id : Platform::Text::uppercased(Platform::Random::uuid());
    request.title = Platform::Json::stringMember(params, "title").value_or(delegate.record()->name);
    request.body = Platform::Json::stringMember(params, "body").value_or("");
    request.userInfoId = request.identifier;
    MainQueue* queue = &delegate.platform().mainQueue();
    delegate.platform().userNotifications().add(request, [queue, reply](std::optional<std::string> error) {
        queue->post([reply, error]() mutable {
            if (error)
                reply.error(*error);
            else
                reply.boolean(true);
        });
    });
}

void notifyClose(WebAppDelegate& delegate, const Json& params, ScriptReply reply) {
    if (const auto id = Platform::Json::stringMember(params, "id"))
        delegate.platform().userNotifications().removeDelivered({*id});
    reply.boolean(true);
}

// --- Dock badge -----------------------------------------------------------------------

// A page number as a whole number: the fraction dropped, a script Boolean as 1 or 0, and
// values beyond the 64-bit range (1e300) held at its ends. Absent when it is no number.
std::optional<std::int64_t> pageInteger(const Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    return Platform::Json::clampedInteger(value);
}

void badgeSet(WebAppDelegate& delegate, const Json& params, ScriptReply reply) {
    if (!allows(delegate, Capability::badge)) return reply.error(std::string(BridgeText::badgeOff));
    const Json* count = Platform::Json::member(params, "count");
    delegate.setBadge(count ? pageInteger(*count) : std::nullopt);
    reply.boolean(true);
}

// --- Shortcuts ------------------------------------------------------------------------

// The process's hot-key center, on this platform's hot-key service when it has one.
OrvoCore::HotkeyCenter& pageHotkeys(WebAppDelegate& delegate) {
    auto& center = OrvoCore::HotkeyCenter::shared();
    if (auto service = delegate.platform().hotkeyService(); service && center.service() != service)
        center.setService(std::move(service));
    return center;
}

constexpr std::string_view pageShortcutPrefix = "js:";

void shortcutRegister(WebAppDelegate& delegate, const Json& params, ScriptReply reply) {
    if (!allows(delegate, Capability::shortcut)) return reply.error(std::string(BridgeText::shortcutsOff));
    const auto keys = Platform::Json::stringMember(params, "keys");
    const auto hotkey = keys ? OrvoCore::Hotkey::fromText(*keys) : std::nullopt;
    if (!hotkey || !hotkey->hasModifier()) return reply.error(std::string(BridgeText::shortcutNeedsModifier));

    // The page's own text names the shortcut and comes back in its event.
    std::weak_ptr<WebAppDelegate> weak = delegate.weak_from_this();
    auto pressed = [weak, text = *keys] {
        auto self = weak.lock();
        if (!self) return;
        self->platform().mainQueue().post([weak, text] {
            if (auto delegate = weak.lock()) delegate->dispatch("shortcut", {{"keys", text}});
        });
    };
    // The answer follows the desktop's: at once from key grabs, once the user has answered
    // the portal's dialog there. A combination the user changed there still counts as
    // registered, and its presses still raise the page's own text.
    const std::string name = std::string(pageShortcutPrefix) + *keys;
    const std::uint64_t document = delegate.document();
    pageHotkeys(delegate).requestHotkey(
        name, *hotkey, delegate.record()->name + ": " + *keys, nullptr, pressed,
        [reply, weak, name, document](const OrvoCore::HotkeyCenter::Outcome& outcome) mutable {
            using Refusal = Platform::HotkeyService::Refusal;
            // Whether the document that asked is still the one shown: only its holdings count.
            auto self = weak.lock();
            const bool asking = self && self->document() == document;
            if (outcome.registered) {
                if (asking) self->documentShortcuts().insert(name);
                return reply.boolean(true);
            }
            if (outcome.withdrawn) return reply.error(std::string(BridgeText::shortcutWithdrawn));
            // Refused: a hot key an earlier document registered under the name is given back
            // unless this one holds it, since no handler of the page waits for it any more
            // (and a desktop portal that returns would bind it again).
            if (asking && !self->documentShortcuts().count(name)) {
                auto& center = pageHotkeys(*self);
                if (center.hotkey(name)) center.unregister(name);
            }
            switch (outcome.refusal) {
                case Refusal::unavailable: return reply.error(std::string(BridgeText::shortcutsUnavailable));
                case Refusal::declined: return reply.error(std::string(BridgeText::shortcutDeclined));
                case Refusal::taken:
                case Refusal::unknownKey: break;
            }
            reply.error(std::string(BridgeText::shortcutTaken));
        });
}

void shortcutUnregister(WebAppDelegate& delegate, const Json& params, ScriptReply reply) {
    if (const auto keys = Platform::Json::stringMember(params, "keys")) {
        const std::string name = std::string(pageShortcutPrefix) + *keys;
        delegate.documentShortcuts().erase(name);
        pageHotkeys(delegate).unregister(name);
    }
    reply.boolean(true);
}

// --- Window ---------------------------------------------------------------------------

void windowBackground(WebAppDelegate& delegate, const Json& params, ScriptReply reply) {
    const auto text = Platform::Json::stringMember(params, "color");
    const auto colour = text ? OrvoCore::ThemeColor::parse(*text) : std::nullopt;
    if (!colour) return reply.error(std::string(BridgeText::backgroundNeedsColour));
    delegate.setPageGround(Color{colour->red, colour->green, colour->blue, 1});
    reply.boolean(true);
}

// --- Sign-in --------------------------------------------------------------------------

void authStart(WebAppDelegate& delegate, const Request& request, ScriptReply reply) {
    const auto text = Platform::Json::stringMember(request.params, "url");
    const auto url = text ? Platform::Url::parse(*text) : std::nullopt;
    const auto signIn = url ? delegate.record()->browserSignInURL(*url, request.page) : std::nullopt;
    if (!signIn) return reply.error(std::string(BridgeText::authNeedsAddress));
    delegate.signInStarted(*signIn);
    delegate.platform().workspace().open(signIn->text());
    reply.text(delegate.record()->returnURL());
}

}  // namespace

// --- The handler ------------------------------------------------------------------------

void WebAppDelegate::didReceiveScriptMessage(const ScriptMessage& message, ScriptReply reply) {
    auto accepted = accept(*this, message);
    if (!accepted) return reply.error(std::string(BridgeText::refused));
    const Request& request = *accepted;
    const std::string& method = request.method;
    const Json& params = request.params;

    if (method == "notify.request") return notifyRequest(*this, reply);
    if (method == "notify.show") return notifyShow(*this, params, reply);
    if (method == "notify.close") return notifyClose(*this, params, reply);
    if (method == "badge.set") return badgeSet(*this, params, reply);
    if (method == "tray.set") {
        if (!allows(*this, Capability::tray)) return reply.error(std::string(BridgeText::trayOff));
        setTray(params);
        return reply.boolean(true);
    }
    if (method == "shortcut.register") return shortcutRegister(*this, params, reply);
    if (method == "shortcut.unregister") return shortcutUnregister(*this, params, reply);
    if (method == "window.drag") return reply.boolean(dragWindow());
    if (method == "window.titleBarDoubleClick") {
        titleBarDoubleClick();
        return reply.boolean(true);
    }
    if (method == "window.background") return windowBackground(*this, params, reply);
    if (method == "auth.start") return authStart(*this, request, reply);
    reply.error(std::string(BridgeText::unknownMethod));
}

}  // namespace OrvoRuntime
