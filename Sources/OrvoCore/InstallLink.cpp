/*
 * Turns an install link into a target text, builds the matching pages of the product site and
 * finds the installed app a target stands for. target() tries the "store", "app" and "url" items
 * in that order and returns the first that passes its checks. installed() takes the same kind of
 * text: it first compares it with the catalog ids of the records and only then reads it as an
 * address. The only state is the two addresses that site() and welcome() keep after their first
 * use.
 */
#include "OrvoCore/InstallLink.hpp"

#include "OrvoCore/AppDefinition.hpp"
#include "OrvoCore/OrvoStore.hpp"
#include "Platform/Text.hpp"

#include <stdexcept>

// The product's web site is a setting of the deployment. The default is a reserved name
// that never resolves, so that a build without the setting sends nothing anywhere.
#ifndef ORVO_PRODUCT_SITE
#define ORVO_PRODUCT_SITE "https://orvo.example/"
#endif

namespace OrvoCore::InstallLink {

namespace Text = Platform::Text;
using Platform::Url;

// The initialiser runs on the first call alone, even with several threads. If it throws, the value
// stays unset and the next call tries, and throws, again.
const Url& site() {
    static const Url value = [] {
        auto url = Url::parse(ORVO_PRODUCT_SITE);
        if (!url || !url->host() || url->host()->empty()) throw std::logic_error("ORVO_PRODUCT_SITE is not an address");
        return *url;
    }();
    return value;
}

// Built from site(), so the first call can throw the same std::logic_error when the site setting
// is unusable.
const Url& welcome() {
    static const Url value = site().appendingPathComponent("welcome/");
    return value;
}

namespace {

bool isInstallLink(const Url& address) {
    auto scheme = address.scheme();
    auto host = address.host();
    return scheme && host && Text::lowercased(*scheme) == InstallLink::scheme && Text::lowercased(*host) == "install";
}

// 1 to 40 characters: a lower-case ASCII letter or digit, then letters, digits or "-".
// The whole text must match (a final line break is not allowed to slip through).
bool isCatalogID(std::string_view text) {
    // Bytes are counted here, which equals characters for every text that passes, since the loop
    // refuses any non-ASCII byte. "a-1" passes, "-a" does not; upper case fails too, so callers
    // lower-case first.
    if (text.empty() || text.size() > 40) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum && (i == 0 || c != '-')) return false;
    }
    return true;
}

bool startsWithWebScheme(std::string_view text) {
    // Only the first few characters matter for the test; lower-casing the head is enough.
    std::string head = Text::lowercased(Text::prefix(text, 8));
    return Text::hasPrefix(head, "https://") || Text::hasPrefix(head, "http://");
}

}  // namespace

std::optional<std::string> store(const Url& address) {
    if (!isInstallLink(address)) return std::nullopt;
    auto value = address.queryValue("store");
    if (!value) return std::nullopt;
    std::string id = Text::lowercased(*value);
    if (!OrvoStore::valid(id)) return std::nullopt;
    return id;
}

std::optional<std::string> target(const Url& address) {
    if (!isInstallLink(address)) return std::nullopt;
    if (!address.percentEncodedQuery()) return std::nullopt;

    // A "store" item that is missing or invalid does not end the search: the "app" item is tried
    // next, and after it the "url" item.
    if (auto id = store(address)) return std::string(storePrefix) + *id;

    if (auto app = address.queryValue("app")) {
        std::string id = Text::lowercased(Text::trimmingWhitespace(*app));
        if (isCatalogID(id)) return id;
    }

    if (auto url = address.queryValue("url")) {
        std::string trimmed = Text::trimmingWhitespace(*url);
        // A character takes at least one byte, so a text of at most 2000 bytes is short enough
        // without counting. Counting decides only for longer ones: 2400 bytes holding 1500
        // characters still pass.
        bool shortEnough = trimmed.size() <= maxAddressLength || Text::characterCount(trimmed) <= maxAddressLength;
        // The scheme is checked on the text as given, so "example.com" is refused here, whatever
        // normalizeAddress would make of it.
        if (shortEnough && startsWithWebScheme(trimmed)) {
            if (auto normalized = AppDefinition::normalizeAddress(trimmed)) return normalized->text();
        }
    }
    return std::nullopt;
}

Url page(const std::optional<std::string>& catalogID, const std::optional<Url>& address) {
    Url get = site().appendingPathComponent("get/");
    std::optional<Platform::QueryItem> item;
    // A catalog id that is present wins over the address, even when it is an empty string.
    if (catalogID) {
        item = Platform::QueryItem{"app", *catalogID};
    } else if (address) {
        item = Platform::QueryItem{"url", address->text()};
    }
    if (!item) return get;
    Platform::UrlComponents components(get);
    components.setQueryItems(std::vector<Platform::QueryItem>{*item});
    if (auto url = components.url()) return *url;
    return get;
}

namespace {

// The decoded path, "/" when empty, without a final "/" unless it is the root.
std::string comparablePath(const Url& url) {
    std::string path = url.path();
    return path.empty() ? "/" : path;
}

bool hasHost(const Url& url) {
    auto host = url.host();
    return host && !host->empty();
}

}  // namespace

// All records are checked for a catalog match before any address is compared, so a later record
// with the right catalog id beats an earlier one whose scope covers the target.
std::optional<AppRecord> installed(std::string_view target, const std::vector<AppRecord>& records) {
    for (const AppRecord& record : records) {
        if (record.catalog && Text::equal(*record.catalog, target)) return record;
    }
    auto address = Url::parse(target);
    if (!address || !hasHost(*address)) return std::nullopt;
    const std::string host = Text::lowercased(*address->host());
    const std::string path = comparablePath(*address);

    for (const AppRecord& record : records) {
        if (record.kind != AppKind::remote) continue;
        auto scope = Url::parse(record.scope);
        if (!scope || !hasHost(*scope)) continue;
        if (Text::lowercased(*scope->host()) != host) continue;
        if (scope->port() != address->port()) continue;
        const std::string scopePath = comparablePath(*scope);
        if (Text::equal(path, scopePath)) return record;
        // The added "/" makes the prefix end at a path segment: scope "/app" covers "/app/x" but
        // not "/apple". The root stays "/", since "//" would not match ordinary paths. The first
        // record that covers the path is returned, not the one with the longest scope.
        const std::string under = scopePath == "/" ? scopePath : scopePath + "/";
        if (Text::hasPrefix(path, under)) return record;
    }
    return std::nullopt;
}

bool welcomes(bool firstRun, bool opening) { return firstRun && !opening; }

}  // namespace OrvoCore::InstallLink
