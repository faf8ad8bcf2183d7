#include "OrvoCore/ExtensionNaming.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace OrvoCore;

namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

}  // namespace

TEST(ExtensionNaming, SlugRules) {
    const TextCase cases[] = {
        {"My Extension!", "my-extension"},
        {"--a..b--", "a..b"},                   // runs of "." stay
        {"a - . - b", "a.b"},                   // "-." then ".-" fold into "."
        {"a.-.b", "a..b"},
        {"\xC3\x9An\xC3\xAD" "code", "n-code"},  // precomposed accents are not letters a-z
        {"Cafe\xCC\x81 Bar", "caf-bar"},        // "e" + combining accent is one character
        {"Version 2.0", "version-2.0"},
        {"\xE2\x84\xAA" "elvin", "kelvin"},     // KELVIN SIGN lower-cases to "k"
        {"a\tb\r\nc", "a-b-c"},
        {"a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "b", "a-b"},  // one emoji with a modifier: one "-"
        {"", ""},
        {"!!! ***", ""},
        {".-.-.", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtensionNaming::slug(c.input), c.expected) << c.input;

    // Names that differ only in case share a slug.
    EXPECT_EQ(ExtensionNaming::slug("GitHub Issues 2"), ExtensionNaming::slug("github issues 2"));
}

TEST(ExtensionNaming, SlugHoldsOnlyIdCharacters) {
    // A base letter with a mark that has no precomposed form is still not a plain letter.
    const std::string inputs[] = {"q\xCC\x83x", "I\xCC\x87stanbul", "\xC4\xB0stanbul", "\xFF\xFE bad bytes", "\x7F\x01z"};
    for (const auto& input : inputs) {
        std::string slug = ExtensionNaming::slug(input);
        for (char c : slug) {
            EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-') << input;
        }
        if (!slug.empty()) {
            EXPECT_NE(slug.front(), '-');
            EXPECT_NE(slug.front(), '.');
            EXPECT_NE(slug.back(), '-');
            EXPECT_NE(slug.back(), '.');
        }
    }
    EXPECT_EQ(ExtensionNaming::slug("aq\xCC\x83x"), "a-x");
}

TEST(ExtensionNaming, StoreAndOwnIds) {
    EXPECT_EQ(ExtensionNaming::storeID("Jane Doe", std::nullopt, "Color Picker"), "raycast.jane-doe.color-picker");
    EXPECT_EQ(ExtensionNaming::storeID("jane", std::string("Acme Co"), "picker"), "raycast.acme-co.picker");
    EXPECT_EQ(ExtensionNaming::storeID("jane", std::string(), "picker"), "raycast..picker");  // empty owner still wins
    EXPECT_EQ(ExtensionNaming::orvoID("My Notes"), "orvo.my-notes");
    EXPECT_EQ(ExtensionNaming::orvoID(""), "orvo");
}

TEST(ExtensionIntervals, Seconds) {
    struct Case {
        std::optional<std::string> text;
        double expected;
    };
    const Case cases[] = {
        {"10m", 600},      {"1h", 3600},       {" 2d\n", 172800},  {"2D", 172800},   {"1d", 86400},
        {"PT5M", 300},     {"90", 90},         {"1.5h", 5400},     {"30s", 30},      {"-5m", -300},
        {"+2s", 2},        {".5m", 30},        {"5.m", 300},       {"1e2s", 100},    {"\xE2\x80\xA8" "3h\t", 10800},
        {"5 m", 0},        {"10ms", 0},        {"PT1H30M", 0},     {"abc", 0},       {"", 0},
        {"pt", 0},         {"ptpt5m", 0},      {"inf", 0},         {"nan", 0},       {"0x10", 0},
        {"1e", 0},         {"-", 0},           {".", 0},           {"m", 0},         {std::nullopt, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtensionIntervals::seconds(c.text), c.expected) << c.text.value_or("<none>");
    }
    // No bound: a huge value is infinite rather than a crash.
    EXPECT_TRUE(std::isinf(ExtensionIntervals::seconds(std::string("1e308d"))));
}

TEST(TerminalTitle, Clean) {
    const TextCase cases[] = {
        {"don't", "dont"},
        {"two\twords", "twowords"},
        {"\x1B]0;evil\x07title", "]0;eviltitle"},  // escape and bell dropped, printable text stays
        {"line\r\nbreak\x7F", "linebreak"},
        {"\xC2\x9B" "31m caf\xC3\xA9 \xE2\x9C\x93", "31m caf\xC3\xA9 \xE2\x9C\x93"},  // C1 CSI dropped, others stay
        {"  \"$HOME\\\"  ", "  \"$HOME\\\"  "},                                      // no trimming
    };
    for (const auto& c : cases) EXPECT_EQ(TerminalTitle::clean(c.input), c.expected) << c.input;
}

TEST(ExtensionProcesses, Running) {
    const std::string ps =
        "  PID COMMAND\n"
        "\n"
        "  101 node /ext/a\n"
        "\t102 node /ext/b/index.js\n"
        "/ext/c\n"
        "  103 node /ext/d --flag\n"
        "  104 node /ext/e  \t\n"
        "  105 node /ext/f\r\n"
        "  106 node\xC2\xA0/ext/g\n"          // a no-break space is not " "
        "  107 node /ext/i\xE2\x80\x83\n"      // a trailing em space is trimmed
        "  109 node /ext/k\xC2\n"                 // ill-formed bytes are compared as they are
        "108 node /ext/h";
    const std::vector<std::string> folders = {"/ext/a", "/ext", "/ext/b", "/ext/c", "/ext/d", "/ext/e",
                                              "/ext/f", "/ext/g", "/ext/h", "/ext/i", "/ext/a", "",
                                              "/ext/k\xC2", "/ext/k\xEF\xBF\xBD"};
    EXPECT_EQ(ExtensionProcesses::running(ps, folders), (std::set<std::string>{"/ext/a", "/ext/e", "/ext/h", "/ext/i", "/ext/k\xC2"}));
    EXPECT_TRUE(ExtensionProcesses::running("", folders).empty());
    EXPECT_TRUE(ExtensionProcesses::running("node /ext/a\n", {}).empty());
}

TEST(ExtensionProcesses, Orphans) {
    EXPECT_EQ(ExtensionProcesses::orphans({"/ext/a", "/ext/b", "/ext/a"}, {"/ext/b"}), (std::set<std::string>{"/ext/a"}));
    EXPECT_TRUE(ExtensionProcesses::orphans({}, {"/ext/b"}).empty());
    EXPECT_EQ(ExtensionProcesses::orphans({"/ext/B"}, {"/ext/b"}), (std::set<std::string>{"/ext/B"}));
}
