/*
 * Checks how file bytes become text and go back, how line starts are kept up to date under edits,
 * and how the indent of a line is found. Decoding picks an encoding from the leading mark or by
 * fallback, turns line breaks into "\n" and remembers the encoding, the mark and the ending, which
 * encoded then uses to write bytes again. Data that cannot be shown as text is reported by
 * throwing a TextFile::Problem. LineIndex counts in UTF-16 units, and its replace must agree with
 * a fresh build.
 */
#include "OrvoCore/TextFile.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace OrvoCore;
using Encoding = TextFile::Encoding;
using Ending = TextFile::LineEnding;

namespace {

// Takes ints so that zero bytes and values above 127 can be listed plainly; the cast keeps the low
// eight bits, whether char is signed or not.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// Returns the problem that decode throws. If nothing is thrown, the recorded failure is what fails
// the test: the value returned afterwards just satisfies the signature and may even equal the
// expected one.
TextFile::Problem problemOf(std::string_view data) {
    try {
        TextFile::decode(data);
    } catch (TextFile::Problem problem) {
        return problem;
    }
    ADD_FAILURE() << "decode did not throw";
    return TextFile::Problem::binary;
}

}  // namespace

TEST(TextFile, EmptyDataIsPlainUtf8) {
    const TextFile file = TextFile::decode("");
    EXPECT_EQ(file, TextFile("", Encoding::utf8, false, Ending::lf));
    EXPECT_EQ(file.encodingName(), "UTF-8");
    EXPECT_EQ(TextFile::longestLine(""), 0u);
}

// Counts CRLF, lone LF and lone CR apart, with a CRLF pair counted once and not as one of each.
// The highest count wins, and ties go to CRLF, then LF, then CR. The text holds only "\n",
// whichever ending was found.
TEST(TextFile, LineEndingsByMajority) {
    struct Case {
        std::string data;
        Ending ending;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"x\r\ny\nz\r\n", Ending::crlf, "x\ny\nz\n"},  // 2 CRLF against 1 LF
        {"x\ny\rz", Ending::lf, "x\ny\nz"},            // LF wins a tie with lone CR
        {"x\ry\rz\n", Ending::cr, "x\ny\nz\n"},
        {"x\r\r\n", Ending::crlf, "x\n\n"},            // one lone CR, one CRLF
        {"x\r", Ending::cr, "x\n"},                    // a final CR is a lone CR
        {"a\nb\n", Ending::lf, "a\nb\n"},
        {"a\r\nb\rc\n", Ending::crlf, "a\nb\nc\n"},    // CRLF wins every tie
    };
    for (const auto& c : cases) {
        const TextFile file = TextFile::decode(c.data);
        EXPECT_EQ(file.lineEnding, c.ending) << c.data;
        EXPECT_EQ(file.text, c.text) << c.data;
    }
}

TEST(TextFile, EncodedRestoresEveryBreakWithTheFileEnding) {
    const TextFile file = TextFile::decode("x\r\ny\nz\r\n");
    // The file had mixed endings, so saving it unchanged does not give back the same bytes: the
    // lone LF after y is written as CRLF, the majority ending.
    EXPECT_EQ(file.encoded(file.text), "x\r\ny\r\nz\r\n");
    EXPECT_EQ(TextFile("", Encoding::utf8, false, Ending::cr).encoded("a\nb"), "a\rb");
}

TEST(TextFile, LimitsAreCheckedBeforeTheBinaryTest) {
    // Zero bytes (binary) with a line feed every MiB, so no line is too long: a sparse
    // mapping, whose untouched pages cost no memory, rather than a string of that size.
    const std::size_t mapped = TextFile::limit + 1;
    void* pages = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // Has to stop the test here, since the loop below writes through the pointer.
    ASSERT_NE(pages, MAP_FAILED);
    char* data = static_cast<char*>(pages);
    // Anonymous pages read as zero, so one written byte per MiB is enough to break up the lines.
    for (std::size_t i = 0; i < TextFile::limit; i += 1 << 20) data[i] = '\n';
    // Exactly the limit is accepted as a size and fails on its zero bytes. One byte more gives
    // tooLarge for equally binary data, which proves that the size is checked first.
    EXPECT_EQ(problemOf(std::string_view(data, TextFile::limit)), TextFile::Problem::binary);
    EXPECT_EQ(problemOf(std::string_view(data, mapped)), TextFile::Problem::tooLarge);
    munmap(pages, mapped);

    // A line of exactly lineLimit bytes decodes. The added zero byte makes it both too long and
    // binary, and longLine shows which check comes first.
    std::string line(TextFile::lineLimit, 'a');
    EXPECT_EQ(TextFile::decode(line).text.size(), TextFile::lineLimit);
    line.push_back('\0');
    EXPECT_EQ(problemOf(line), TextFile::Problem::longLine);
    // The longest piece is "abcd\r\rx", where the two CRs count as ordinary bytes: 4 + 2 + 1 = 7.
    EXPECT_EQ(TextFile::longestLine("ab\nabcd\r\rx\n\n"), 7u);  // only LF splits
}

