/*
 * Checks the prepared side of search: a query, a key and a body are each built once from raw text,
 * and scoring then works on the prepared forms. Small tables pin exact scores. Two broader tests
 * run the same pairs through the quick key score, the full walk and the character path, and
 * require bit-identical results, so a shortcut can change speed but not ranking. The body tests
 * cover a coarser score, with a cap on how many occurrences are examined, and the substring
 * search.
 */
#include "OrvoCore/SearchIndex.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "OrvoCore/Fuzzy.hpp"
#include "OrvoCore/Internal/FuzzyDetail.hpp"
#include "TestSupport.hpp"

using OrvoCore::SearchBody;
using OrvoCore::SearchKey;
using OrvoCore::SearchQuery;

namespace {

using TestSupport::expectScore;
using TestSupport::sameBits;

// Blanks are trimmed from both ends, but trimming stops at the line feed, so the space before it
// survives. text() is lower case and still decomposed (e plus accent), while bytes() holds the
// composed form: the same word has two spellings here, and code must not mix them up.
TEST(SearchQuery, PreparesOnce) {
    SearchQuery q(" \tCAF\x45\xCC\x81 \n\t ");  // decomposed É, line break kept
    EXPECT_EQ(q.text(), "cafe\xCC\x81 \n");
    EXPECT_EQ(q.bytes(), "caf\xC3\xA9 \n");
    EXPECT_FALSE(q.ascii());

    SearchQuery blank(" \t ");
    EXPECT_EQ(blank.text(), "");
    EXPECT_TRUE(blank.ascii());

    // CR LF is two bytes but one character, so a text can be pure ASCII and still be unfit for
    // byte-by-byte comparison. That is why ascii() and bytewise() are separate answers.
    SearchQuery crlf("a\r\nb");
    EXPECT_TRUE(crlf.ascii());
    EXPECT_FALSE(crlf.bytewise());
}

TEST(SearchKey, PreparesWordStartsAndInitials) {
    SearchKey k("Visual Studio Code");
    ASSERT_TRUE(k.bytes());
    EXPECT_EQ(*k.bytes(), "visual studio code");
    // Starts are byte offsets: "Visual " takes 7 bytes and "Studio " another 7, giving 0, 7 and
    // 14. The initials are the lower-case bytes at those offsets.
    EXPECT_EQ(k.starts(), (std::vector<std::size_t>{0, 7, 14}));
    EXPECT_EQ(k.initials(), "vsc");
    EXPECT_EQ(k.text(), "Visual Studio Code");

    // Punctuation does not start a word, so the first start is 1, after the parenthesis, and the
    // initial is "b".
    SearchKey paren("(beta) tools");
    EXPECT_EQ(paren.starts(), (std::vector<std::size_t>{1, 7}));
    EXPECT_EQ(paren.initials(), "bt");

    // A key outside ASCII has no byte form, and its starts and initials stay empty. Callers must
    // test bytes() before using it; such keys are scored by characters.
    SearchKey cafe("Caf\xC3\xA9");
    EXPECT_FALSE(cafe.bytes());
    EXPECT_TRUE(cafe.starts().empty());
    EXPECT_TRUE(cafe.initials().empty());
}

TEST(SearchKey, WorkedValues) {
    struct Case {
        std::string key, query;
        std::optional<double> score;
    };
    // A prefix scores 0.95 less 0.002 for each extra character in the key: "v" against 18
    // characters gives 0.95 - 0.002 * 17 = 0.916. The loss is capped, as 60 extra characters give
    // 0.85 and not 0.83. An exact match gives 1.0, a later word after a blank 0.82, initials 0.78,
    // any other substring 0.7, and scattered letters less. A query that is empty once trimmed
    // scores 0.0, which is a match and differs from nullopt.
    const Case cases[] = {
        {"Visual Studio Code", "v", 0.916},
        {"Visual Studio Code", "studio", 0.82},
        {"Visual Studio Code", "vsc", 0.78},
        {"Visual Studio Code", "al st", 0.7},
        {"abcde", "ace", 0.43},
        {"Google Chrome", "google chrome", 1.0},
        {"Google Chrome", "chrome", 0.82},
        {"Google Chrome", "c", 0.82},
        {"Google Chrome", "gc", 0.78},
        {"Google Chrome", "gle", 0.7},
        {"Google Chrome", "gchr", 0.37},
        {"Google Chrome", "xyz", std::nullopt},
        {"(beta) tools", "beta", 0.7},
        {"(beta) tools", "tools", 0.82},
        {"ab", "abc", std::nullopt},
        {"g" + std::string(60, 'x'), "g", 0.85},
        {"Anything", "", 0.0},
        {"Anything", " \t ", 0.0},
        {"Caf\xC3\xA9", " \t", 0.0},
        {"", "", 0.0},
        {"", "a", std::nullopt},
        // Outside ASCII (key or query) the character path decides.
        {"Caf\xC3\xA9 Bar", "caf\xC3\xA9", 0.95 - 0.002 * 4},
        {"Cafe\xCC\x81", "CAF\xC3\x89", 1.0},
        {"Caf\xC3\xA9", "cafe", std::nullopt},
        {"Google Chrome", "g\xC3\xA9", std::nullopt},
        // A CR LF pair is one character, as for Fuzzy::score.
        {"a\r\nb", "a", 0.95 - 0.002 * 2},
        {"mail", "mail\n", std::nullopt},
    };
    for (const auto& c : cases)
        expectScore(SearchKey(c.key).score(SearchQuery(c.query)), c.score, c.query + " in " + c.key);
}

TEST(SearchKey, TitleAndKeywords) {
    SearchQuery q("chrome");
    SearchKey title0_7("Xchrome");                          // substring: 0.7
    SearchKey keyword1_0("chrome");                          // exact: 1.0
    SearchKey keyword0_5("cxhxrxoxmxe");                      // subsequence
    SearchKey none("zzz");
    // A keyword counts for 0.9 of its own score and the better of title and keywords wins: 0.9 *
    // 1.0 beats the title's 0.7.
    expectScore(SearchKey::score(q, title0_7, {keyword1_0}), 0.9, "keyword beats title");
    expectScore(SearchKey::score(q, none, {}), std::nullopt, "nothing");
    expectScore(SearchKey::score(q, none, {none, none}), std::nullopt, "nothing at all");
    // The subsequence score is taken from the key itself, so the next check depends on the 0.9
    // factor alone and not on how scattered letters are rated.
    auto sub = keyword0_5.score(q);
    ASSERT_TRUE(sub);
    expectScore(SearchKey::score(q, none, {keyword0_5}), 0.9 * *sub, "keyword alone");
    // On equal text the title wins, 1.0 against 0.9.
    expectScore(SearchKey::score(q, keyword1_0, {keyword1_0}), 1.0, "title kept over 0.9");
}

TEST(SearchKey, ByteSummaryTurnsAwayOnlyKeysThatCannotMatch) {
    // Every key against every query, with the check of the key's byte summary and
    // without it (the full walk of every key), and against the character path. The
    // texts are where bytes and characters part: case, spellings that compose alike,
    // characters whose lower case is ASCII or longer, blanks the query loses, line
    // breaks, ill-formed UTF-8, and bytes that share a bit of the summary.
    const std::vector<std::string> texts = {
        "",
        "Visual Studio Code",
        "GOOGLE docs",
        "(beta) Notes 2022",
        "mail\r\nbox",
        "a-b_c.d/e:f",
        "Caf\xC3\xA9",                              // é composed
        "Cafe\xCC\x81",                             // é as e + combining acute
        "\xC3\x89T\xC3\x89",                        // ÉTÉ
        "\xE2\x84\xAA" "elvin",                     // Kelvin sign: lower case is "k"
        "\xC4\xB0stanbul",                           // İ: lower case is i + combining dot
        "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",          // ΟΔΟΣ
        "Stra\xC3\x9F" "e",                          // ß
        "\xE6\x9D\xB1\xE4\xBA\xAC Tokyo",             // 東京
        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD thumbs",    // emoji with skin tone
        "a\xFF",                                     // ill-formed
        "\xC2\xA0mail",                              // no-break space
        "\x01\x0D\x19",                              // control bytes sharing a bit
    };
    // Some literals are split, as in "\xC3\x9F" "e", because a hex escape takes in every hex digit
    // that follows it; unsplit, the "e" would become part of the escape.
    const std::vector<std::string> queries = {
        "", " \t", "\xC2\xA0\xE3\x80\x80",
        "v", "VSC", "studio", "code ", "g d", "docs", "notes", "2022", "bn",
        "\r\n", "l\r\nb", "\n", "b_c", "e:f", "-", "%",
        "caf\xC3\xA9", "cafe\xCC\x81", "CAF\xC3\x89", "cafe", "\xC3\xA9", "\xC3\xA9t\xC3\xA9", "e",
        "k", "K", "\xE2\x84\xAA", "kelvin",
        "i", "\xC4\xB0", "i\xCC\x87", "istanbul",
        "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82",
        "stra\xC3\x9F" "e", "ss",
        "\xE6\x9D\xB1", "\xE4\xBA\xAC", "\xE6\x9D\xB1\xE4\xBA\xAC", "\xE6\x9D", "tokyo",
        "\xF0\x9F\x91\x8D", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "t",
        "\xFF", "\xEF\xBF\xBD", "a\xFF",
        "\x0D", "\x19", "\x01",
    };
    // Tallies of both outcomes, checked after the loops so that agreement cannot come from pairs
    // that nearly all fail or nearly all match.
    int matched = 0, absent = 0;
    for (const std::string& text : texts) {
        const SearchKey key(text);
        for (const std::string& typed : queries) {
            const SearchQuery query(typed);
            const auto withSummary = key.score(query);
            const auto walked = OrvoCore::Fuzzy::detail::scoreKeyFully(query, key);
            // Bits are compared, not values within a tolerance: the paths must do the same
            // arithmetic, or equal matches could sort differently depending on the path taken.
            ASSERT_TRUE(sameBits(withSummary, walked)) << "query [" << typed << "] key [" << text << "]";
            ASSERT_TRUE(sameBits(withSummary, OrvoCore::Fuzzy::detail::scoreByCharacters(typed, text)))
                << "query [" << typed << "] key [" << text << "]";
            // The choice tests whether a score is present, not its value, so a blank query scoring
            // 0.0 counts as matched.
            ++(withSummary ? matched : absent);
        }
    }
    EXPECT_GT(matched, 100);
    EXPECT_GT(absent, 500);
}

TEST(SearchKey, BytePathAgreesWithFuzzyScoreToTheBit) {
    // A few thousand random cases here; the search_prepare fuzz target compares the two
    // paths on far more. ORVO_TEST_SEED replays another seed.
    const std::string_view alphabet = "abcABC01 -\t.\r\n(xyZ";
    // An unset variable gives seed 99, which keeps ordinary runs repeatable. Text that is not a
    // number is read by strtoul as 0. The seed is printed and repeated in failure messages so that
    // a failing case can be replayed.
    const char* seedText = std::getenv("ORVO_TEST_SEED");
    const std::uint32_t seed = seedText ? static_cast<std::uint32_t>(std::strtoul(seedText, nullptr, 10)) : 99;
    std::cout << "random cases from seed " << seed << " (ORVO_TEST_SEED)\n";
    std::mt19937 rng(seed);
    int bytePath = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::string key = TestSupport::randomText(rng, alphabet, 24);
        const std::string query = TestSupport::randomQuery(rng, key, alphabet, "\t", " ");
        SearchKey k(key);
        SearchQuery q(query);
        // Counts the cases where both sides qualify for the byte path. The alphabet holds CR and
        // LF, so some texts fall back to characters; without the minimum checked at the end, the
        // test could pass while comparing the character path with itself.
        if (k.bytes() && q.bytewise()) ++bytePath;
        auto expected = OrvoCore::Fuzzy::detail::scoreByCharacters(query, key);
        ASSERT_TRUE(sameBits(k.score(q), expected))
            << "query [" << query << "] key [" << key << "] seed " << seed;
        ASSERT_TRUE(sameBits(OrvoCore::Fuzzy::detail::scoreKeyFully(q, k), expected))
            << "query [" << query << "] key [" << key << "] seed " << seed;
    }
    EXPECT_GT(bytePath, 2000);
}

