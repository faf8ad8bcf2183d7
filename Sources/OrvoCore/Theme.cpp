#include "OrvoCore/Theme.hpp"

#include <cstdint>
#include <string>

#include "Platform/Text.hpp"

namespace OrvoCore {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::optional<ThemeColor> ThemeColor::parse(std::string_view text) {
    // Spaces and tabs go, line breaks stay (so "white\n" is not a colour).
    std::string s = Platform::Text::lowercased(Platform::Text::trimmingWhitespace(text));
    if (s == "white") s = "#ffffff";
    else if (s == "black") s = "#000000";
    if (s.empty() || s[0] != '#') return std::nullopt;
    s.erase(0, 1);
    // Only ASCII hexadecimal digits make a colour, so a text with any other byte is
    // refused here; counting bytes is then the same as counting characters.
    for (char c : s)
        if (hexValue(c) < 0) return std::nullopt;
    if (s.size() == 3) s = std::string{s[0], s[0], s[1], s[1], s[2], s[2]};
    if (s.size() != 6) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : s) v = v * 16 + static_cast<std::uint32_t>(hexValue(c));
    return ThemeColor(static_cast<double>((v >> 16) & 0xff) / 255,
                      static_cast<double>((v >> 8) & 0xff) / 255,
                      static_cast<double>(v & 0xff) / 255);
}

bool ThemeColor::isDark() const {
    // Evaluated left to right, as written; colours right at 0.55 depend on it.
    return 0.2126 * red + 0.7152 * green + 0.0722 * blue < 0.55;
}

}  // namespace OrvoCore
