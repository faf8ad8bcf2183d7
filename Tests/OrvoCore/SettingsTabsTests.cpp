/*
 * Pins the table of settings tabs with its lookup and fallback, and the cells of a small pixel
 * figure.
 */
#include "OrvoCore/SettingsTabs.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace SettingsTabs = OrvoCore::SettingsTabs;
namespace PixelMark = OrvoCore::PixelMark;

TEST(SettingsTabsTests, TableIndexAndResolve) {
    const auto& tabs = SettingsTabs::all();
    EXPECT_EQ(tabs[0], (SettingsTabs::Tab{"general", "General", "gearshape.fill", 0x8E8E93}));
    EXPECT_EQ(tabs[7], (SettingsTabs::Tab{"mcp", "MCP Servers", "link", 0x64D2FF}));
    EXPECT_EQ(tabs[9], (SettingsTabs::Tab{"updates", "Updates", "arrow.up", 0x34C759}));
    // Each id must lead back to its own position, which also fails if two tabs share an id. The
    // shift checks that a colour is 24-bit, with nothing above the red byte.
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        EXPECT_EQ(SettingsTabs::index(tabs[i].id), static_cast<int>(i));
        EXPECT_EQ(tabs[i].color >> 24, 0u) << tabs[i].id;
    }
    // Ids match exactly: a capital or a trailing blank makes them unknown, and resolve then falls
    // back to "general".
    for (std::string_view unknown : {"General", "", "MCP", "general "}) {
        EXPECT_EQ(SettingsTabs::index(unknown), std::nullopt) << unknown;
        EXPECT_EQ(SettingsTabs::resolve(unknown), "general") << unknown;
    }
    EXPECT_EQ(SettingsTabs::resolve(std::nullopt), "general");
    EXPECT_EQ(SettingsTabs::resolve("mcp"), "mcp");
}

TEST(SettingsTabsTests, PixelMarkCells) {
    EXPECT_EQ(PixelMark::columns, 10);
    // Pairs are column then row, listed row by row, and the order is compared too. The figure is
    // symmetric: column c pairs with 9 - c.
    const std::vector<std::pair<int, int>> expected{{4, 0}, {5, 0}, {1, 1}, {3, 1}, {6, 1}, {8, 1},
                                                    {0, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {9, 2},
                                                    {1, 3}, {3, 3}, {6, 3}, {8, 3}, {3, 4}, {6, 4}};
    EXPECT_EQ(PixelMark::cells(), expected);
}
