/*
 * Builds an app definition from what a web site publishes about itself, and brings an installed
 * app's record up to date from a freshly read one. read() asks for the well-known file, then the
 * page, then the manifest the page names, merging what it finds into one definition. Every request
 * passes through fetch(), which turns a failure into an absent response, so one bad source does
 * not stop the rest. Both results read() can return go through confined() first. refreshed() does
 * no fetching and compares two records.
 */
#include "OrvoCore/DefinitionReader.hpp"

#include "Platform/Json.hpp"
#include "Platform/Text.hpp"

#include <algorithm>
#include <exception>

namespace OrvoCore {

namespace Text = Platform::Text;
using Platform::Url;

namespace {

bool isWebAddress(const Url& url) {
    std::optional<std::string_view> scheme = url.scheme();
    std::optional<std::string_view> host = url.host();
    if (!scheme || !host || host->empty()) return false;
    std::string s = Text::asciiLowercased(*scheme);
    return s == "http" || s == "https";
}

// The only way the reader reaches the network: http and https addresses only, and a
// response that keeps to the limit and ends on an http or https address.
std::optional<DefinitionReader::Response> fetch(const DefinitionReader::Fetch& get, const Url& address,
                                                std::int64_t limit) {
    // An empty function counts as a failed request, so read() then yields the catalog's
    // definition, or nothing without a catalog.
    if (!get || !isWebAddress(address)) return std::nullopt;
    std::optional<DefinitionReader::Response> response;
    try {
        response = get(address, limit);
    } catch (const std::exception&) {
        return std::nullopt;  // every kind of failure is absorbed
    }
    if (!response) return std::nullopt;
    // A body of exactly the limit still passes. The address is checked again because redirects may
    // have changed it.
    if (response->data.size() > static_cast<std::uint64_t>(limit) || !isWebAddress(response->url)) return std::nullopt;
    return response;
}

std::optional<AppDefinition> parsed(const std::string& bytes, const Url& base, bool wellKnown) {
    try {
        return AppDefinition::parse(bytes, base, wellKnown);
    } catch (const Platform::Json::DecodeError&) {
    } catch (const AppDefinition::ParseError&) {
    }
    return std::nullopt;
}

bool contains(const std::vector<Capability>& list, Capability c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

}  // namespace

std::optional<DefinitionReader::Result> DefinitionReader::read(const Url& page, bool stayOnOrigin,
                                                               const std::optional<AppDefinition>& catalog,
                                                               const Fetch& get) {
    // With a catalog entry, a page that ends on another origin is treated like a page that failed
    // to load.
    bool confine = stayOnOrigin || catalog.has_value();
    AppDefinition d;

    // A missing, oversized or malformed file leaves d at its defaults, and the later merges still
    // run.
    if (std::optional<Url> wellKnown = AppDefinition::wellKnownURL(page)) {
        if (std::optional<Response> response = fetch(get, *wellKnown, wellKnownLimit)) {
            // Relative addresses resolve against the address asked for, not the final one.
            if (std::optional<AppDefinition> known = parsed(response->data, *wellKnown, true)) d = std::move(*known);
        }
    }
    if (catalog) d = d.merging(*catalog);

    std::optional<Response> pageResponse = fetch(get, page, pageLimit);
    if (!pageResponse || (confine && !Scope::sameOrigin(pageResponse->url, page))) {
        // Without a usable page, the result carries the address asked for, since no final address
        // was accepted.
        if (d.declared || catalog) return Result{confined(d, page), page};
        return std::nullopt;
    }

    std::string_view head(pageResponse->data);
    // The cut counts bytes before decoding, so it can split the last character. The view points
    // into pageResponse, which must outlive it.
    head = head.substr(0, static_cast<std::size_t>(pageHeadBytes));
    HTMLMeta::Result meta = HTMLMeta::parse(Text::decodeUtf8(head), pageResponse->url);

    if (meta.manifestURL) {
        if (std::optional<Response> response = fetch(get, *meta.manifestURL, manifestLimit)) {
            // Relative addresses resolve against the address the page names.
            if (std::optional<AppDefinition> manifest = parsed(response->data, *meta.manifestURL, false)) {
                d = d.merging(*manifest);
            }
        }
    }

    // A theme colour in the page's HTML is never used.
    AppDefinition pageDefinition = std::move(meta.definition);
    pageDefinition.themeColor.reset();
    d = d.merging(pageDefinition);

    // This address also sets the root that confined() applies: without a catalog it follows the
    // page's redirect.
    const Url& resultPage = catalog ? page : pageResponse->url;
    return Result{confined(d, resultPage), resultPage};
}

AppDefinition DefinitionReader::confined(const AppDefinition& definition, const Url& address) {
    // Resolving "/" drops the path, so the limit is the root of the address, not the page's
    // folder.
    std::optional<Url> root = Url::parse("/", address);
    if (!root) return definition;
    AppDefinition d = definition;
    if (d.startURL && !Scope::contains(*d.startURL, *root)) {
        d.startURL.reset();
        d.scope.reset();
    }
    d.commands.erase(std::remove_if(d.commands.begin(), d.commands.end(),
                                    [&](const AppCommand& command) {
                                        // Commands without an address stay, as do relative ones;
                                        // an absolute address outside the root removes the
                                        // command.
                                        if (!command.url) return false;
                                        std::optional<Url> url = Url::parse(*command.url);
                                        return url && url->isAbsolute() && !Scope::contains(*url, *root);
                                    }),
                     d.commands.end());
    return d;
}

AppRecord refreshed(const AppRecord& installed, const AppRecord& fresh) {
    // A fresh record that is neither declared nor from the catalog changes nothing, so a bare read
    // cannot wipe the installed details.
    if (installed.kind != AppKind::remote || (!fresh.declared && !fresh.catalog)) return installed;
    // Fields not assigned below keep their installed values.
    AppRecord r = installed;
    r.declared = fresh.declared;
    r.catalog = fresh.catalog;
    r.also = fresh.also;
    r.badgeFromTitle = fresh.badgeFromTitle;
    r.script = fresh.script;
    r.themeColor = fresh.themeColor;
    r.backgroundColor = fresh.backgroundColor;
    r.window = fresh.window;
    r.commands = fresh.commands;
    r.requested = fresh.requested;

    // A grant survives only while it is still requested. If X was granted and the fresh record
    // requests Y and commands, X goes, Y stays ungranted and commands may be added below.
    std::vector<Capability> kept;
    for (Capability c : installed.grants) {
        if (contains(fresh.requested, c)) kept.push_back(c);
    }
    // The test looks at earlier requests, not grants, so commands once requested but not granted
    // are not switched on by a refresh.
    if (contains(fresh.requested, Capability::commands) && !contains(installed.requested, Capability::commands)) {
        kept.push_back(Capability::commands);
    }
    r.grants.clear();
    // Rebuilding from allCases() gives a fixed order and drops duplicates.
    for (Capability c : Capability::allCases()) {
        if (contains(kept, c)) r.grants.push_back(c);
    }
    return r;
}

}  // namespace OrvoCore
