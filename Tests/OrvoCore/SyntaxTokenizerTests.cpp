/*
 * Checks the tokenizer's rules for source code and data formats, then its offsets, its range
 * lookup and its behaviour on odd input. The tables go through runCases and compare covered text,
 * while the later tests compare raw tokens, because there the exact start and length in UTF-16
 * units matter. Tokens must be ordered, non-empty, free of overlaps and within the text; slice
 * relies on that order to answer with one index range. The last test checks these rules on random
 * texts in all languages.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "OrvoCore/Syntax.hpp"
#include "SyntaxSupport.hpp"
#include "Platform/Text.hpp"

using OrvoCore::Language;
using OrvoCore::Token;
namespace Syntax = OrvoCore::Syntax;
using K = Token::Kind;

namespace {

using SyntaxSupport::describe;
using SyntaxSupport::spans;
using SyntaxSupport::Spans;

// The language is given by the name that Syntax::named looks up, so one table can mix languages.
struct Case {
    const char* language;
    std::string text;
    Spans expected;
};

// The failure message names the language too, since the same text can have different tokens in two
// languages.
void runCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        const Spans actual = spans(c.text, Syntax::named(c.language));
        EXPECT_EQ(actual, c.expected) << c.language << ": " << c.text << "\n  got: " << describe(actual);
    }
}

TEST(SyntaxCode, CommentsAndOneUnitMarkers) {
    runCases({
        {"C", "a = 1; // note", {{"1", K::number}, {"// note", K::comment}}},
        {"C", "x // one\ny", {{"// one", K::comment}}},
        {"Python", "x = 1 # note", {{"1", K::number}, {"# note", K::comment}}},
        {"Python", "x=1#note", {{"1", K::number}}},
        {"Python", "#first\n\t#tab", {{"#first", K::comment}, {"#tab", K::comment}}},
        {"Shell", "echo $# done", {{"echo", K::keyword}, {"done", K::keyword}}},
        {"Shell", "a#b #c", {{"#c", K::comment}}},
        {"PHP", "x; # one\n// two", {{"# one", K::comment}, {"// two", K::comment}}},
        {"TOML", "a = 1 ; note\nb=2;x", {{"a", K::key}, {"1", K::number}, {"; note", K::comment},
                                          {"b", K::key}, {"2", K::number}}},
        {"C", "/**/x", {{"/**/", K::comment}}},
        {"C", "/*/ a\nb", {{"/*/ a\nb", K::comment}}},
        {"C", "/* a /* b */ int", {{"/* a /* b */", K::comment}, {"int", K::type}}},
        {"Lua", "--[[ a\n]] x --y", {{"--[[ a\n]]", K::comment}, {"--y", K::comment}}},
        {"Lua", "-- local", {{"-- local", K::comment}}},
        {"Lua", "a-b", {}},
        {"SQL", "-- drop\nDROP", {{"-- drop", K::comment}, {"DROP", K::keyword}}},
    });
}

TEST(SyntaxCode, Strings) {
    runCases({
        {"C", R"("a\"b" x)", {{R"("a\"b")", K::string}}},
        {"C", "\"open\nint", {{"\"open", K::string}, {"int", K::type}}},
        {"C", "\"a\\\nb\" int", {{"\"a\\\nb\"", K::string}, {"int", K::type}}},
        {"C", "'c' \"\"", {{"'c'", K::string}, {"\"\"", K::string}}},
        {"C", "\"ends\\", {{"\"ends\\", K::string}}},  // the escape cannot reach past the end
        {"Rust", "'a' \"b\"", {{"\"b\"", K::string}}},
        {"SQL", "'x' \"y\"", {{"'x'", K::string}}},
        {"Python", "\"\"\"a\n\"b\"\n\"\"\" \"\"", {{"\"\"\"a\n\"b\"\n\"\"\"", K::string}, {"\"\"", K::string}}},
        {"Python", "'''x\\''' y'''", {{"'''x\\''' y'''", K::string}}},
        {"Python", "\"\"\"never closed\nx", {{"\"\"\"never closed\nx", K::string}}},
        {"Go", "`a\nb` x", {{"`a\nb`", K::string}}},
        {"JavaScript", "`a\\`b` c", {{"`a\\`b`", K::string}}},
        {"Dart", "'''a''' \"\"\"b\"\"\"", {{"'''a'''", K::string}, {"\"\"\"b\"\"\"", K::string}}},
        {"JSON", R"({"a" : "b", "c":1, "d": true})",
         {{R"("a")", K::key}, {R"("b")", K::string}, {R"("c")", K::key}, {"1", K::number},
          {R"("d")", K::key}, {"true", K::literal}}},
        {"JSON", R"(["x", null, false] "end")",
         {{R"("x")", K::string}, {"null", K::literal}, {"false", K::literal}, {R"("end")", K::string}}},
        {"JSON", "\"k\"\t\t:", {{"\"k\"", K::key}}},
        {"JSON", "\"k\"\n:", {{"\"k\"", K::string}}},
        {"JSON", "'a'", {}},
        {"C", "\"x\" : 1", {{"\"x\"", K::string}, {"1", K::number}}},  // only JSON makes keys of strings
    });
}

