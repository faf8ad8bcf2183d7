#pragma once
// Colours that web apps name as text ("#1a73e8", "#fff", "white"), and whether a
// colour is dark enough to want a dark window appearance.
#include "OrvoCore/Export.hpp"

#include <optional>
#include <string_view>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

struct ThemeColor {
    double red = 0;
    double green = 0;
    double blue = 0;

    ThemeColor() = default;
    // Components from 0 to 1, stored unchanged.
    ThemeColor(double r, double g, double b) : red(r), green(g), blue(b) {}

    // The colour a text names: "#" with three or six hexadecimal digits (either case),
    // "white" or "black", with spaces and tabs around it allowed. Anything else is absent.
    static std::optional<ThemeColor> parse(std::string_view text);

    // Weighted luminance below 0.55.
    bool isDark() const;

    friend bool operator==(const ThemeColor&, const ThemeColor&) = default;
};

}  // namespace OrvoCore

ORVO_EXPORT_END
