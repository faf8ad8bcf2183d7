/*
 * Matches catalog entries against the featured ids: picks walks the featured list itself, while
 * chosen walks the caller's ids and tests each against that list. Both return copies of the
 * entries.
 */
#include "OrvoCore/Onboarding.hpp"

#include <algorithm>

namespace OrvoCore::Onboarding {

namespace {

const CatalogEntry* entryFor(const Catalog& catalog, std::string_view id) {
    for (const CatalogEntry& entry : catalog.entries) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

bool isFeatured(std::string_view id) { return std::find(featured.begin(), featured.end(), id) != featured.end(); }

}  // namespace

std::vector<CatalogEntry> picks(const Catalog& catalog, const std::set<std::string, std::less<>>& installed,
                                std::size_t limit) {
    std::vector<CatalogEntry> out;
    for (std::string_view id : featured) {
        // Tested before each lookup, so a limit of 0 gives an empty list.
        if (out.size() >= limit) break;
        const CatalogEntry* entry = entryFor(catalog, id);
        if (entry && installed.find(entry->id) == installed.end()) out.push_back(*entry);
    }
    return out;
}

std::vector<CatalogEntry> chosen(const std::vector<std::string>& ids, const Catalog& catalog) {
    std::vector<CatalogEntry> out;
    std::set<std::string_view> kept;
    for (const std::string& id : ids) {
        // insert tells whether the id is new, so "figma" given twice yields one entry.
        if (!isFeatured(id) || !kept.insert(id).second) continue;
        if (const CatalogEntry* entry = entryFor(catalog, id)) out.push_back(*entry);
    }
    return out;
}

}  // namespace OrvoCore::Onboarding
