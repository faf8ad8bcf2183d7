/*
 * Serves two constant tables, the settings tabs and a small bitmap, and derives lookups and cell
 * lists from them on each call, with no mutable state.
 */
#include "OrvoCore/SettingsTabs.hpp"

namespace OrvoCore {

namespace SettingsTabs {

// With fewer than ten entries the array would still compile, padded with tabs whose empty id
// index("") would then find.
const std::array<Tab, 10>& all() {
    static constexpr std::array<Tab, 10> tabs{{
        {"general", "General", "gearshape.fill", 0x8E8E93},
        {"hotkeys", "Hotkeys", "keyboard.fill", 0x5E5CE6},
        {"helpers", "Helpers", "paperclip", 0xFF9F0A},
        {"voice", "Voice", "mic.fill", 0xFF375F},
        {"ai", "AI", "sparkles", 0xBF5AF2},
        {"apps", "Apps", "plus", 0x0A84FF},
        {"extensions", "Extensions", "puzzlepiece.fill", 0xFF6482},
        {"mcp", "MCP Servers", "link", 0x64D2FF},
        {"privacy", "Privacy", "hand.raised.fill", 0x30B0C7},
        {"updates", "Updates", "arrow.up", 0x34C759},
    }};
    return tabs;
}

std::optional<int> index(std::string_view id) {
    const auto& tabs = all();
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].id == id) return static_cast<int>(i);
    return std::nullopt;
}

// Tests whether index() found a position, not its value, so "general" at 0 counts as found. The
// fallback must remain an id in all().
std::string resolve(const std::optional<std::string_view>& id) {
    if (id && index(*id)) return std::string(*id);
    return "general";
}

}  // namespace SettingsTabs

namespace PixelMark {

const std::array<std::string_view, 5>& rows() {
    static constexpr std::array<std::string_view, 5> bitmap{
        "....XX....", ".X.X..X.X.", "X..XXXX..X", ".X.X..X.X.", "...X..X...",
    };
    return bitmap;
}

// Pairs put the column first although rows are the outer loop: the top row yields (4, 0), then (5,
// 0).
std::vector<std::pair<int, int>> cells() {
    std::vector<std::pair<int, int>> filled;
    const auto& bitmap = rows();
    for (std::size_t row = 0; row < bitmap.size(); ++row)
        for (std::size_t column = 0; column < bitmap[row].size(); ++column)
            if (bitmap[row][column] == 'X') filled.emplace_back(static_cast<int>(column), static_cast<int>(row));
    return filled;
}

}  // namespace PixelMark

}  // namespace OrvoCore
