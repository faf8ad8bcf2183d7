// The catalog index from untrusted bytes: loading never throws, keeps each id once and
// only entries whose scope contains their start; lookups, search, stamping, the script
// wrapper and the title badge take whatever it gives.
#include "OrvoCore/Catalog.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    OrvoCore::Catalog catalog(bytes);
    if (!catalog.problems.empty() && catalog.problems.front() == "not a version 1 catalog" &&
        (catalog.problems.size() != 1 || !catalog.entries.empty())) {
        std::abort();  // a bad index gives that one problem and nothing else
    }
    std::set<std::string> ids;
    for (const auto& entry : catalog.entries) {
        if (!ids.insert(entry.id).second) std::abort();
        if (!OrvoCore::Scope::contains(entry.start, entry.scope)) std::abort();
        if (entry.also.size() > 8 || entry.keywords.size() > 12 || entry.definition.commands.size() > 12) std::abort();
        auto found = catalog.entry(entry.id);
        if (!found || !(*found == entry)) std::abort();
        if (!catalog.match(entry.start)) std::abort();

        OrvoCore::AppRecord record = entry.definition.record(entry.start, OrvoCore::AppKind::remote);
        entry.stamp(record);
        if (record.catalog != entry.id) std::abort();
        std::string wrapped = OrvoCore::CatalogScript::wrap(entry.script.value_or(""), record.scope);
        if (wrapped.size() < 5 || wrapped.compare(wrapped.size() - 5, 5, "})();") != 0) std::abort();
    }
    // The bytes also serve as a query and as a page title.
    std::string_view query = bytes.substr(0, 64);
    if (catalog.search(query, 5).size() > 5) std::abort();
    if (catalog.search("", 3).size() > 3) std::abort();
    std::int64_t count = OrvoCore::TitleBadge::count(bytes);
    if (count < 0 || count > 9999) std::abort();
    return 0;
}
