// Any bytes: parsing never crashes, and whatever parses writes and re-reads unchanged.
#include "Platform/Json.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = Platform::Json::tryParse(text);
    if (!value) return 0;
    auto written = Platform::Json::tryWriteCompact(*value);
    if (!written) return 0;  // e.g. a number too large for a double became infinity
    auto again = Platform::Json::tryParse(*written);
    if (!again) std::abort();
    auto rewritten = Platform::Json::tryWriteCompact(*again);
    if (!rewritten || *rewritten != *written) std::abort();
    (void)Platform::Json::writePretty(*again);
    return 0;
}
