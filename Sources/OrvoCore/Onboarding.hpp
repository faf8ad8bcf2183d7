#pragma once
// The well-known web apps offered during onboarding, taken from the community catalog.
#include "OrvoCore/Catalog.hpp"
#include "OrvoCore/Export.hpp"

#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore::Onboarding {

// The featured catalog ids, in the order they are offered.
inline constexpr std::array<std::string_view, 9> featured = {
    "gmail", "notion", "linear", "chatgpt", "figma", "github", "google-calendar", "whatsapp", "claude",
};

// The catalog's entries for the featured ids, in featured order, without those whose id
// is installed, at most limit of them. Ids the catalog lacks are skipped.
std::vector<CatalogEntry> picks(const Catalog& catalog, const std::set<std::string, std::less<>>& installed,
                                std::size_t limit);

// The catalog's entries for the chosen ids, in the order given: ids that are not featured
// and repeats are dropped, ids the catalog lacks are skipped.
std::vector<CatalogEntry> chosen(const std::vector<std::string>& ids, const Catalog& catalog);

}  // namespace OrvoCore::Onboarding

ORVO_EXPORT_END
