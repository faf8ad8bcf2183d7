#include "OrvoCore/RecognisedText.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using OrvoCore::TextCapture::assemble;
using OrvoCore::TextCapture::Piece;
using OrvoCore::TextCapture::summary;
using Platform::Rect;

namespace {

// One piece per line, lines 12 points apart going down the page (y points up): one paragraph.
std::vector<Piece> paragraph(const std::vector<std::string>& lines) {
    std::vector<Piece> pieces;
    double y = 1000;
    for (const std::string& line : lines) {
        pieces.push_back({line, Rect(0, y, 200, 10)});
        y -= 12;
    }
    return pieces;
}

}  // namespace

TEST(TextCaptureTests, BlankPiecesGiveNothing) {
    EXPECT_EQ(assemble({}, false), "");
    EXPECT_EQ(assemble({{" \t ", Rect(0, 0, 10, 10)}, {"\u00A0\u3000", Rect(0, 20, 10, 10)}}, false), "");
    // A line break is not trimmed, so it takes part.
    EXPECT_EQ(assemble({{"\n", Rect(0, 0, 10, 10)}}, true), "\n");
    // Blank pieces drop out, untrimmed text stays.
    EXPECT_EQ(assemble({{"  ", Rect(0, 10, 10, 10)}, {" a ", Rect(20, 10, 10, 10)}}, false), " a ");
}

TEST(TextCaptureTests, PiecesSideBySideFormOneLineInXOrder) {
    const Piece left{"Hello", Rect(0, 10, 50, 10)};
    const Piece right{"world", Rect(60, 12, 40, 10)};
    EXPECT_EQ(assemble({left, right}, false), "Hello world");
    EXPECT_EQ(assemble({right, left}, true), "Hello world");
    // Overlap of exactly half the smaller height: two lines.
    EXPECT_EQ(assemble({{"a", Rect(0, 10, 50, 10)}, {"b", Rect(60, 15, 40, 10)}}, true), "b\na");
    // A zero-height piece always starts its own line.
    EXPECT_EQ(assemble({{"a", Rect(0, 10, 50, 10)}, {"b", Rect(60, 15, 40, 0)}}, true), "a\nb");
    // Negative sizes count as their standardised rectangles.
    EXPECT_EQ(assemble({{"b", Rect(100, 22, -40, -10)}, {"a", Rect(0, 10, 50, 10)}}, false), "a b");
}

TEST(TextCaptureTests, EqualKeysKeepTheirOrder) {
    // Same middle y and same minimum x: input order survives both sorts.
    const std::vector<Piece> pieces{{"one", Rect(0, 10, 10, 10)}, {"two", Rect(0, 10, 10, 10)},
                                    {"three", Rect(0, 10, 10, 10)}};
    EXPECT_EQ(assemble(pieces, false), "one two three");
    // The line test compares with the last piece added, not the first.
    const std::vector<Piece> drifting{{"a", Rect(0, 30, 10, 10)}, {"b", Rect(20, 26, 10, 10)},
                                      {"c", Rect(40, 22, 10, 10)}};
    EXPECT_EQ(assemble(drifting, true), "a b c");
}

TEST(TextCaptureTests, ParagraphsByGapToThePreviousLine) {
    EXPECT_EQ(assemble({{"first", Rect(0, 100, 50, 10)}, {"second", Rect(0, 80, 50, 10)}}, true), "first\nsecond");
    EXPECT_EQ(assemble({{"first", Rect(0, 100, 50, 10)}, {"second", Rect(0, 70, 50, 10)}}, true),
              "first\n\nsecond");
    // Exactly 1.6 times the height stays in the paragraph.
    EXPECT_EQ(assemble({{"first", Rect(0, 100, 50, 10)}, {"second", Rect(0, 74, 50, 10)}}, false), "first second");
    // The reference is the previous line only: a slow drift never breaks the paragraph.
    std::vector<Piece> drift;
    for (int i = 0; i < 5; ++i) drift.push_back({std::to_string(i), Rect(0, 1000 - i * 25.0, 50, 10)});
    EXPECT_EQ(assemble(drift, false), "0 1 2 3 4");
}

TEST(TextCaptureTests, HyphenatedWordsAcrossLines) {
    struct Case {
        std::vector<std::string> lines;
        std::string joined;
    };
    for (const Case& c : std::vector<Case>{
             {{"recog-", "nised text"}, "recognised text"},
             {{"North-", "West"}, "North- West"},
             {{"page-", "42"}, "page- 42"},
             {{"dash-", "\u2014"}, "dash- \u2014"},
             {{"Stra-", "\u00DFe"}, "Straße"},             // ß is lower-case
             {{"x-", "\u01C5"}, "x- \u01C5"},               // title-case Dž is not
             {{"a -", "b"}, "a b"},                          // a lone hyphen is removed too
             {{"e\u0301-", "a"}, "e\u0301a"},
             {{"plain", "text", "here"}, "plain text here"},
             {{"two--", "dashes"}, "two-dashes"},
         }) {
        std::string all;
        EXPECT_EQ(assemble(paragraph(c.lines), false), c.joined) << c.lines[0];
        for (std::size_t i = 0; i < c.lines.size(); ++i) all += (i ? "\n" : "") + c.lines[i];
        EXPECT_EQ(assemble(paragraph(c.lines), true), all) << c.lines[0];
    }
    // A hyphen with a combining mark is not a "-" character.
    EXPECT_EQ(assemble(paragraph({"a-\u0301", "b"}), false), "a-\u0301 b");
}

TEST(TextCaptureTests, OddNumbersAndBytesDoNotBreakAssembly) {
    const double nan = std::nan("");
    const std::vector<Piece> pieces{{"a", Rect(0, nan, 10, 10)}, {"b", Rect(nan, 10, 10, 10)},
                                    {"c\xff", Rect(0, 40, 10, 10)}, {"d", Rect(0, 10, nan, nan)}};
    const std::string text = assemble(pieces, false);
    for (const char* part : {"a", "b", "c\uFFFD", "d"}) EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST(TextCaptureTests, Summary) {
    struct Case {
        std::string text;
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{
             {"", "Copied 0 words"},
             {" \t\n ", "Copied 0 words"},
             {"two words", "Copied 2 words"},
             {"a\nb\u3000c", "Copied 3 words"},
             {"word", "Copied \u201Cword\u201D"},
             {" word\n", "Copied \u201C word\n\u201D"},
             {std::string(40, 'x'), "Copied \u201C" + std::string(30, 'x') + "\u201D"},
             {"e\u0301e\u0301e\u0301", "Copied \u201Ce\u0301e\u0301e\u0301\u201D"},
         })
        EXPECT_EQ(summary(c.text), c.expected) << c.text;
    // The cut counts characters, not bytes.
    std::string accents;
    for (int i = 0; i < 35; ++i) accents += "e\u0301";
    std::string first30;
    for (int i = 0; i < 30; ++i) first30 += "e\u0301";
    EXPECT_EQ(summary(accents), "Copied \u201C" + first30 + "\u201D");
}

TEST(TextCaptureTests, PiecesCompareTextsByCanonicalEquivalence) {
    EXPECT_EQ(Piece("caf\u00E9", Rect(1, 2, 3, 4)), Piece("cafe\u0301", Rect(1, 2, 3, 4)));
    EXPECT_NE(Piece("cafe", Rect(1, 2, 3, 4)), Piece("caf\u00E9", Rect(1, 2, 3, 4)));
    EXPECT_NE(Piece("a", Rect(1, 2, 3, 4)), Piece("a", Rect(1, 2, 3, 5)));
}