TEST(TextFile, BinaryTestLooksAtTheFirst8192BytesWithoutAMark) {
    std::string early(100, 'a');
    early[50] = '\0';
    EXPECT_EQ(problemOf(early), TextFile::Problem::binary);

    std::string edge(9000, 'a');
    // Index 8191 is the last byte the test looks at and 8192 the first it ignores. Moving the zero
    // by one place turns binary data into ordinary UTF-8.
    edge[8191] = '\0';
    EXPECT_EQ(problemOf(edge), TextFile::Problem::binary);
    edge[8191] = 'a';
    edge[8192] = '\0';
    const TextFile late = TextFile::decode(edge);
    EXPECT_EQ(late.encoding, Encoding::utf8);
    EXPECT_EQ(late.text, edge);

    // A UTF-8 mark skips the test; the zero byte stays in the text.
    EXPECT_EQ(TextFile::decode(bytes({0xEF, 0xBB, 0xBF, 'a', 0, 'b'})).text, std::string("a\0b", 3));
    // A UTF-16 mark exempts the data as well, because in UTF-16 zero bytes are normal: every ASCII
    // character has one.
    EXPECT_FALSE(TextFile::looksBinary(bytes({0xFF, 0xFE, 0, 0})));
    EXPECT_TRUE(TextFile::looksBinary(bytes({'a', 0})));
}

TEST(TextFile, MarksAndFallbacks) {
    // Invalid UTF-8 without a mark: Latin-1.
    const TextFile latin = TextFile::decode(bytes({'c', 'a', 'f', 0xE9}));
    EXPECT_EQ(latin, TextFile("caf\u00E9", Encoding::isoLatin1, false, Ending::lf));
    EXPECT_EQ(latin.encodingName(), "Latin-1");
    EXPECT_EQ(latin.encoded(latin.text), bytes({'c', 'a', 'f', 0xE9}));
    EXPECT_EQ(latin.encoded("\u20AC"), std::nullopt);  // outside Latin-1

    // A UTF-8 mark before invalid UTF-8: Latin-1 that keeps its mark on the way back.
    const std::string marked = bytes({0xEF, 0xBB, 0xBF, 0xE9, '\r', '\n'});
    // The mark is remembered separately from the encoding. If the fallback forgot it, saving would
    // silently drop the first three bytes of the file.
    const TextFile fallback = TextFile::decode(marked);
    EXPECT_EQ(fallback, TextFile("\u00E9\n", Encoding::isoLatin1, true, Ending::crlf));
    EXPECT_EQ(fallback.encoded(fallback.text), marked);

    // A second mark is text, not dropped.
    const TextFile twice = TextFile::decode(bytes({0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF, 'a'}));
    // One mark is stripped and recorded; the next stays in the text as U+FEFF and so survives a
    // save.
    EXPECT_EQ(twice.text, "\uFEFFa");
    EXPECT_EQ(twice.encodingName(), "UTF-8 with BOM");

    // UTF-16 both ways, with a surrogate pair, always checked for line endings.
    const std::string le = bytes({0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 0x3D, 0xD8, 0x00, 0xDE});
    const TextFile little = TextFile::decode(le);
    EXPECT_EQ(little, TextFile("a\n\U0001F600", Encoding::utf16LittleEndian, true, Ending::crlf));
    EXPECT_EQ(little.encodingName(), "UTF-16 LE");
    EXPECT_EQ(little.encoded(little.text), le);
    // High byte first; the single "\r" becomes "\n" in the text and the ending is recorded as CR,
    // so encoding restores the same bytes.
    const std::string be = bytes({0xFE, 0xFF, 0, 'a', 0, '\r', 0, 'b'});
    const TextFile big = TextFile::decode(be);
    EXPECT_EQ(big, TextFile("a\nb", Encoding::utf16BigEndian, true, Ending::cr));
    EXPECT_EQ(big.encodingName(), "UTF-16 BE");
    EXPECT_EQ(big.encoded(big.text), be);

    // UTF-16 that does not convert is binary: no Latin-1 fallback.
    EXPECT_EQ(problemOf(bytes({0xFF, 0xFE, 'a'})), TextFile::Problem::binary);              // odd length
    EXPECT_EQ(problemOf(bytes({0xFF, 0xFE, 0x00, 0xDC, 'a', 0})), TextFile::Problem::binary);  // lone low
    EXPECT_EQ(problemOf(bytes({0xFE, 0xFF, 0xD8, 0x00})), TextFile::Problem::binary);          // cut pair
}

// Encoding gives nullopt when the text does not fit, be it a character outside ASCII or text that
// is not valid UTF-8, so callers must handle a missing result before writing.
TEST(TextFile, EncodingsAndNames) {
    EXPECT_EQ(TextFile("\u00E9", Encoding::ascii, false, Ending::lf).encoded("\u00E9"), std::nullopt);
    EXPECT_EQ(TextFile("", Encoding::ascii, false, Ending::lf).encodingName(), "Latin-1");
    EXPECT_EQ(TextFile("", Encoding::utf8, false, Ending::lf).encoded(std::string("\xC3", 1)), std::nullopt);
    // What stored gives, parseLineEnding must read back for all three endings; a reversed pair or
    // the text "LF" is refused and not mapped to a default.
    for (Ending e : {Ending::lf, Ending::crlf, Ending::cr}) {
        EXPECT_EQ(TextFile::parseLineEnding(TextFile::stored(e)), e);
    }
    EXPECT_EQ(TextFile::name(Ending::crlf), "CRLF");
    EXPECT_EQ(TextFile::parseLineEnding("\n\r"), std::nullopt);
    EXPECT_EQ(TextFile::parseLineEnding("LF"), std::nullopt);
}

