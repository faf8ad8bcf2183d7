// The desktop's light or dark preference as the settings portal states it.
#ifdef ORVO_HAVE_DESKTOP_SERVICES

#include "OrvoDesktop/Linux/Appearance.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using OrvoRuntime::Appearance;
using OrvoRuntime::Linux::DesktopAppearance;

TEST(DesktopAppearance, OnlyAStatedPreferenceOverridesTheToolkit) {
    struct Case {
        std::uint32_t value;
        std::optional<Appearance> appearance;
    };
    const std::vector<Case> cases{
        {0, std::nullopt},  // no preference: GTK's settings count
        {1, Appearance::Dark},
        {2, Appearance::Light},
        {3, std::nullopt},  // not a value the portal defines
        {0xffffffffu, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DesktopAppearance::ofScheme(c.value), c.appearance);
    }
}

}  // namespace

#endif
