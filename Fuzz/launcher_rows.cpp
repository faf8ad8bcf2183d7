// An extension's rendered tree comes from the extension's own process: whatever JSON it
// sends, mapping it to launcher rows never crashes, every row has its fixed members and
// every payload reads back as the item it was made from.
#include "OrvoCore/ExtensionLauncher.hpp"

#include "Platform/Json.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<Platform::Json::Value> tree = Platform::Json::tryParse(text);
    if (!tree) return 0;

    Platform::Json::Value out = OrvoCore::ExtensionLauncherMapping::items(*tree, "s");
    if (!out.is_object() || out.size() != 1 || !out["sections"].is_array()) std::abort();
    for (const auto& section : out["sections"]) {
        if (!section["title"].is_string() || !section["items"].is_array() || section["items"].empty()) std::abort();
        for (const auto& row : section["items"]) {
            if (!row["id"].is_string() || !row["id"].get<std::string>().starts_with("extrow:s:")) std::abort();
            if (row["actions"].size() != 1) std::abort();
            const std::string& payload = row["payload"].get_ref<const std::string&>();
            if (!payload.empty() && Platform::Json::parse(payload) != row["ext"]) std::abort();
        }
    }

    // The icon rules on any value, and icon names on any text.
    (void)OrvoCore::ExtensionLauncherMapping::launcherIcon(*tree);
    (void)OrvoCore::RaycastIcons::sfSymbol(text);
    return 0;
}
