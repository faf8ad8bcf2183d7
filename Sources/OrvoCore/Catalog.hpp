#pragma once
// The community catalog: its validated entries, the index that lists them, lookup,
// matching an address to an entry and search; the guarded wrapper that runs an entry's
// script in a page, and the unread count read from a page title.
#include "OrvoCore/AppDefinition.hpp"
#include "OrvoCore/AppModel.hpp"
#include "OrvoCore/Export.hpp"
#include "Platform/Json.hpp"
#include "Platform/Url.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

// One catalog entry, checked strictly key by key.
struct CatalogEntry {
    // What is wrong with an entry, as one finished sentence for the catalog's author.
    struct Problem : std::exception {
        std::string description;

        explicit Problem(std::string text) : description(std::move(text)) {}
        const char* what() const noexcept override { return description.c_str(); }
        friend bool operator==(const Problem& a, const Problem& b) { return a.description == b.description; }
    };

    std::string id;        // 1 to 40 of a-z, 0-9 and "-", not starting with "-"
    std::string name;      // trimmed, 1 to 40 characters
    std::string category;  // one of categories()
    std::vector<std::string> keywords;  // at most 12
    Platform::Url start;   // absolute https
    Platform::Url scope;   // absolute https; contains start
    std::vector<Platform::Url> also;  // other https origins, each its root ("/"), at most 8
    bool badgeFromTitle = false;
    std::optional<std::string> script;  // JavaScript run in the app's pages
    AppDefinition definition;           // made from the entry

    // Checks one entry object; throws Problem with the first rule it breaks.
    explicit CatalogEntry(const Platform::Json::Value& object);

    // "Communication", "Productivity", "Developer", "Design", "AI", "Media", "Social", "Other".
    static const std::vector<std::string>& categories();
    // The 14 keys an entry may hold.
    static const std::set<std::string, std::less<>>& keys();
    // The https-address rule: a text that parses (relative to base when given) as an absolute
    // address whose scheme is "https" and whose host holds a ".".
    static std::optional<Platform::Url> https(const Platform::Json::Value& value,
                                              const std::optional<Platform::Url>& base = std::nullopt);

    // Writes what the catalog owns into an installed record: catalog, also, badgeFromTitle,
    // script; with a script, requested and grants also gain tray and script.
    void stamp(AppRecord& record) const;

    friend ORVO_EXPORT bool operator==(const CatalogEntry& a, const CatalogEntry& b);
};

// The catalog index, version 1: {"version": 1, "apps": [entry, ...]}.
struct Catalog {
    std::vector<CatalogEntry> entries;  // in index order, each id once
    std::vector<std::string> problems;  // one per rejected or repeated entry, or the index's own

    Catalog() = default;
    // Never fails: a bad index gives the one problem "not a version 1 catalog", a bad entry
    // "<id or ?>: <sentence>", a repeated id "<id>: listed twice".
    explicit Catalog(std::string_view indexBytes);

    // The first entry with exactly this id.
    std::optional<CatalogEntry> entry(std::string_view id) const;
    // The first entry whose scope contains the address; for a site root ("" or "/" path),
    // else the first entry whose start is on the same scheme, host and port.
    std::optional<CatalogEntry> match(const Platform::Url& address) const;
    // At most limit entries that best fit the query, best first. A blank query lists the
    // entries by name, case-insensitively and the same in every locale.
    std::vector<CatalogEntry> search(std::string_view query, std::size_t limit) const;

    // https://<catalog site>/catalog.json (the site is set when building: ORVO_CATALOG_HOST).
    static Platform::Url remoteURL();

    friend bool operator==(const Catalog& a, const Catalog& b) {
        return a.entries == b.entries && a.problems == b.problems;
    }
};

// The page script that runs a catalog script at most once per page, and only on pages
// whose address begins with the scope text.
namespace CatalogScript {
std::string wrap(std::string_view script, std::string_view scope);
}

// The unread count in a page title such as "Inbox (3)" or "[12+] Chat"; 0 when there is none.
namespace TitleBadge {
std::int64_t count(std::string_view title);
}

}  // namespace OrvoCore

ORVO_EXPORT_END
