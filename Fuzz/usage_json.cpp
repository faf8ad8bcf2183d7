// The usage file read from disk: any text either decodes or fails with a decoding
// error; what decodes writes back and reads again unchanged, and every boost is a
// number from 0 to 0.3.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "OrvoCore/Ranker.hpp"
#include "Platform/Json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using OrvoCore::UsageStats;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    UsageStats stats;
    try {
        stats = UsageStats::fromJSON(text);
    } catch (const Platform::Json::DecodeError&) {
        return 0;
    }
    const Platform::Date now{1'750'000'000};
    for (const auto& [id, entry] : stats.entries) {
        double b = stats.boost(id, now);
        if (!(b >= 0 && b <= 0.3)) std::abort();
    }
    UsageStats recorded = stats;
    for (const auto& [id, entry] : stats.entries) recorded.record(id, now);
    for (const auto& [id, entry] : recorded.entries)
        if (entry.count < stats.entries.at(id).count) std::abort();

    const std::string written = stats.toJSON();
    if (!(UsageStats::fromJSON(written) == stats)) std::abort();
    return 0;
}
