// Extension manifests and installed-extension records from untrusted bytes: reading
// never crashes, the preference operations never fail, and whatever reads writes back
// and reads again as the same value.
#include "OrvoCore/Extension.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace OrvoCore;

namespace {

void manifest(std::string_view text) {
    ExtensionManifest m;
    try {
        m = ExtensionManifest::decode(text);
    } catch (const Platform::Json::DecodeError&) {
        return;
    }
    std::string written;
    try {
        written = m.encode();
    } catch (const Platform::Json::EncodeError&) {
        return;  // a number too large for a double reads as infinity, which JSON cannot hold
    }
    if (!(ExtensionManifest::decode(written) == m)) std::abort();

    // Saved values taken from the declared defaults, so every kind of value turns up.
    ExtensionManifest::Values saved;
    for (const auto& p : m.allPreferences()) {
        if (p.defaultValue) saved.insert_or_assign(p.name, *p.defaultValue);
    }
    (void)m.passwordPreferences();
    (void)m.runsOnMac();
    (void)m.displayTitle();
    for (const auto& command : m.commands) {
        if (m.command(command.name) == nullptr) std::abort();
        auto merged = m.mergedPreferences(saved, &command);
        auto missing = m.missingRequiredPreferences(saved, &command);
        for (const auto& p : missing) {
            if (p.required != true || !merged.contains(p.name)) std::abort();
        }
        (void)command.runsOnMac();
    }
}

void record(std::string_view text) {
    ExtensionRecord r("", "", std::nullopt, Platform::Date{}, {}, {});
    try {
        r = ExtensionRecord::decode(text);
    } catch (const Platform::Json::DecodeError&) {
        return;
    }
    std::string written;
    try {
        written = r.encode();
    } catch (const Platform::Json::EncodeError&) {
        return;  // a zone offset carried the instant outside the years 0 to 9999
    }
    if (!(ExtensionRecord::decode(written) == r)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    manifest(text);
    record(text);
    return 0;
}
