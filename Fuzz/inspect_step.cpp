// Inspection scripts come from outside the launcher: every step object is read or
// refused with a sentence, never a crash, and a wait stays within 1 to 5000 ms.
#include "OrvoCore/ExtensionPackage.hpp"

#include "Platform/Json.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<Platform::Json::Value> value = Platform::Json::tryParse(text);
    if (!value) return 0;
    try {
        OrvoCore::InspectStep step(*value);
        if (step.kind == OrvoCore::InspectStep::Kind::wait && (step.milliseconds < 1 || step.milliseconds > 5000)) std::abort();
    } catch (const OrvoCore::ExtensionPackage::Problem& problem) {
        if (problem.description.empty()) std::abort();
    }
    (void)OrvoCore::ProbeGate::sessionKey(&*value);
    if (value->is_string()) (void)OrvoCore::ProbeGate::sessionKey(std::optional<std::string>(value->get<std::string>()));
    return 0;
}