TEST(LineIndex, BuildsStartsFromUtf16Units) {
    EXPECT_EQ(LineIndex().starts(), std::vector<std::int64_t>{0});
    EXPECT_EQ(LineIndex("").starts(), std::vector<std::int64_t>{0});
    EXPECT_EQ(LineIndex("x\ny").starts(), (std::vector<std::int64_t>{0, 2}));
    EXPECT_EQ(LineIndex("x\n").count(), 2u);
    // An astral character is two units, an accented letter one.
    EXPECT_EQ(LineIndex("\U0001F600\n\u00E9\n").starts(), (std::vector<std::int64_t>{0, 3, 5}));
    EXPECT_EQ(LineIndex(nullptr, 5), LineIndex());
    const std::uint16_t units[] = {'a', 10, 10};
    EXPECT_EQ(LineIndex(units, 3).starts(), (std::vector<std::int64_t>{0, 2, 3}));
}

TEST(LineIndex, LineOfAnOffset) {
    const LineIndex index(u"ab\ncd\nef");  // starts 0, 3, 6
    const std::vector<std::pair<std::int64_t, std::size_t>> cases = {
        {3, 1}, {2, 0}, {100, 2}, {-5, 0}, {0, 0}, {5, 1}, {6, 2}};
    for (auto [offset, line] : cases) EXPECT_EQ(index.line(offset), line) << offset;
    EXPECT_EQ(LineIndex().line(42), 0u);
}

// Bounds are offsets in the text before the edit, and starts after the edit move by the change in
// length. Inserting "\n" at 1 into "wx\nyz" adds a start at 2 and moves the old 3 to 4. Inserting
// "X\n" at 3 keeps the start at 3 and adds one at 5.
TEST(LineIndex, ReplaceExamples) {
    struct Case {
        std::int64_t lower, upper;
        std::u16string with;
        std::vector<std::int64_t> starts;
    };
    const std::vector<Case> cases = {
        {2, 3, u"", {0}},
        {3, 3, u"X\n", {0, 3, 5}},
        {1, 1, u"\n", {0, 2, 4}},
        {3, 3, u"Z", {0, 3}},
        {0, 5, u"", {0}},
        {0, 5, u"\n\n", {0, 1, 2}},
    };
    for (const auto& c : cases) {
        LineIndex index(u"wx\nyz");
        index.replace(c.lower, c.upper, c.with, static_cast<std::int64_t>(c.with.size()));
        EXPECT_EQ(index.starts(), c.starts) << c.lower << ".." << c.upper;
    }
}

// After any series of edits the index equals the index built afresh from the edited text.
TEST(LineIndex, ReplaceMatchesARebuild) {
    std::mt19937 rng(12345);
    // The doubled line feed makes two draws in five a line break, and the lone surrogate checks
    // that units are counted without pairing them.
    const std::u16string alphabet = u"ab\n\n\xD83D";
    for (int round = 0; round < 200; ++round) {
        std::u16string text;
        for (int i = static_cast<int>(rng() % 12); i > 0; --i) text.push_back(alphabet[rng() % alphabet.size()]);
        LineIndex index(text);
        for (int edit = 0; edit < 30; ++edit) {
            // Both bounds can equal the text length, so appending, empty ranges and clearing the
            // whole text all occur.
            const auto a = static_cast<std::size_t>(rng() % (text.size() + 1));
            const auto b = a + static_cast<std::size_t>(rng() % (text.size() - a + 1));
            std::u16string with;
            for (int i = static_cast<int>(rng() % 5); i > 0; --i) with.push_back(alphabet[rng() % alphabet.size()]);
            // Text and index get the same edit with the old bounds. The index is not rebuilt
            // between edits, so an error in one step carries into the next and shows up.
            text.replace(a, b - a, with);
            index.replace(static_cast<std::int64_t>(a), static_cast<std::int64_t>(b), with,
                          static_cast<std::int64_t>(with.size()));
            ASSERT_EQ(index, LineIndex(text)) << "round " << round << " edit " << edit;
        }
    }
}

// The indent is the leading run of blanks, taken whole if the line has nothing else. It is cut by
// characters, not bytes, which matters when a mark combines with the last space.
TEST(Indent, CarriesLeadingSpacesAndTabs) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\t  code", "\t  "}, {"code", ""}, {"   ", "   "}, {"", ""},
        {"  \u0301x", " "},  // the second space carries a combining mark: a different character
        {" \u00A0x", " "},   // only U+0020 and tabs count
    };
    for (const auto& [line, indent] : cases) EXPECT_EQ(Indent::carried(line), indent) << line;
}
