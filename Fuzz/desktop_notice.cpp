// Details of notices between processes, as other processes send them: any text either
// is no dictionary or becomes a JSON object; any JSON text either is refused or becomes a
// dictionary that reads back as the same object.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#ifdef ORVO_HAVE_DESKTOP_SERVICES
#include "OrvoDesktop/Linux/DistributedNotifications.hpp"
#include "Platform/Json.hpp"

#include <nlohmann/json.hpp>

using OrvoRuntime::Linux::DistributedNotifications;
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#ifdef ORVO_HAVE_DESKTOP_SERVICES
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto json = DistributedNotifications::jsonForVariantText(text)) {
        const auto parsed = Platform::Json::tryParse(*json);
        if (!parsed || !parsed->is_object()) std::abort();
    }
    if (const auto variant = DistributedNotifications::variantTextForJson(text)) {
        const auto back = DistributedNotifications::jsonForVariantText(*variant);
        if (!back) std::abort();
        const auto original = Platform::Json::tryParse(text);
        const auto copy = Platform::Json::tryParse(*back);
        if (!original || !copy || *original != *copy) std::abort();
    }
#else
    (void)data;
    (void)size;
#endif
    return 0;
}
