/*
 * Pins down the results of AIMenu and WordDiff: how prompts are grouped and filtered, what an
 * answer does and where it goes, where the panel is placed, and how two texts are compared word by
 * word. Most tests run a table of literal inputs through one function; the last ones check rules
 * on generated texts. Non-ASCII text is written as UTF-8 bytes, so that the composed and
 * decomposed spellings of é stay distinct in the source.
 */
#include "OrvoCore/AIMenu.hpp"
#include "Platform/Text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>

using namespace OrvoCore;
using Platform::Point;
using Platform::Rect;
using Platform::Size;
using Kind = WordDiff::Chunk::Kind;

namespace {

std::vector<std::string> titles(const std::vector<AIMenu::Section>& sections) {
    std::vector<std::string> out;
    for (const auto& s : sections) out.push_back(s.title);
    return out;
}

std::vector<std::string> ids(const std::vector<AIPrompt>& prompts) {
    std::vector<std::string> out;
    for (const auto& p : prompts) out.push_back(p.id);
    return out;
}

// ---------------------------------------------------------------- sections and filter

TEST(AIMenuSections, BuiltInGroups) {
    auto sections = AIMenu::sections({}, AIPrompt::builtIn());
    EXPECT_EQ(titles(sections), (std::vector<std::string>{"Rewrite", "Translate", "Understand"}));
    EXPECT_EQ(ids(sections[0].prompts), (std::vector<std::string>{"fix-grammar", "make-professional", "make-concise"}));
    EXPECT_EQ(ids(sections[1].prompts), (std::vector<std::string>{"translate-english", "translate-chinese"}));
    EXPECT_EQ(ids(sections[2].prompts), (std::vector<std::string>{"summarize", "explain-simply"}));
    // With no prompts at all there is no section, not an empty one.
    EXPECT_TRUE(AIMenu::sections({}, {}).empty());
}

// The group of a custom prompt is ignored: c1 carries "Work", yet both land under "Your prompts"
// in the order given. Without built-in prompts no further section follows.
TEST(AIMenuSections, CustomPromptsComeFirstUngrouped) {
    std::vector<AIPrompt> custom{AIPrompt("c1", "Mine", "x", std::nullopt, std::nullopt, "Work"), AIPrompt("c2", "Other", "y")};
    auto sections = AIMenu::sections(custom, AIPrompt::builtIn());
    EXPECT_EQ(titles(sections), (std::vector<std::string>{"Your prompts", "Rewrite", "Translate", "Understand"}));
    EXPECT_EQ(sections[0].prompts, custom);

    auto onlyCustom = AIMenu::sections(custom, {});
    ASSERT_EQ(onlyCustom.size(), 1u);
    EXPECT_EQ(onlyCustom[0].title, "Your prompts");
}

// Sections stand in the order in which their group first occurs. Prompts without a group go to
// "Prompts", which b opens in second place and h joins by naming it. Group names are compared with
// case, so "rewrite" is separate from "Rewrite", but canonically equivalent spellings are one
// group, titled as f spells it.
TEST(AIMenuSections, GroupsByFirstOccurrence) {
    std::vector<AIPrompt> builtIn{
        AIPrompt("a", "A", "p", std::nullopt, std::nullopt, "Rewrite"),
        AIPrompt("b", "B", "p"),  // no group
        AIPrompt("c", "C", "p", std::nullopt, std::nullopt, "rewrite"),
        AIPrompt("d", "D", "p", std::nullopt, std::nullopt, "Rewrite"),
        AIPrompt("e", "E", "p"),
        AIPrompt("f", "F", "p", std::nullopt, std::nullopt, "Caf\xC3\xA9"),
        AIPrompt("g", "G", "p", std::nullopt, std::nullopt, "Cafe\xCC\x81"),  // the same group, decomposed
        AIPrompt("h", "H", "p", std::nullopt, std::nullopt, "Prompts"),
    };
    auto sections = AIMenu::sections({}, builtIn);
    EXPECT_EQ(titles(sections), (std::vector<std::string>{"Rewrite", "Prompts", "rewrite", "Caf\xC3\xA9"}));
    EXPECT_EQ(ids(sections[0].prompts), (std::vector<std::string>{"a", "d"}));
    EXPECT_EQ(ids(sections[1].prompts), (std::vector<std::string>{"b", "e", "h"}));
    EXPECT_EQ(ids(sections[2].prompts), (std::vector<std::string>{"c"}));
    EXPECT_EQ(ids(sections[3].prompts), (std::vector<std::string>{"f", "g"}));
}

// Each word of the query must occur somewhere in the name, in any order and regardless of case.
// Words are not counted, so "make make" finds what "make" would, and a query without words keeps
// the whole list.
TEST(AIMenuFilter, WordsOfTheName) {
    const auto& all = AIPrompt::builtIn();
    struct Case {
        const char* query;
        std::vector<std::string> ids;
    } cases[] = {
        {"", ids(all)},
        {" \t\n\r\n\xE2\x80\xA8\xC2\xA0", ids(all)},  // only white space, line breaks included
        {"TRANS eng", {"translate-english"}},
        {"eng TRANS", {"translate-english"}},
        {"trans", {"translate-english", "translate-chinese"}},
        {"  Make\tPRO\n", {"make-professional"}},
        {"make make", {"make-professional", "make-concise"}},
        {"&", {"fix-grammar"}},
        {"corrected", {}},   // only in the prompt text
        {"rewrite", {}},     // only in the group
        {"e n", {"fix-grammar", "make-professional", "make-concise", "translate-english", "translate-chinese",
                 "explain-simply"}},
        {"zzz", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(AIMenu::filter(all, c.query)), c.ids) << c.query;

    std::vector<AIPrompt> accented{AIPrompt("cafe", "Caf\xC3\xA9 NOTES", "p"), AIPrompt("stra", "STRASSE", "p")};
    EXPECT_EQ(ids(AIMenu::filter(accented, "cafe\xCC\x81")), std::vector<std::string>{"cafe"});  // canonical match
    EXPECT_EQ(ids(AIMenu::filter(accented, "CAF\xC3\x89 notes")), std::vector<std::string>{"cafe"});
    EXPECT_EQ(ids(AIMenu::filter(accented, "cafe")), std::vector<std::string>{});  // "e" is not "é"
    // The literal is split because a hex escape takes every hex digit that follows: joined, the
    // "e" would become part of the escape.
    EXPECT_EQ(ids(AIMenu::filter(accented, "stra\xC3\x9F" "e")), std::vector<std::string>{});  // lower-casing, not folding
}

// ---------------------------------------------------------------- answers

TEST(AIMenuAnswers, ActionTable) {
    for (AIMode mode : AIMode::allCases()) {
        EXPECT_EQ(AIMenu::action(mode, false, false), AIMode::insert);
        EXPECT_EQ(AIMenu::action(mode, true, false), AIMode::insert);
        EXPECT_EQ(AIMenu::action(mode, false, true), mode);
        EXPECT_EQ(AIMenu::action(mode, true, true), mode.other());
    }
}

// For an answer from a selection, the end of `after` decides. If it ends in a line break, the
// answer comes first and closes with "\n", even where the text uses "\r\n"; otherwise, also when
// it is empty, a blank line goes before the answer. Without a selection the answer stays as it is.
TEST(AIMenuAnswers, InsertionText) {
    struct Case {
        const char* answer;
        const char* after;
        bool fromSelection;
        const char* expected;
    } cases[] = {
        {"Summary.", "Some text\n", true, "Summary.\n"},
        {"Summary.", "Some text\r\n", true, "Summary.\n"},
        {"Summary.", "Some text ", true, "\n\nSummary."},
        {"Summary.", "Some text", true, "\n\nSummary."},
        {"Summary.", "", true, "\n\nSummary."},
        {"Summary.", "Some text\n", false, "Summary."},
        {"", "x", true, "\n\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(AIMenu::insertion(c.answer, c.after, c.fromSelection), c.expected) << c.after;
}

// The length must change by the UTF-16 units inserted less those removed: from 10 to 11 fits
// "abcd" for "xyz", as 4 - 3 = 1. An unknown length on either side cannot disprove the edit, so it
// counts as landed.
TEST(AIMenuAnswers, LandedByUtf16Length) {
    struct Case {
        std::optional<std::int64_t> before, after;
        const char* inserted;
        const char* removed;
        bool landed;
    } cases[] = {
        {10, 10, "abc", "xyz", true},
        {10, 10, "abcd", "xyz", false},
        {10, 11, "abcd", "xyz", true},
        {std::nullopt, 10, "abcd", "xyz", true},
        {10, std::nullopt, "abcd", "xyz", true},
        {10, 10, "\xF0\x9F\x98\x80", "ab", true},        // one emoji counts 2
        {10, 10, "\xF0\x9F\x98\x80", "a", false},
        {10, 10, "\xC3\xA9", "e", true},                 // é is one unit
        {10, 10, "e\xCC\x81", "\xC3\xA9", false},        // decomposed é is two
        {0, 0, "", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AIMenu::landed(c.before, c.after, c.inserted, c.removed), c.landed) << c.inserted << " / " << c.removed;
}

// ---------------------------------------------------------------- panel placement

TEST(AIMenuFrame, Placement) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Rect screen(0, 0, 1440, 900);
    const Size panel{300, 200};
    const Point pointer{700, 450};
    // The fallback places the panel below the pointer with the same gap: 450 - 6 - 200 = 244. It
    // serves when the anchor is absent, not finite, off the screen, or has a height of 0 or of 300
    // and more; a width of 0 is a valid caret.
    const Rect fromPointer(700, 244, 300, 200);
    struct Case {
        const char* name;
        std::optional<Rect> anchor;
        Rect expected;
    } cases[] = {
        {"below the anchor", Rect(100, 500, 50, 20), Rect(100, 294, 300, 200)},
        {"negative height reads standardised", Rect(100, 520, 50, -20), Rect(100, 294, 300, 200)},
        {"caret of zero width", Rect(300, 400, 0, 18), Rect(300, 194, 300, 200)},
        {"height just under the limit", Rect(100, 500, 50, 299.5), Rect(100, 294, 300, 200)},
        {"room above only", Rect(100, 50, 50, 20), Rect(100, 76, 300, 200)},
        {"left margin", Rect(2, 500, 50, 20), Rect(8, 294, 300, 200)},
        {"right margin", Rect(1400, 500, 50, 20), Rect(1132, 294, 300, 200)},
        {"absent anchor", std::nullopt, fromPointer},
        {"zero height", Rect(100, 500, 50, 0), fromPointer},
        {"height 300", Rect(100, 500, 50, 300), fromPointer},
        {"height over 300", Rect(100, 500, 50, 450), fromPointer},
        {"height not a number", Rect(100, 500, 50, nan), fromPointer},
        {"infinite width", Rect(100, 500, inf, 20), fromPointer},
        {"width not a number", Rect(100, 500, nan, 20), fromPointer},
        {"origin not a number", Rect(nan, 500, 50, 20), fromPointer},
        {"infinite origin", Rect(inf, inf, 50, 20), fromPointer},
        {"wholly off the screen", Rect(2000, 500, 50, 20), fromPointer},
        {"below the screen", Rect(100, -100, 50, 20), fromPointer},
    };
    for (const auto& c : cases) EXPECT_EQ(AIMenu::frame(c.anchor, pointer, panel, screen), c.expected) << c.name;
}

// The vertical margin is 4. When the bounds cross, the upper one wins: a panel 1430 wide gets x =
// 1440 - 1430 - 8 = 2 despite the left margin of 8, and one 200 high on a screen of 100 gets y =
// 100 - 200 - 4 = -104. On the second display 0 - 6 - 200 = -206 lies below the bottom margin at
// -196, so the panel goes above the pointer, at 6. The exact fit is 36 + 200 = 240 - 4.
TEST(AIMenuFrame, ClampsInsideTheScreen) {
    // No room below or above: clamped to the bottom margin.
    EXPECT_EQ(AIMenu::frame(Rect(100, 50, 50, 20), {0, 0}, {300, 250}, Rect(0, 0, 1440, 300)), Rect(100, 4, 300, 250));
    // A panel wider than the screen less the margins ends at the right bound.
    EXPECT_EQ(AIMenu::frame(Rect(100, 500, 50, 20), {0, 0}, {1430, 200}, Rect(0, 0, 1440, 900)), Rect(2, 294, 1430, 200));
    // Taller than the screen: the upper bound wins, the bottom edge lies off the screen.
    EXPECT_EQ(AIMenu::frame(std::nullopt, {10, 50}, {300, 200}, Rect(0, 0, 1440, 100)), Rect(10, -104, 300, 200));
    // A second display with its own origin.
    EXPECT_EQ(AIMenu::frame(std::nullopt, {1500, 0}, {300, 200}, Rect(1440, -200, 1920, 1080)), Rect(1500, 6, 300, 200));
    // The panel fits above exactly at the top margin.
    EXPECT_EQ(AIMenu::frame(Rect(100, 10, 50, 20), {0, 0}, {300, 200}, Rect(0, 0, 1440, 240)), Rect(100, 36, 300, 200));
}

// ---------------------------------------------------------------- word diff

using Pairs = std::vector<std::array<std::string, 2>>;

// Letters and digits gather into words, while each punctuation mark or symbol is a token of its
// own. Characters made of several code points are never split: "\r\n", an emoji with its skin tone
// and a decomposed é each stay whole. Tokens keep the spelling of the text, and Chinese words part
// only at the punctuation.
TEST(WordDiffTokens, WordsAndSeparators) {
    EXPECT_EQ(WordDiff::tokenize("Hello, world!"), (std::vector<std::string>{"Hello", ",", " ", "world", "!"}));
    EXPECT_EQ(WordDiff::tokenize("it's 3.5$ + x_y"),
              (std::vector<std::string>{"it", "'", "s", " ", "3", ".", "5", "$", " ", "+", " ", "x", "_", "y"}));  // "_" is Pc
    EXPECT_EQ(WordDiff::tokenize("a\r\nb"), (std::vector<std::string>{"a", "\r\n", "b"}));
    EXPECT_EQ(WordDiff::tokenize("caf\xC3\xA9 cafe\xCC\x81"),
              (std::vector<std::string>{"caf\xC3\xA9", " ", "cafe\xCC\x81"}));
    EXPECT_EQ(WordDiff::tokenize("\xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"),  // emoji are symbols
              (std::vector<std::string>{"\xF0\x9F\x98\x80", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"}));
    EXPECT_EQ(WordDiff::tokenize("\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C"),  // 你好，世界
              (std::vector<std::string>{"\xE4\xBD\xA0\xE5\xA5\xBD", "\xEF\xBC\x8C", "\xE4\xB8\x96\xE7\x95\x8C"}));
    EXPECT_TRUE(WordDiff::tokenize("").empty());
}

// Adjacent tokens of one kind are merged, and a removal comes before the addition that replaces
// it. Case counts as a change, canonical spelling does not; the equal chunk then carries the old
// text's spelling. For "a b" and "b a" the longest common subsequence is a single token, and "a",
// the space or "b" would each do, so the expected row fixes the choice among ties.
TEST(WordDiffChunks, SmallCases) {
    struct Case {
        const char* oldText;
        const char* newText;
        Pairs pairs;
    } cases[] = {
        {"the cat sat", "the dog sat", {{"=", "the "}, {"-", "cat"}, {"+", "dog"}, {"=", " sat"}}},
        {"same text", "same text", {{"=", "same text"}}},
        {"", "", {}},
        {"", "new words", {{"+", "new words"}}},
        {"old words", "", {{"-", "old words"}}},
        {"Hello world", "hello world", {{"-", "Hello"}, {"+", "hello"}, {"=", " world"}}},
        {"a b", "b a", {{"-", "a "}, {"=", "b"}, {"+", " a"}}},  // the split rule picks this subsequence
        {"one two three", "one three", {{"=", "one "}, {"-", "two "}, {"=", "three"}}},
        {"x", "x y", {{"=", "x"}, {"+", " y"}}},
        {"a b c d", "a x c y", {{"=", "a "}, {"-", "b"}, {"+", "x"}, {"=", " c "}, {"-", "d"}, {"+", "y"}}},
        {"caf\xC3\xA9 au lait", "cafe\xCC\x81 au lait", {{"=", "caf\xC3\xA9 au lait"}}},
    };
    for (const auto& c : cases) {
        auto pairs = AIMenu::diffPairs(c.oldText, c.newText);
        // No value means the texts were too long to compare; two empty texts give a value that
        // holds an empty list.
        ASSERT_TRUE(pairs.has_value());
        EXPECT_EQ(*pairs, c.pairs) << c.oldText << " -> " << c.newText;
    }
    auto chunks = WordDiff::diff("the cat sat", "the dog sat");
    ASSERT_TRUE(chunks);
    EXPECT_EQ(*chunks, (std::vector<WordDiff::Chunk>{{Kind::equal, "the "}, {Kind::removed, "cat"}, {Kind::added, "dog"},
                                                     {Kind::equal, " sat"}}));
}

// The comma is a token apart from "dog", so the word beside it is not marked as changed, and the
// long runs on both sides stay one chunk each.
TEST(WordDiffChunks, OnePunctuationMarkInALongSentence) {
    std::string sentence = "The quick brown fox jumps over the lazy dog, then it rests under the old oak tree for a while";
    std::string changed = sentence;
    changed[sentence.find(',')] = ';';
    auto pairs = AIMenu::diffPairs(sentence, changed);
    ASSERT_TRUE(pairs);
    EXPECT_EQ(*pairs, (Pairs{{"=", "The quick brown fox jumps over the lazy dog"},
                             {"-", ","},
                             {"+", ";"},
                             {"=", " then it rests under the old oak tree for a while"}}));
}

// Each comma is its own token, so n characters make exactly n tokens.
std::string commas(std::size_t n) { return std::string(n, ','); }

// Each side may have 3000 tokens between the shared start and end; 3001 on either side gives no
// result, even against an empty text. In the "keep" case 5000 commas pass because they are shared,
// which leaves nothing on the old side and "!" on the new one.
TEST(WordDiffChunks, TokenLimitOnTheMiddle) {
    EXPECT_TRUE(WordDiff::diff(commas(3000), "x"));
    EXPECT_FALSE(WordDiff::diff(commas(3001), "x"));
    EXPECT_FALSE(WordDiff::diff("x", commas(3001)));
    EXPECT_FALSE(AIMenu::diffPairs(commas(3001), "").has_value());
    // Shared leading and trailing tokens do not count.
    EXPECT_TRUE(WordDiff::diff("keep " + commas(5000) + " end", "keep " + commas(5000) + "! end"));

    // Two middles of 3000 tokens each, with much in common.
    std::string a, b;
    // Each round adds a word and a space, so 1500 rounds give 3000 tokens. The different moduli
    // make the word sequences diverge while they still share many words.
    for (int i = 0; i < 1500; ++i) {
        a += "w" + std::to_string(i % 97) + " ";
        b += "w" + std::to_string((i * 7) % 89) + " ";
    }
    // Both texts begin with "w0 ", which would be cut off as a shared start. The letter joins the
    // first word, giving "Aw0" and "Bw0", so the start differs and the token count stays the same.
    a.insert(0, "A");
    b.insert(0, "B");
    ASSERT_EQ(WordDiff::tokenize(a).size(), 3000u);
    auto chunks = WordDiff::diff(a, b);
    ASSERT_TRUE(chunks);
    std::string rebuiltOld, rebuiltNew;
    // Equal and removed chunks in order make up the old text, equal and added ones the new text.
    // The words are plain ASCII, so both must match byte for byte.
    for (const auto& c : *chunks) {
        if (c.kind != Kind::added) rebuiltOld += c.text;
        if (c.kind != Kind::removed) rebuiltNew += c.text;
    }
    EXPECT_EQ(rebuiltOld, a);
    EXPECT_EQ(rebuiltNew, b);
}

TEST(WordDiffChunks, ChunksRebuildBothTexts) {
    // The pieces include words differing only in case, both spellings of é, a line break of two
    // characters, and emoji of one and two code points, so random joins put unlike boundaries side
    // by side.
    const char* pieces[] = {"a", "b", "cat", "Cat", " ", "  ", "\n", "\r\n", ",", ".", "!", "\xC3\xA9", "e\xCC\x81",
                            "\xF0\x9F\x98\x80", "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", "\xE4\xB8\x96", "-", "x1"};
    // The fixed seed makes a failing round come up again on the next run with the same standard
    // library.
    std::mt19937 random(20240611);
    // Both bounds are inclusive, hence the - 1. At most 40 pieces per make() keeps the texts far
    // below the token limit, so diff must return a value in each round.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1), length(0, 40);
    auto make = [&] {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n) text += pieces[pick(random)];
        return text;
    };
    for (int round = 0; round < 400; ++round) {
        std::string oldText = make();
        // Every third round extends the old text, which gives a long shared start; independent
        // texts would rarely have one.
        std::string newText = round % 3 == 0 ? oldText + make() : make();
        std::string joined;
        // Tokens must join back into the text without loss, or the chunks built from them could
        // not rebuild it either.
        for (const auto& token : WordDiff::tokenize(oldText)) joined += token;
        ASSERT_EQ(joined, oldText);

        auto chunks = WordDiff::diff(oldText, newText);
        ASSERT_TRUE(chunks);
        std::string rebuiltOld, rebuiltNew;
        for (std::size_t i = 0; i < chunks->size(); ++i) {
            const auto& c = (*chunks)[i];
            EXPECT_FALSE(c.text.empty());
            // Two neighbours of one kind would mean that a run was not merged.
            if (i > 0) {
                EXPECT_NE(c.kind, (*chunks)[i - 1].kind) << "neighbouring chunks of one kind";
            }
            if (c.kind != Kind::added) rebuiltOld += c.text;
            if (c.kind != Kind::removed) rebuiltNew += c.text;
        }
        // An equal chunk carries one of two canonically equivalent spellings; without such
        // spellings both texts come back byte for byte.
        EXPECT_EQ(Platform::Text::nfc(rebuiltOld), Platform::Text::nfc(oldText));
        EXPECT_EQ(Platform::Text::nfc(rebuiltNew), Platform::Text::nfc(newText));
        auto accented = [](const std::string& t) { return t.find("\xCC\x81") != std::string::npos || t.find("\xC3\xA9") != std::string::npos; };
        if (!accented(oldText) && !accented(newText)) {
            EXPECT_EQ(rebuiltOld, oldText);
            EXPECT_EQ(rebuiltNew, newText);
        }
        // This happens when a third round appends an empty text. Two empty texts are left out,
        // since they give no chunk at all.
        if (oldText == newText && !oldText.empty()) {
            EXPECT_EQ(chunks->size(), 1u);
        }
    }
}

}  // namespace
