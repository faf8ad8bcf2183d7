#pragma once
// Gathering what a remote site says about itself as an app: its well-known file, its start
// page's HTML head and the web app manifest that page names, folded together with the
// catalog's definition when there is one and confined to the page's origin. The caller
// supplies the fetching; the reader keeps no state.
//
// Where addresses are confined:
//  - The fetch function is only ever asked for http and https addresses with a host (the
//    page, its well-known file, the manifest the page names); any other address counts as
//    a failed fetch. A response whose final address is not http or https, or whose body is
//    larger than the limit asked for, counts as a failed fetch too.
//  - The manifest is fetched wherever the page says it lives (another host, a local
//    address): only its scheme is checked.
//  - The result's start address, scope and command addresses are confined to the origin
//    of the result's page (confined). Icons, colours and names are not: an icon address may
//    use any scheme or host, and whoever fetches icons must check them.
#include "OrvoCore/AppDefinition.hpp"
#include "OrvoCore/AppModel.hpp"
#include "OrvoCore/Export.hpp"
#include "Platform/Url.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

namespace DefinitionReader {

// Byte limits of the three fetches; only the first pageHeadBytes of the page are read.
constexpr std::int64_t wellKnownLimit = 200000;
constexpr std::int64_t pageLimit = 5000000;
constexpr std::int64_t pageHeadBytes = 600000;
constexpr std::int64_t manifestLimit = 500000;

struct Response {
    std::string data;  // the body
    Platform::Url url;  // the address the body was finally loaded from, after redirects
};

// Fetches an absolute address and gives the body, or nothing for any failure (also for a
// body larger than the byte limit; an exception counts as nothing too). Called
// synchronously, at most three times per read, in the order well-known file, start page,
// manifest.
using Fetch = std::function<std::optional<Response>(const Platform::Url& address, std::int64_t byteLimit)>;

struct Result {
    AppDefinition definition;
    Platform::Url page;  // the address the definition belongs to (the page for AppDefinition::record)

    friend bool operator==(const Result&, const Result&) = default;
};

// Reads a site's definition. Never fails: a fetch or parse failure skips that source.
// Nothing only when the start page is unusable (not fetched, or off its origin while
// confined) and there is neither a well-known declaration nor a catalog definition.
// stayOnOrigin (or a catalog definition) makes a page that ends on another origin unusable.
std::optional<Result> read(const Platform::Url& page, bool stayOnOrigin, const std::optional<AppDefinition>& catalog,
                           const Fetch& get);

// The definition confined to the address's origin: a start address off the origin goes
// (and the scope with it), and so does every command whose address is off the origin.
AppDefinition confined(const AppDefinition& definition, const Platform::Url& address);

}  // namespace DefinitionReader

// What a background refresh keeps of an installed record given the fresh record made from a
// re-read definition (the record's own refreshed operation). Only remote records whose fresh
// record is declared or catalogued change; their id, name, kind, start address, scope,
// bundle path, install date and source never do. Grants withdrawn from the request go; a
// newly requested commands capability is granted at once, anything else newly requested
// waits for the user.
AppRecord refreshed(const AppRecord& installed, const AppRecord& fresh);

}  // namespace OrvoCore

ORVO_EXPORT_END
