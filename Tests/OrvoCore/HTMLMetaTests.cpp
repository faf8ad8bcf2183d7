/*
 * Runs small HTML strings through a scanner that pulls an app's name, theme colour, icons and
 * manifest address out of a page, and compares the result with exact expectations. Most tests are
 * tables: one loop sends each markup string through a shared helper with a fixed page address and
 * prints the markup when a case fails. The expectations describe matching on text patterns, not a
 * browser's document tree, so odd markup has a pinned outcome. The last tests cover a complete
 * page, broken UTF-8, the entity and pattern helpers, and inputs of about 600,000 bytes.
 */
#include "OrvoCore/AppDefinition.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace HTMLMeta = OrvoCore::HTMLMeta;
using OrvoCore::AppDefinition;
using Platform::Url;

namespace {

const Url pageBase = *Url::parse("https://example.com/app/inbox");

HTMLMeta::Result parse(std::string_view html) { return HTMLMeta::parse(html, pageBase); }

// Blanks are trimmed at both ends, U+00A0 and U+2003 included, but kept inside. In
// "<title</title>" the first ">" belongs to the closing tag, so nothing is left to close the title
// and no name results. "&amp;lt;3" becomes "<3" because "&amp;" is replaced first and leaves
// "&lt;" for a later step.
TEST(HTMLMetaTitle, Table) {
    struct Case {
        const char* html;
        // nullopt means that no complete title was found, which differs from a title that is
        // present but empty.
        std::optional<std::string> name;
    } cases[] = {
        {"<html><head></head><body>no title</body></html>", std::nullopt},
        {"<title></title>", ""},
        {"<head><title>\n   Inbox \t (3)  \n</title>", "Inbox \t (3)"},
        {"<TITLE lang=en>Mail</TITLE>", "Mail"},
        {"<Title>Mail</tItLe>", "Mail"},
        {"<title>&amp;lt;3 &quot;q&quot; &#39;s&#39; &gt; &nbsp;</title>", "<3 \"q\" 's' > &nbsp;"},
        {"<title>first</title><title>second</title>", "first"},
        {"<title>unclosed", std::nullopt},
        {"<title</title>", std::nullopt},
        {"<titles>x</title>", "x"},  // the pattern does not need a word end
        {"<title>a<title>b</title>", "a<title>b"},
        {"<title\n>multi\nline</title>", "multi\nline"},
        {"<title>\xC2\xA0spaced\xE2\x80\x83</title>", "spaced"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.html).definition.name, c.name) << c.html;
}

// A name from a meta tag beats the title whether it stands before or after it. For the theme
// colour the first tag wins, so "#fff" stays when "#000" follows. The name has its entities
// decoded but is not trimmed here, and the colour is neither decoded nor trimmed. When one tag
// repeats an attribute, the later value counts.
TEST(HTMLMetaNames, MetaTags) {
    struct Case {
        // Some literals are split in two because a hex escape takes in every hex digit after it:
        // without the break, the "c" of "content" would become part of "\xA0".
        const char* html;
        std::optional<std::string> name;
        std::optional<std::string> themeColor;
    } cases[] = {
        {R"h(<title>Title</title><meta name="application-name" content=" App &amp; Co ">)h", " App & Co ", std::nullopt},
        {R"h(<meta name="application-name" content="First"><meta name="apple-mobile-web-app-title" content="Second">)h",
         "Second", std::nullopt},
        {R"h(<meta name="apple-mobile-web-app-title" content="Second"><title>T</title>)h", "Second", std::nullopt},
        {R"h(<meta name="theme-color" content="#fff" media="(prefers-color-scheme: light)">)h"
         R"h(<meta name="theme-color" content="#000" media="(prefers-color-scheme: dark)">)h",
         std::nullopt, "#fff"},
        {R"h(<meta name="theme-color" content=""><meta name="theme-color" content="#000">)h", std::nullopt, ""},
        {R"h(<meta name="Theme-Color" content=" &amp;#123 ">)h", std::nullopt, " &amp;#123 "},
        {R"h(<meta content="#abc" name=theme-color>)h", std::nullopt, "#abc"},
        {R"h(<meta name="theme-color">)h", std::nullopt, std::nullopt},
        {R"h(<meta name="description" content="x">)h", std::nullopt, std::nullopt},
        // A link without an href falls through to the name-and-content rule ...
        {R"h(<link name="theme-color" content="#111">)h", std::nullopt, "#111"},
        // ... one whose href resolves does not.
        {R"h(<link name="theme-color" content="#222" href="/x" rel="stylesheet">)h", std::nullopt, std::nullopt},
        {R"h(<meta name='theme-color' content='#333'>)h", std::nullopt, "#333"},
        {R"h(<meta name="a" name="theme-color" content="#444">)h", std::nullopt, "#444"},
        {R"h(<metadata name="theme-color" content="#555">)h", std::nullopt, std::nullopt},
        {R"h(<meta name="theme-color" content="a>b">)h", std::nullopt, "\"a"},  // the tag ends at ">"
        // Blanks around "=" and ending an unquoted value are the engine's "\s" (White_Space).
        {"<meta name\x0B=\xC2\x85theme-color\xC2\xA0" "content\xE2\x80\xA8=#abc\x0B" "x>", std::nullopt, "#abc"},
    };
    // Both fields are compared for each case, so a theme colour case also proves that no name was
    // set by mistake.
    for (const auto& c : cases) {
        HTMLMeta::Result r = parse(c.html);
        EXPECT_EQ(r.definition.name, c.name) << c.html;
        EXPECT_EQ(r.definition.themeColor, c.themeColor) << c.html;
    }
}

// Without a usable size an icon counts as 32 and an apple-touch-icon as 180, and "any" falls back
// to the same defaults. From a list the first size is taken: "32x32 16x16" gives 32. Entities in
// the address are decoded before it is resolved, so "a=1&amp;b=2" arrives as "a=1&b=2".
TEST(HTMLMetaLinks, Icons) {
    struct Case {
        const char* html;
        std::vector<AppDefinition::Icon> icons;
    } cases[] = {
        {R"h(<link rel="icon" href="/favicon.ico">)h", {{*Url::parse("https://example.com/favicon.ico"), 32, false}}},
        {R"h(<link rel="apple-touch-icon" href="touch.png">)h", {{*Url::parse("https://example.com/app/touch.png"), 180, false}}},
        {R"h(<link rel="apple-touch-icon-precomposed" href="t.png">)h", {{*Url::parse("https://example.com/app/t.png"), 180, false}}},
        {R"h(<link rel="shortcut icon" href="s.ico">)h", {{*Url::parse("https://example.com/app/s.ico"), 32, false}}},
        {R"h(<link rel="mask-icon" href="m.svg">)h", {}},
        {R"h(<link rel="icon" sizes="192x192" href="i.png">)h", {{*Url::parse("https://example.com/app/i.png"), 192, false}}},
        {R"h(<link rel="icon" sizes="32x32 16x16" href="i.png">)h", {{*Url::parse("https://example.com/app/i.png"), 32, false}}},
        {R"h(<link rel="icon" sizes="any" href="i.svg">)h", {{*Url::parse("https://example.com/app/i.svg"), 32, false}}},
        {R"h(<link rel="apple-touch-icon" sizes="any" href="a.png">)h", {{*Url::parse("https://example.com/app/a.png"), 180, false}}},
        {R"h(<link rel="ICON" sizes="64X64" href='q.png?a=1&amp;b=2'>)h", {{*Url::parse("https://example.com/app/q.png?a=1&b=2"), 64, false}}},
        {R"h(<LINK REL=icon HREF=//cdn.example.net/i.png>)h", {{*Url::parse("https://cdn.example.net/i.png"), 32, false}}},
        {R"h(<link rel="icon" href="javascript:alert(1)">)h", {{*Url::parse("javascript:alert(1)"), 32, false}}},
        {R"h(<link rel="icon">)h", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.html).definition.icons, c.icons) << c.html;
}

// The rel value must be "manifest" as a whole, in any case, so "manifest preload" does not count.
// Of several manifests the last one wins, the reverse of the theme colour rule.
TEST(HTMLMetaLinks, Manifest) {
    struct Case {
        const char* html;
        std::optional<std::string> manifest;
    } cases[] = {
        {R"h(<link rel="manifest" href="manifest.webmanifest">)h", "https://example.com/app/manifest.webmanifest"},
        {R"h(<link rel="Manifest" href="/m.json">)h", "https://example.com/m.json"},
        {R"h(<link rel="manifest preload" href="/m.json">)h", std::nullopt},
        {R"h(<link rel="manifest" href="/first.json"><link rel="manifest" href="/second.json">)h",
         "https://example.com/second.json"},
        {R"h(<link href="/m.json" rel="manifest" crossorigin="use-credentials">)h", "https://example.com/m.json"},
        {R"h(<link rel="manifest">)h", std::nullopt},
        {R"h(<meta rel="manifest" href="/m.json">)h", std::nullopt},
        {R"h(<link rel = 'manifest' href = /spaced.json >)h", "https://example.com/spaced.json"},
    };
    for (const auto& c : cases) {
        std::optional<Url> m = parse(c.html).manifestURL;
        // The address is compared as text so that the table can hold plain strings; a missing
        // manifest stays nullopt.
        EXPECT_EQ(m ? std::optional<std::string>(m->text()) : std::nullopt, c.manifest) << c.html;
    }
}

TEST(HTMLMetaParse, OnlyNameThemeAndIconsAreFilled) {
    HTMLMeta::Result r = parse(R"h(<!doctype html><html><head>
        <meta charset="utf-8"><title>Example Mail</title>
        <meta name="theme-color" content="#1a73e8">
        <link rel="icon" href="/favicon.ico"><link rel="manifest" href="/manifest.json">
        </head><body><h1>Hi</h1></body></html>)h");
    // Starts from a default definition and sets just three fields, so the comparison also fails if
    // the parser fills any other field.
    AppDefinition expected;
    expected.name = "Example Mail";
    expected.themeColor = "#1a73e8";
    expected.icons = {{*Url::parse("https://example.com/favicon.ico"), 32, false}};
    EXPECT_EQ(r.definition, expected);
    EXPECT_EQ(r.manifestURL, Url::parse("https://example.com/manifest.json"));
    EXPECT_EQ(parse(""), HTMLMeta::Result());
}

TEST(HTMLMetaParse, InvalidUtf8IsReadWithReplacements) {
    // The lone \xC3 would start a two-byte character, but it must not swallow the ">" after it, or
    // the meta tag would never close. It becomes U+FFFD, the three bytes expected below, and that
    // name replaces the title.
    HTMLMeta::Result r = parse("<title>caf\xE9 \xFF</title><meta name=application-name content=\xC3>");
    EXPECT_EQ(r.definition.name, "\xEF\xBF\xBD");
}

TEST(HTMLMetaParse, Entities) {
    // Each entity is replaced in one pass, so "&amp;amp;" stops at "&amp;". Entity names are
    // case-sensitive, which leaves "&LT;" alone, and "&#34;" stays as it is although titles decode
    // "&#39;".
    EXPECT_EQ(HTMLMeta::decodeEntities("&amp;lt;3 &amp;amp; &LT; &#34;"), "<3 &amp; &LT; &#34;");
}

TEST(HTMLMetaMatches, WholeMatchesCaseInsensitively) {
    // Matches come back in page order with the page's own spelling. A pattern that does not
    // compile gives an empty list instead of an exception.
    EXPECT_EQ(HTMLMeta::matches("<b>", "<B>x<b>"), (std::vector<std::string>{"<B>", "<b>"}));
    EXPECT_TRUE(HTMLMeta::matches("(unclosed", "anything").empty());
}

// Hostile pages stay linear: every construction here is quadratic for a naive scan.
TEST(HTMLMetaParse, HostilePagesFinishQuickly) {
    const std::size_t size = 600000;
    // Adds whole units while they fit into the size, then the tail on top: "<title>" has 7 bytes,
    // so 85714 copies make 599998 bytes. An empty unit would loop forever.
    auto repeat = [&](std::string_view unit, std::string_view tail = "") {
        std::string s;
        while (s.size() + unit.size() <= size) s += unit;
        return s + std::string(tail);
    };
    // Writes i as four base-26 letters, lowest digit first: 0 is "aaaa", 1 is "baaa", 26 is
    // "abaa". At 7 bytes per attribute about 85,715 names are needed, far below the 456,976
    // possible, so none repeats.
    auto distinctNames = [](std::size_t total) {
        std::string s;
        for (std::size_t i = 0; s.size() < total; ++i) {
            std::string name;
            for (std::size_t n = i; name.size() < 4; n /= 26) name += static_cast<char>('a' + n % 26);
            s += name + "=1 ";
        }
        return s;
    };
    // Where a tag closes, real attributes follow the hostile part and must still be read.
    const std::string real = " name=theme-color content=#abc>";
    struct Case {
        // Printed on failure in place of the markup, which would flood the output with some
        // 600,000 characters.
        const char* what;
        std::string html;
        std::optional<std::string> themeColor;
    } cases[] = {
        {"unclosed titles", repeat("<title>"), std::nullopt},
        {"titles without >", repeat("<title"), std::nullopt},
        {"one closing title first", "<title></title>" + repeat("<title>"), std::nullopt},
        {"link tags without >", repeat("<link "), std::nullopt},
        {"meta tags without >", repeat("<meta a="), std::nullopt},
        {"one long attribute name", "<meta " + std::string(size, 'a') + real, "#abc"},
        {"many names without =", "<link " + repeat("aaaaaaaaaa-") + real, "#abc"},
        {"unclosed quotes", "<meta " + repeat("a=\"b ") + ">", std::nullopt},
        {"mixed quotes", "<meta " + repeat("a=\"b' c='d\" ") + real, "#abc"},
        {"spaces before =", "<meta a" + std::string(size, ' ') + real, "#abc"},
        {"many small tags", repeat("<meta name=theme-color content=#fff>"), "#fff"},
        {"many distinct names", "<meta " + distinctNames(size) + real, "#abc"},
    };
    // How long each takes is measured by the benchmark; a quadratic scan would take minutes
    // here and run into the test's time-out.
    for (const auto& c : cases) {
        HTMLMeta::Result r = parse(c.html);
        EXPECT_EQ(r.definition.themeColor, c.themeColor) << c.what;
    }
}

TEST(HTMLMetaParse, LongTitleIsFound) {
    std::string html = "<title>" + std::string(599000, 'x') + "</title>";
    // value_or turns a missing title into size 0, so the test fails with a readable number instead
    // of reading an empty optional.
    EXPECT_EQ(parse(html).definition.name.value_or("").size(), 599000u);
}

}  // namespace