// A number starts with a digit and takes letters, digits and underscores, plus a dot if a digit
// follows: "7." gives "7" and "1..2" gives two numbers. A sign ends it, so "1.5e-3" becomes "1.5e"
// and "3". Digits inside a word such as "a1" belong to the word. Keyword lists come before the
// capital rule, which makes Self a keyword and String a type. The capital must be ASCII: the word
// starting with U+00C4 gets no token.
TEST(SyntaxCode, NumbersAndWords) {
    runCases({
        {"C", "0x1F 1_000 10px 3.14 1.5e10 1.5e-3 7.",
         {{"0x1F", K::number}, {"1_000", K::number}, {"10px", K::number}, {"3.14", K::number},
          {"1.5e10", K::number}, {"1.5e", K::number}, {"3", K::number}, {"7", K::number}}},
        {"C", "1..2 a1", {{"1", K::number}, {"2", K::number}}},
        {"Swift", "let s: String = Self.x ?? nil",
         {{"let", K::keyword}, {"String", K::type}, {"Self", K::keyword}, {"nil", K::literal}}},
        {"Go", "String", {}},  // no capital rule in Go
        {"Swift", "\xC3\x84rger Zed", {{"Zed", K::type}}},
        {"Swift", "na\xC3\xAFve_$x2", {}},
        {"Ruby", "defined?(x) defined", {}},
        {"SQL", "SELECT Select select", {{"SELECT", K::keyword}, {"Select", K::keyword}, {"select", K::keyword}}},
        {"Python", "True true", {{"True", K::literal}}},
        {"CSS", "@font-face { x: 10px; } @media -webkit-box",
         {{"font-face", K::keyword}, {"10px", K::number}, {"media", K::keyword}}},
        {"CSS", "a.none", {}},               // one dashed word, not the literal none
        {"JavaScript", "a-none", {}},        // no dashed words: "none" is just unknown here
        {"JavaScript", "x-null", {{"null", K::literal}}},
    });
}

// A key is the first word of its line, followed by ":" in YAML or "=" in TOML, with blanks allowed
// between. YAML also accepts a leading "- ", TOML does not. In "x y: 1" the word x has no mark
// after it and y is not first, so neither is a key. The key rule comes before the word lists: "on"
// is a key in "on: push", while a lone "off" is a literal.
TEST(SyntaxCode, KeysByMark) {
    runCases({
        {"YAML", "name: x", {{"name", K::key}}},
        {"YAML", "- item: 1", {{"item", K::key}, {"1", K::number}}},
        {"YAML", "  indented : yes", {{"indented", K::key}, {"yes", K::literal}}},
        {"YAML", "url: https://a.example/b", {{"url", K::key}}},
        {"YAML", "on: push", {{"on", K::key}}},
        {"YAML", "a.b: 1", {{"a.b", K::key}, {"1", K::number}}},
        {"YAML", "v: yes\n\"s\": no", {{"v", K::key}, {"yes", K::literal}, {"\"s\"", K::string}, {"no", K::literal}}},
        {"YAML", "# c\nk: 1", {{"# c", K::comment}, {"k", K::key}, {"1", K::number}}},
        {"YAML", "a: \"open\nb: 1", {{"a", K::key}, {"\"open", K::string}, {"b", K::key}, {"1", K::number}}},
        {"YAML", "x y: 1", {{"1", K::number}}},
        {"YAML", "off", {{"off", K::literal}}},
        {"TOML", "name = 1", {{"name", K::key}, {"1", K::number}}},
        {"TOML", "[table]", {}},
        {"TOML", "a-b = true", {{"a-b", K::key}, {"true", K::literal}}},
        {"TOML", "- a = 1", {{"1", K::number}}},
        {"TOML", "\r\nk=\"\"\"v\"\"\"", {{"k", K::key}, {"\"\"\"v\"\"\"", K::string}}},
    });
}

