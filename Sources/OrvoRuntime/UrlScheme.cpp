// The app's own URL scheme ("orvo-" and the app's id): "open" ends a browser sign-in by
// loading the address it carries, "command" runs one of the app's launcher commands.
#include "OrvoRuntime/Runtime.hpp"

#include <chrono>

namespace OrvoRuntime {

namespace {

void openPath(WebAppDelegate& delegate, const Platform::Url& address) {
    bringAppForward(delegate);
    // The first "url" item; nothing when it has no value or the value is no address.
    const auto value = address.queryValue("url");
    const auto target = value ? Platform::Url::parse(*value) : std::nullopt;
    const auto origin = delegate.signIn().origin(delegate.platform().mainQueue().now());
    if (!target) return;
    if (delegate.record()->acceptsReturn(*target, origin) && delegate.webView())
        delegate.webView()->load(target->text(), WebAppDelegate::requestTimeout);
}

void commandPath(WebAppDelegate& delegate, const Platform::Url& address) {
    // The path without its leading "/" ("/compose" is compose) or a final "/", decoded
    // only then, so that an encoded "/" or dot stays part of the id; an empty path names
    // no command.
    std::string_view path = address.percentEncodedPath();
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path.size() < 2 || path.front() != '/') return;
    const auto decoded = Platform::percentDecode(path.substr(1));
    if (!decoded) return;
    const std::string& id = *decoded;
    if (!delegate.record()->allows(OrvoCore::Capability::commands)) return;
    const OrvoCore::AppCommand* command = nullptr;
    for (const auto& candidate : delegate.record()->commands) {
        if (candidate.id == id) {
            command = &candidate;
            break;
        }
    }
    if (!command) return;
    bringAppForward(delegate);
    const auto url = command->url ? Platform::Url::parse(*command->url) : std::nullopt;
    const auto scope = delegate.scopeURL();
    if (url && scope && OrvoCore::Scope::contains(*url, *scope)) {
        if (delegate.webView()) delegate.webView()->load(url->text(), WebAppDelegate::requestTimeout);
        return;
    }
    delegate.dispatch("command", {{"id", id}});
}

}  // namespace

void WebAppDelegate::handleURL(const std::string& text) {
    if (!record_) return;
    const auto address = Platform::Url::parse(text);
    if (!address) return;
    // Only this app's scheme, exactly as its record names it.
    const auto scheme = address->scheme();
    if (!scheme || *scheme != record_->urlScheme()) return;
    const auto host = address->host();
    if (host == "command")
        commandPath(*this, *address);
    else if (host == "open")
        openPath(*this, *address);
}

}  // namespace OrvoRuntime
