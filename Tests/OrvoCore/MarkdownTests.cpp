/*
 * Checks the Markdown reader through its three entry points: blocks splits a text into typed
 * blocks, plain renders a text as unformatted lines, and inlineText strips code, bold and link
 * marks within a line. Block rules are pinned by tables that pair an input with the exact blocks
 * expected. Inline rules are pinned by examples, then by comparing thousands of generated texts
 * with three regular expressions applied in a fixed order. The last test feeds large unclosed
 * input, so that a quadratic scan would show as a very long run.
 */
#include "OrvoCore/Markdown.hpp"

#include "Platform/Regex.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace OrvoCore::Markdown;
using Kind = Block::Kind;

TEST(Markdown, EmptyText) {
    EXPECT_TRUE(blocks("").empty());
    EXPECT_EQ(plain(""), "");
    EXPECT_EQ(inlineText(""), "");
}

TEST(Markdown, BlocksOfAMixedText) {
    const std::string text =
        "# Title\nintro line one\n  intro line two\n\n- first\n2) second\n---\n![logo](img/logo.png) trailing words";
    // Two source lines in a row join into one paragraph with a single space, and the indent of the
    // second is dropped. Words after an image on its line are dropped too.
    const std::vector<Block> expected = {
        {Kind::heading(1), "Title"},
        {Kind::paragraph(), "intro line one intro line two"},
        {Kind::list(false), "first"},
        {Kind::list(true), "second"},
        {Kind::separator(), ""},
        {Kind::image("logo", "img/logo.png"), "logo"},
    };
    EXPECT_EQ(blocks(text), expected);
    // A written list number is not kept: "2) second" comes out as "1. second". The separator
    // leaves no text, only the usual gap between blocks.
    EXPECT_EQ(plain(text), "TITLE\n\nintro line one intro line two\n\n\u2022 first\n\n1. second\n\nlogo");

    std::string crlf;
    // Every "\n" becomes "\r\n", so the same blocks are expected whichever line ending a text
    // uses.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(blocks(crlf), expected);
}

TEST(Markdown, LineRules) {
    struct Case {
        std::string line;
        Block block;
    };
    // Each line must give exactly one block. Near misses fall back to a paragraph with their text
    // unchanged: seven "#" signs, no space after the mark, four dashes, or an image with an empty
    // address.
    const std::vector<Case> cases = {
        {"####### too deep", {Kind::paragraph(), "####### too deep"}},
        {"#NoSpace", {Kind::paragraph(), "#NoSpace"}},
        {"###  Spaced  ###", {Kind::heading(3), "Spaced  ###"}},
        {"###### six", {Kind::heading(6), "six"}},
        {"#\rTitle", {Kind::heading(1), "Title"}},  // the level counts "#" signs only
        {"#\u2028\u2028\u2028\u2028\u2028\u2028Title", {Kind::heading(1), "Title"}},
        {"- - -", {Kind::list(false), "- -"}},
        {"----", {Kind::paragraph(), "----"}},
        {"***", {Kind::separator(), ""}},
        {"  *  star item", {Kind::list(false), "star item"}},
        {"+\titem", {Kind::list(false), "item"}},
        {"12. twelve", {Kind::list(true), "twelve"}},
        {"\u0661. arabic digit", {Kind::list(true), "arabic digit"}},
        {"1.no space", {Kind::paragraph(), "1.no space"}},
        {"![](photo.jpg)", {Kind::image("", "photo.jpg"), ""}},
        {"![a]()", {Kind::paragraph(), "![a]()"}},
        {"![a](b c) d", {Kind::image("a", "b c"), "a"}},
    };
    for (const auto& c : cases) {
        const auto got = blocks(c.line);
        // Stops the test here, since got[0] on an empty result would read out of bounds.
        ASSERT_EQ(got.size(), 1u) << c.line;
        EXPECT_EQ(got[0], c.block) << c.line;
    }
    EXPECT_EQ(plain("![](photo.jpg)"), "[image]");
    // Headings are upper-cased by Unicode rules, where one sharp s becomes two letters, so the
    // length can grow.
    EXPECT_EQ(plain("## stra\u00DFe\n\n---\n\n1. x\n3. y"), "STRASSE\n\n1. x\n\n1. y");
}

