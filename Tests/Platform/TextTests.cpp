/*
 * Checks the Unicode text helpers on UTF-8 strings: comparison, counting and cutting by
 * user-perceived character, case mapping, trimming, character classes and decoding. Two spellings
 * of é, eAcute and eCombining, run through the first tests, because they must count as the same
 * text though their bytes differ. Ill-formed input is replaced by U+FFFD instead of causing a
 * failure.
 */
#include "Platform/Text.hpp"

#include <gtest/gtest.h>

using namespace Platform;

namespace {
const std::string eAcute = "\xC3\xA9";           // é precomposed
const std::string eCombining = "e\xCC\x81";      // e + U+0301
}  // namespace

TEST(Text, CanonicalEquivalence) {
    EXPECT_TRUE(Text::equal(eAcute, eCombining));
    EXPECT_TRUE(Text::equal("caf" + eAcute, "caf" + eCombining));
    EXPECT_FALSE(Text::equal("cafe", "caf" + eAcute));
    EXPECT_FALSE(Text::equal("Cafe", "cafe"));
    EXPECT_EQ(Text::nfc(eCombining), eAcute);
    EXPECT_EQ(Text::nfd(eAcute), eCombining);
    // A byte comparison would fail here: the text holds e plus an accent where the prefix holds
    // the single precomposed character.
    EXPECT_TRUE(Text::hasPrefix("caf" + eCombining + "s", "caf" + eAcute));
    // A prefix that ends inside a character is no prefix: "e" is not a prefix of "é" (decomposed).
    EXPECT_FALSE(Text::hasPrefix(eCombining, "e"));
    EXPECT_TRUE(Text::hasSuffix("x" + eCombining, eAcute));
    EXPECT_TRUE(Text::contains("a" + eCombining + "b", eAcute));
    // The byte for "e" is present, but it is only part of the character é.
    EXPECT_FALSE(Text::contains(eCombining, "e"));
}

