#pragma once
// The tabs of the settings window, in display order, and the launcher's pixel mark: a
// 10 x 5 bitmap drawn as small squares.
#include "OrvoCore/Export.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

namespace SettingsTabs {

struct Tab {
    std::string_view id;
    std::string_view title;
    std::string_view symbol;  // the name of the symbol image shown with the tab
    std::uint32_t color = 0;  // 0xRRGGBB
    friend bool operator==(const Tab&, const Tab&) = default;
};

// The ten tabs; a tab's position is its index.
const std::array<Tab, 10>& all();
// The position of the tab with exactly this id (case matters).
std::optional<int> index(std::string_view id);
// The id unchanged when a tab has it; "general" otherwise (absent, empty or unknown).
std::string resolve(const std::optional<std::string_view>& id);

}  // namespace SettingsTabs

namespace PixelMark {

// Five rows of ten cells, top row first: "X" filled, "." empty.
const std::array<std::string_view, 5>& rows();
constexpr int columns = 10;
// The filled cells as (column, row), row by row and left to right.
std::vector<std::pair<int, int>> cells();

}  // namespace PixelMark

}  // namespace OrvoCore

ORVO_EXPORT_END