TEST(SearchBody, ContainsAndScore) {
    struct Case {
        std::string body, query;
        bool contains;
        std::optional<double> score;
    };
    // A body has only two match scores: 0.82 if some occurrence starts a word and 0.7 if none
    // does. "foobar bar" shows that the search goes on past a first hit inside a word, and "BAR"
    // that a whole-text match earns no more than 0.82. An empty query is contained in every body
    // listed, even the empty one, with score 0.0.
    const Case cases[] = {
        {"foobar", "bar", true, 0.7},
        {"foo-bar", "bar", true, 0.82},
        {"foobar bar", "bar", true, 0.82},
        {"\xC3\xA9" "bar", "bar", true, 0.7},
        {"baz", "bar", false, std::nullopt},
        {"ba", "bar", false, std::nullopt},
        {"BAR", "bar", true, 0.82},
        {"xbarbar", "barbar", true, 0.7},
        {"aaaa", "aa", true, 0.82},
        {"anything", "", true, 0.0},
        {"", "", true, 0.0},
        {"", " \t", true, 0.0},
        {"", "a", false, std::nullopt},
        {"Caf\x45\xCC\x81 au lait", "caf\xC3\xA9", true, 0.82},  // bodies are composed too
        {"line one\nline two", "e\nl", true, 0.7},
        {"x\xF0\x9F\x98\x80" "bar", "bar", true, 0.7},
    };
    for (const auto& c : cases) {
        SearchBody body(c.body);
        SearchQuery query(c.query);
        EXPECT_EQ(body.contains(query), c.contains) << c.query << " in " << c.body;
        expectScore(body.score(query), c.score, c.query + " in " + c.body);
    }
}