// Syntax::code works on a half-open range of units, from the first bound up to but not including
// the second.
TEST(SyntaxCode, RangesAndOffsets) {
    const std::u16string text = u"int a; name: x";
    std::vector<Token> tokens;
    // An empty range and a reversed one (6 to 2) both give nothing; the single check below covers
    // both calls.
    Syntax::code(text.data(), 5, 5, Syntax::named("C"), tokens);
    Syntax::code(text.data(), 6, 2, Syntax::named("C"), tokens);
    EXPECT_TRUE(tokens.empty());

    // Offsets are of the whole buffer, and the range starts a line.
    Syntax::code(text.data(), 7, 14, Syntax::named("YAML"), tokens);
    // "name" fills units 7 to 10 and its ":" is unit 11, inside the range that ends at 14.
    EXPECT_EQ(tokens, (std::vector<Token>{{7, 4, K::key}}));

    // A word ending exactly at the end of the range is never a key, whatever follows.
    tokens.clear();
    // The range now ends at unit 11, just before the ":", so the mark is out of reach.
    Syntax::code(text.data(), 7, 11, Syntax::named("YAML"), tokens);
    EXPECT_TRUE(tokens.empty());

    // A token never reaches past the end of the range.
    const std::u16string comment = u"x /* open */";
    tokens.clear();
    Syntax::code(comment.data(), 0, 6, Syntax::named("C"), tokens);
    EXPECT_EQ(tokens, (std::vector<Token>{{2, 4, K::comment}}));

    EXPECT_TRUE(Syntax::tokens("int x = 1; // plain", Syntax::plain()).empty());
    EXPECT_TRUE(Syntax::tokens("", Syntax::named("C")).empty());
    // A null pointer is fine when the length is zero.
    EXPECT_TRUE(Syntax::tokens(nullptr, 0, Syntax::named("C")).empty());

    // Offsets are 32-bit: a larger buffer is refused before a unit of it is read.
    const std::size_t tooLong = static_cast<std::size_t>(INT32_MAX) + 1;
    // These three languages cover the code, markup and Markdown styles, since the length has to be
    // checked on the way into all of them.
    for (const char* name : {"C", "HTML", "Markdown"})
        EXPECT_TRUE(Syntax::tokens(text.data(), tooLong, Syntax::named(name)).empty()) << name;
    // The view merely claims the length; one byte stands behind it, so any scan before the length
    // check would read out of bounds.
    EXPECT_TRUE(Syntax::tokens(std::string_view("1", tooLong), Syntax::named("C")).empty());
    tokens.clear();
    Syntax::code(text.data(), 0, tooLong, Syntax::named("C"), tokens);
    EXPECT_TRUE(tokens.empty());
}

// An empty marker matches at any position without using up text, so a scanner that accepted it
// could loop forever or emit empty tokens. Here the "#" marker alone may produce a token: "#b" at
// unit 2, length 2.
TEST(SyntaxCode, EmptyMarkersNeverStall) {
    const Language odd("Odd", Language::Style::code, "", "", {"", "#"}, std::pair<std::string, std::string>{"", ""},
                       "", {""}, "", "", "", false, false, std::nullopt, false, false);
    const auto tokens = Syntax::tokens("a #b\nc", odd);
    EXPECT_EQ(tokens, (std::vector<Token>{{2, 2, K::comment}}));
}

TEST(SyntaxCode, CountsUtf16Units) {
    // "é" is one unit and the emoji two; ill-formed UTF-8 reads as one U+FFFD.
    EXPECT_EQ(Syntax::tokens("\xC3\xA9\xF0\x9F\x98\x80 1", Syntax::named("C")),
              (std::vector<Token>{{4, 1, K::number}}));
    // The bad byte becomes unit 0 and the space unit 1, which puts the number at 2. Counting bytes
    // would give the same here, so the longer sequences below are what tell the two apart.
    EXPECT_EQ(Syntax::tokens("\xFF 1", Syntax::named("C")), (std::vector<Token>{{2, 1, K::number}}));
    // Ill-formed UTF-8 gives the offsets of the platform's own conversion: one U+FFFD
    // for each maximal ill-formed part.
    const std::string illFormed[] = {
        "\xC3 1",          "\xE2\x82 1",        "\xF0\x9F\x98 1",  "\xED\xA0\x80 1", "\xE0\x80\xAF 1",
        "\xF4\x90\x80\x80 1", "\xC0\xAF 1",        "\xF8\x88\x80\x80\x80 1", "\x80\x80 1",     "a\xF0\x9F\x98\x80",
        "\xF0\x9F\x98\x80\xF0 1", "\xE2\x82\xAC\xE2 'x'",
    };
    // Tokenizing the bytes directly must match converting first and tokenizing the units;
    // otherwise tokens would drift away from the text they are applied to.
    for (const auto& text : illFormed)
        EXPECT_EQ(Syntax::tokens(text, Syntax::named("C")),
                  Syntax::tokens(Platform::Text::toUtf16(text), Syntax::named("C")))
            << ::testing::PrintToString(text);
    // Two quotes and a surrogate pair make a string of 4 units; after the space the number sits at
    // 5.
    const std::u16string units = u"\"\U0001F600\" 1";
    EXPECT_EQ(Syntax::tokens(units, Syntax::named("C")),
              (std::vector<Token>{{0, 4, K::string}, {5, 1, K::number}}));
}

