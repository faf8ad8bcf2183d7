/*
 * Checks how theme colours are read from text, when a colour counts as dark, and that components
 * are stored unchanged. Parsing yields either a colour with components as fractions of 255 or
 * nothing at all, never a partial result. The darkness test parses its samples the same way, so it
 * depends on the parser too.
 */
#include "OrvoCore/Theme.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using OrvoCore::ThemeColor;

namespace {

struct ColourCase {
    std::string text;
    std::optional<ThemeColor> colour;
};

// Divides in double, with no rounding step, so the parsed components can be compared with exact
// fractions.
ThemeColor bytes(int r, int g, int b) {
    return ThemeColor(static_cast<double>(r) / 255, static_cast<double>(g) / 255, static_cast<double>(b) / 255);
}

// Short forms double each digit: "#08c" means 00, 88, cc. Surrounding blanks are dropped, Unicode
// spaces included, but a line break makes the text invalid, as does any digit count other than
// three or six.
TEST(ThemeColor, ReadsTheHexadecimalFormsAndTwoNames) {
    const ColourCase cases[] = {
        {"#1A73E8", bytes(26, 115, 232)},
        {"#1a73e8", bytes(26, 115, 232)},
        {"#fff", ThemeColor(1, 1, 1)},
        {"#FfF", ThemeColor(1, 1, 1)},
        {"#08c", bytes(0x00, 0x88, 0xcc)},
        {"white", ThemeColor(1, 1, 1)},
        {"black", ThemeColor(0, 0, 0)},
        {"#000", ThemeColor(0, 0, 0)},
        {"  white\t", ThemeColor(1, 1, 1)},
        {"WHITE", ThemeColor(1, 1, 1)},
        {"\xC2\xA0#abcdef\xE3\x80\x80", bytes(0xab, 0xcd, 0xef)},  // no-break and ideographic spaces
        {"white\n", std::nullopt},
        {"\n#fff", std::nullopt},
        {"#ffff", std::nullopt},
        {"#fffff", std::nullopt},
        {"#fffffff", std::nullopt},
        {"#ffffffff", std::nullopt},
        {"fff", std::nullopt},
        {"ffffff", std::nullopt},
        {"#", std::nullopt},
        {"", std::nullopt},
        {"#fffffg", std::nullopt},
        {"#+fffff", std::nullopt},
        {"#-fffff", std::nullopt},
        {"#0x1234", std::nullopt},
        {"# fff", std::nullopt},
        {"#ff f", std::nullopt},
        {"red", std::nullopt},
        {"rgb(0,0,0)", std::nullopt},
        {"#\xEF\xBC\xA6\xEF\xBC\xA6\xEF\xBC\xA6", std::nullopt},  // full-width F
        {"#f\xCC\x81" "ff", std::nullopt},                          // combining mark
        {std::string("#ff\0ff", 6), std::nullopt},
        {"\xFF\xFE", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ThemeColor::parse(c.text), c.colour) << "text: " << c.text;
}

TEST(ThemeColor, DarknessAtTheThreshold) {
    struct Case {
        std::string text;
        bool dark;
    };
    const Case cases[] = {
        {"#1A73E8", true},  // about 0.41
        {"#fff", false},
        {"black", true},
        {"#8c8c8c", true},  // about 0.549
        {"#8d8d8d", false},  // about 0.553
        // Byte triples whose exact weighted sum is 0.55: in double arithmetic the
        // result depends on the order of the additions (and on fused multiply-adds).
        {"#01b96b", false},
        {"#42a854", false},
        {"#12af9c", true},
        {"#c48626", true},
    };
    for (const auto& c : cases) {
        auto colour = ThemeColor::parse(c.text);
        ASSERT_TRUE(colour) << c.text;
        EXPECT_EQ(colour->isDark(), c.dark) << c.text;
    }
    // The comparison is strict: a weighted sum of exactly 0.55 is light, and lowering red by a
    // ten-millionth is enough to make it dark.
    EXPECT_FALSE(ThemeColor(0.55, 0.55, 0.55).isDark());
    EXPECT_TRUE(ThemeColor(0.5499999, 0.55, 0.55).isDark());
}

// Values outside 0 to 1 are neither clamped nor refused by the constructor, so code that needs
// that range must ensure it itself.
TEST(ThemeColor, KeepsComponentsAsGiven) {
    ThemeColor c(0.1, 2.0, -1.0);
    EXPECT_EQ(c.red, 0.1);
    EXPECT_EQ(c.green, 2.0);
    EXPECT_EQ(c.blue, -1.0);
    EXPECT_NE(c, ThemeColor(0.1, 2.0, -0.5));
}

}  // namespace
