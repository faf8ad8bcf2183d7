// Colour texts from pages and definitions: any bytes either give nothing or a colour
// whose components are whole bytes over 255.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "OrvoCore/Theme.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto colour = OrvoCore::ThemeColor::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!colour) return 0;
    for (double c : {colour->red, colour->green, colour->blue}) {
        double scaled = c * 255;
        if (!(c >= 0 && c <= 1) || std::fabs(scaled - std::round(scaled)) > 1e-9) std::abort();
    }
    (void)colour->isDark();
    return 0;
}