TEST(Markdown, FencedCode) {
    // The newline before the closing fence belongs to the fence, so of the two final newlines only
    // one stays in the code.
    const std::string body = "```js\nlet a = 1\n    return a\n\n";
    const std::vector<Block> expected = {{Kind::code(), "let a = 1\n    return a\n"}};
    EXPECT_EQ(blocks(body + "```"), expected);
    EXPECT_EQ(blocks("```js\nlet a = 1\n    return a\n"), expected);  // unclosed: ends the text
    EXPECT_EQ(blocks("```js\nlet a = 1\n    return a"),
              (std::vector<Block>{{Kind::code(), "let a = 1\n    return a"}}));
    EXPECT_EQ(blocks("para\n```"), (std::vector<Block>{{Kind::paragraph(), "para"}, {Kind::code(), ""}}));
    EXPECT_EQ(blocks("```\n# not a heading\n```\n# heading"),
              (std::vector<Block>{{Kind::code(), "# not a heading"}, {Kind::heading(1), "heading"}}));
    // The accent joins the third backtick into another character, so the line holds only two plain
    // backticks and opens no fence.
    EXPECT_EQ(blocks("``\u0060\u0301\nx"), (std::vector<Block>{{Kind::paragraph(), "``\u0060\u0301 x"}}));
}

TEST(Markdown, InlineMarkup) {
    // Marks with nothing inside stay as written. In "***x***" the pair starting at the second star
    // matches, which leaves one star on each side: "*x*". In "[[t](u)" the label starts at the
    // first bracket, so "[t" remains.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"run `npm i` then **save** per [docs](guide.html)", "run npm i then save per docs"},
        {"![alt](u)", "!alt"},
        {"*one* _two_ __three__", "*one* _two_ __three__"},
        {"`**x**`", "x"},  // code spans go first, so their stars go too
        {"``", "``"},
        {"`a``b`", "ab"},
        {"****", "****"},
        {"***x***", "*x*"},
        {"[](u) [t]() [[t](u)", "[](u) [t]() [t"},
        {"[a\nb](c\nd)", "a\nb"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(inlineText(in), out) << in;
}

namespace {

// The three replacements done with the regular-expression engine, for comparison.
std::string replaceAll(const Platform::Regex& regex, const std::string& text) {
    std::string out;
    std::size_t at = 0;
    // Copies the text between matches, puts group 1 in place of each match and moves past it; the
    // tail after the last match is added on return.
    for (const auto& m : regex.allMatches(text)) {
        out += text.substr(at, m.begin - at);
        out += m.groups[1].value_or("");
        at = m.end;
    }
    return out + text.substr(at);
}

}  // namespace

TEST(Markdown, InlineAgreesWithTheRegularExpressions) {
    const Platform::Regex code("`([^`]+)`"), bold(R"(\*\*([^*]+)\*\*)"), link(R"(\[([^]]+)\]\(([^)]+)\))");
    const std::string alphabet = "`*[]()a \n\xC3\xA9";
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int i = static_cast<int>(rng() % 16); i > 0; --i) {
            // Leaves out the last two bytes, which together form one UTF-8 letter. Drawing them
            // singly would make invalid text, so the whole letter replaces one space in four
            // instead.
            const char c = alphabet[rng() % (alphabet.size() - 2)];
            text += c == ' ' && rng() % 4 == 0 ? std::string("\xC3\xA9") : std::string(1, c);
        }
        // The order matters: code first, then bold, then links, each working on the result of the
        // one before.
        ASSERT_EQ(inlineText(text), replaceAll(link, replaceAll(bold, replaceAll(code, text)))) << text;
    }
}

TEST(Markdown, InlineStaysLinearOnUnclosedMarks) {
    // About a million openers with no closer. Searching to the end from each one would take some
    // 2^39 steps.
    const std::string brackets(1 << 20, '[');
    EXPECT_EQ(inlineText(brackets), brackets);
    std::string pairs;
    // Here every label closes but no address does, which tests the second half of the link search,
    // again on 1 MiB.
    for (int i = 0; i < (1 << 18); ++i) pairs += "[a](";
    EXPECT_EQ(inlineText(pairs), pairs);
}