TEST(SearchBody, ExaminesAtMost64Occurrences) {
    auto body = [](int insideWords) {
        std::string text;
        for (int i = 0; i < insideWords; ++i) text += "xbar";
        return SearchBody(text + " bar");
    };
    SearchQuery bar("bar");
    // With 63 hits inside words, the one that starts a word is the 64th and is still examined. One
    // more pushes it to the 65th, so the score stays at 0.7.
    expectScore(body(63).score(bar), 0.82, "63 inside words");
    expectScore(body(64).score(bar), 0.7, "64 inside words");
    // Overlapping occurrences count one by one.
    expectScore(SearchBody("x" + std::string(64, 'a') + "-aa").score(SearchQuery("aa")), 0.82, "63 overlapping");
    // A run of 65 letters holds 64 overlapping pairs, so the pair after the hyphen is the 65th;
    // with 64 letters it is the 64th.
    expectScore(SearchBody("x" + std::string(65, 'a') + "-aa").score(SearchQuery("aa")), 0.7, "64 overlapping");
}

TEST(SearchBody, Find) {
    EXPECT_EQ(SearchBody::find("ab", "xxabab", 0), 2u);
    // The third argument is where the search begins, but the result is still an offset from the
    // start of the text.
    EXPECT_EQ(SearchBody::find("ab", "xxabab", 3), 4u);
    EXPECT_EQ(SearchBody::find("ab", "xxabab", 5), std::nullopt);
    EXPECT_EQ(SearchBody::find("ab", "xxabab", 4), 4u);
    // A start past the end gives nullopt, and so does an empty needle, although contains() accepts
    // an empty query; that case has to be settled before find is called.
    EXPECT_EQ(SearchBody::find("ab", "xxabab", 99), std::nullopt);
    EXPECT_EQ(SearchBody::find("", "xxabab", 0), std::nullopt);
    // The lengths are given because a view built from a bare literal would end at the NUL byte.
    EXPECT_EQ(SearchBody::find(std::string_view("a\0b", 3), std::string_view("xa\0b", 4), 0), 1u);
}

}  // namespace