// The result is a half-open index range of the tokens with end > lower and start < upper. With
// tokens at 0..3 and 5..8, the range 3..5 touches neither and gives the empty range 1..1. An empty
// range strictly inside a token, such as 1..1 or 7..7, still selects that token, while one on its
// edge, such as 3..3, does not.
TEST(SyntaxSlice, TokensTouchingARange) {
    EXPECT_EQ(Syntax::slice({}, 0, 10), (Syntax::IndexRange{0, 0}));
    const std::vector<Token> tokens{{0, 3, K::string}, {5, 3, K::number}};
    struct Case {
        std::int64_t lower, upper;
        std::size_t lo, hi;
    };
    const Case cases[] = {
        {3, 5, 1, 1}, {2, 6, 0, 2}, {8, 9, 2, 2}, {0, 0, 0, 0}, {1, 1, 0, 1}, {3, 3, 1, 1},
        {0, 100, 0, 2}, {6, 7, 1, 2}, {-5, 0, 0, 0}, {4, 5, 1, 1}, {4, 6, 1, 2}, {7, 7, 1, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Syntax::slice(tokens, c.lower, c.upper), (Syntax::IndexRange{c.lo, c.hi}))
            << c.lower << ".." << c.upper;
}

// Token lists of every language over random texts stay inside the text, ordered, without
// overlaps and without empty tokens, and `slice` agrees with a plain scan.
TEST(SyntaxTokens, InvariantsOverRandomTexts) {
    // Characters are drawn unit by unit, so the two halves of the emoji can appear alone or
    // swapped, and lone surrogates are part of the input.
    const std::u16string alphabet = u"ab Z_$9.-:=#;/*\\\"'`<>!?[]()\n\t\r\u00e9\U0001F600{}@";
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::mt19937 rng(42);
    // The list holds pointers, so Syntax::languages() has to return a list that outlives the loop.
    std::vector<const Language*> all{&Syntax::plain()};
    for (const auto& language : Syntax::languages()) all.push_back(&language);
    for (int round = 0; round < 300; ++round) {
        std::u16string text;
        const int length = std::uniform_int_distribution<int>(0, 80)(rng);
        for (int i = 0; i < length; ++i)
            text.push_back(alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)]);
        for (const Language* language : all) {
            const auto tokens = Syntax::tokens(text, *language);
            std::int64_t previousEnd = 0;
            for (const Token& t : tokens) {
                // Comparing with the end of the token before proves order and absence of overlap
                // at once; tokens may still touch. Starting from 0 also rules out a negative
                // start.
                ASSERT_GE(t.start, previousEnd) << language->name;
                ASSERT_GT(t.length, 0) << language->name;
                ASSERT_LE(t.end(), static_cast<std::int64_t>(text.size())) << language->name;
                previousEnd = t.end();
            }
            const auto lower = std::uniform_int_distribution<std::int64_t>(0, length)(rng);
            // Drawing upper from lower onwards keeps the range from being reversed, though it may
            // be empty.
            const auto upper = std::uniform_int_distribution<std::int64_t>(lower, length)(rng);
            const auto range = Syntax::slice(tokens, lower, upper);
            // Checks both directions: a touching token left out of the range fails, and so does an
            // untouched one let in.
            for (std::size_t i = 0; i < tokens.size(); ++i) {
                const bool touches = tokens[i].end() > lower && tokens[i].start < upper;
                const bool inside = i >= range.lower && i < range.upper;
                ASSERT_EQ(touches, inside) << language->name << " token " << i;
            }
        }
    }
}

}  // namespace