TEST(Text, UserPerceivedCharacters) {
    struct Case {
        std::string text;
        std::size_t count;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\r\nb", 3},                                        // CRLF is one character
        {eCombining, 1},
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 1},              // flag: two regional indicators
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", 1},  // ZWJ sequence
        {"\xE4\xBD\xA0\xE5\xA5\xBD", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(Text::characterCount(c.text), c.count) << c.text;
    // Two characters but four bytes; the combining form is returned as it was, not normalized.
    EXPECT_EQ(Text::prefix("a" + eCombining + "bc", 2), "a" + eCombining);
    EXPECT_EQ(Text::prefix("ab", 10), "ab");
    // "a" and CRLF are the two characters dropped; counting bytes would leave "\nb".
    EXPECT_EQ(Text::dropFirst("a\r\nb", 2), "b");
    EXPECT_EQ(Text::characters("x\r\ny"), (std::vector<std::string>{"x", "\r\n", "y"}));
}

TEST(Text, CaseMappingIsPerScalarAndLocaleFree) {
    EXPECT_EQ(Text::lowercased("HeLLo"), "hello");
    // No final-sigma context: every capital sigma becomes σ.
    EXPECT_EQ(Text::lowercased("\xCE\xA3\xCE\xA3"), "\xCF\x83\xCF\x83");
    // İ has a full lower-case mapping of two scalars.
    EXPECT_EQ(Text::lowercased("\xC4\xB0"), "i\xCC\x87");
    // One ß becomes two letters, so the result can have more characters than the input.
    EXPECT_EQ(Text::uppercased("stra\xC3\x9F" "e"), "STRASSE");
    // Only A to Z change; the capital É keeps its bytes.
    EXPECT_EQ(Text::asciiLowercased("HTTPS://\xC3\x89"), "https://\xC3\x89");
}

TEST(Text, CaseInsensitiveOrderIgnoresTheProcessLocale) {
    // Plain byte order would put "Zeta" first, since 'Z' (0x5A) is below 'a' (0x61).
    EXPECT_LT(Text::compareCaseInsensitive("alpha", "Zeta"), 0);
    EXPECT_GT(Text::compareCaseInsensitive("zeta", "Alpha"), 0);
    // Texts that differ only in case still get a fixed order; 0 is left for identical ones such as
    // the pair below.
    EXPECT_NE(Text::compareCaseInsensitive("Alpha", "alpha"), 0);  // total order
    EXPECT_EQ(Text::compareCaseInsensitive("same", "same"), 0);
}

TEST(Text, WhitespaceSetsAndTrimming) {
    EXPECT_TRUE(Text::isWhitespace(U' '));
    EXPECT_TRUE(Text::isWhitespace(U'\t'));
    EXPECT_TRUE(Text::isWhitespace(0x00A0));
    EXPECT_TRUE(Text::isWhitespace(0x3000));
    EXPECT_FALSE(Text::isWhitespace(U'\n'));
    EXPECT_TRUE(Text::isWhitespaceOrNewline(U'\n'));
    EXPECT_TRUE(Text::isWhitespaceOrNewline(0x85));
    EXPECT_TRUE(Text::isWhitespaceOrNewline(0x2028));
    EXPECT_FALSE(Text::isWhitespaceOrNewline(0x200B));  // zero-width space is Cf

    // The trailing no-break space takes two bytes and goes as a whole; the blank between a and b
    // stays.
    EXPECT_EQ(Text::trimmingWhitespace(" \t a b \xC2\xA0"), "a b");
    // A newline is not in this set, so trimming stops at once on both sides and the inner blanks
    // remain.
    EXPECT_EQ(Text::trimmingWhitespace("\n a \n"), "\n a \n");
    EXPECT_EQ(Text::trimmingWhitespaceAndNewlines("\r\n a \n\xE2\x80\xA8"), "a");
    EXPECT_EQ(Text::trimmingWhitespaceAndNewlines(" \n "), "");
    EXPECT_EQ(Text::trimmingWhitespaceAndNewlines(""), "");
}

TEST(Text, CharacterClasses) {
    EXPECT_TRUE(Text::isLetter(U'a'));
    EXPECT_TRUE(Text::isLetter(0x4E2D));
    EXPECT_FALSE(Text::isLetter(U'1'));
    EXPECT_TRUE(Text::isNumber(0x00BD));  // ½
    EXPECT_TRUE(Text::isNumber(0x0663));  // Arabic-Indic three
    EXPECT_TRUE(Text::isDecimalDigit(0x0663));
    // Superscript two has a numeric value but is not in the decimal digit category, unlike the
    // Arabic-Indic three.
    EXPECT_FALSE(Text::isDecimalDigit(0x00B2));
    // U+0301 is a combining mark, so this class takes in marks besides letters and numbers.
    EXPECT_TRUE(Text::isAlphanumeric(0x0301));
    EXPECT_TRUE(Text::isPunctuation(U'!'));
    EXPECT_TRUE(Text::isSymbol(U'+'));
}

TEST(Text, Utf8DecodingReplacesEachBadSequence) {
    EXPECT_TRUE(Text::isValidUtf8("plain \xC3\xA9"));
    EXPECT_FALSE(Text::isValidUtf8("\xC3"));
    EXPECT_FALSE(Text::isValidUtf8("\xED\xA0\x80"));  // an encoded surrogate
    EXPECT_FALSE(Text::isValidUtf8("\xC0\xAF"));      // overlong
    // The literal is split because 'b' is a hex digit and would otherwise extend the \xFF escape.
    EXPECT_EQ(Text::decodeUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    // Two bytes of a cut-off three-byte character give one replacement, not one per byte.
    EXPECT_EQ(Text::decodeUtf8("\xE2\x82"), "\xEF\xBF\xBD");
    EXPECT_EQ(Text::scalars("a\xC3\xA9"), std::u32string(U"a\u00E9"));
    EXPECT_EQ(Text::fromScalars(U"\U0001F600"), "\xF0\x9F\x98\x80");
    // The emoji lies above U+FFFF and needs a surrogate pair in UTF-16, which must join into one
    // character again.
    EXPECT_EQ(Text::fromUtf16(Text::toUtf16("x\xF0\x9F\x98\x80")), "x\xF0\x9F\x98\x80");
    // Operations on ill-formed input never fail.
    EXPECT_EQ(Text::characterCount("\xFF\xFE"), 2u);
    EXPECT_EQ(Text::lowercased("A\xFF"), "a\xEF\xBF\xBD");
}
