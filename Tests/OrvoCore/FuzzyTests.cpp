#include "OrvoCore/Fuzzy.hpp"
#include "OrvoCore/Internal/FuzzyDetail.hpp"

#include "TestSupport.hpp"

#include <elf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace Fuzzy = OrvoCore::Fuzzy;

namespace {

struct Case {
    std::string query;
    std::string text;
    std::optional<double> score;
};

using TestSupport::expectScore;
using TestSupport::sameBits;

TEST(FuzzyScore, TiersInOrder) {
    const std::string sixty = "g" + std::string(59, 'x');
    const Case cases[] = {
        {"mail", "Mail", 1.0},
        {"ma", "Mail", 0.946},
        {"g", sixty, 0.85},
        {"g", "Google Docs", 0.93},
        {"docs", "Google Docs", 0.82},
        {"gd", "Google Docs", 0.78},
        {"ogle", "Google Docs", 0.7},
        {"gdc", "Google Docs", 0.34},
        {"xyz", "Google Docs", std::nullopt},
        {"b", "(beta) Notes", 0.7},
        {"bn", "(beta) Notes", 0.78},
        {"beta", "(beta) Notes", 0.7},
        {"notes", "(beta) Notes", 0.82},
        {"  \t", "Anything", 0.0},
        {" ", "", 0.0},
        {"", "", 0.0},
        {"a", "", std::nullopt},
        {" \tdocs\t ", "Google Docs", 0.82},
        {"mail", "mail ", 0.948},
        {"google d", "Google Docs", 0.944},
        {"e d", "Google Docs", 0.7},
        {"MAIL", "mail", 1.0},
        {"mail\n", "mail", std::nullopt},  // line breaks are not trimmed
        {"ac", "abc", 0.25 + 0.3 * (2.0 / 3.0)},
        {"ace", "abcde", 0.43},
        // Greedy: the first 'a' is taken even though a tighter span exists later.
        {"ac", "a...abc", 0.25 + 0.3 * (2.0 / 7.0)},
        {"vs", "visual-studio", 0.78},
        {"s", "visual-studio", 0.82},
        {"20", "build 2022", 0.82},
        {"22", "build 2022", 0.7},
    };
    for (const auto& c : cases) expectScore(Fuzzy::score(c.query, c.text), c.score, c.query + " in " + c.text);
}

TEST(FuzzyScore, CharactersNotBytes) {
    const Case cases[] = {
        // Canonically equivalent spellings are equal; accents count as part of a character.
        {"cafe\xCC\x81", "Caf\xC3\xA9", 1.0},
        {"caf\xC3\xA9", "Cafe\xCC\x81", 1.0},
        {"cafe", "Caf\xC3\xA9", std::nullopt},
        {"e", "\xC3\xA9t\xC3\xA9", std::nullopt},
        {"\xC3\xA9", "\xC3\xA9t\xC3\xA9!", 0.95 - 0.002 * 3},
        // Lower-casing is per scalar, with no final-sigma rule.
        {"\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", 1.0},
        {"\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", std::nullopt},
        // Words are runs of letters and numbers in any script.
        {"ca", "\xC3\x9C" "ber Caf\xC3\xA9", 0.82},
        {"\xC3\xBC" "c", "\xC3\x9C" "ber Caf\xC3\xA9", 0.78},
        {"t", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD thumbs", 0.7},
        // CR LF is one character.
        {"a", "a\r\nb", 0.95 - 0.002 * 2},
        {"\n", "a\r\nb", std::nullopt},
        {"ac", "a\r\nbc", 0.25 + 0.3 * (2.0 / 4.0)},
        // No-break space is a blank for the query, not for the text.
        {"\xC2\xA0mail\xC2\xA0", "Mail", 1.0},
        {"mail", "mail\xC2\xA0", 0.948},
        // Ill-formed UTF-8 reads as replacement characters, never a crash.
        {"\xFF", "a\xFF", 0.7},
    };
    for (const auto& c : cases) expectScore(Fuzzy::score(c.query, c.text), c.score, c.query + " in " + c.text);
}

TEST(FuzzyScore, TitleAndKeywords) {
    const std::vector<std::string> keywords{"mail", "inbox"};
    expectScore(Fuzzy::score("inbox", "Gmail", keywords), 0.9, "inbox");
    expectScore(Fuzzy::score("mail", "Gmail", keywords), 0.9, "mail");
    expectScore(Fuzzy::score("gma", "Gmail", keywords), 0.946, "gma");
    expectScore(Fuzzy::score("zzz", "Gmail", keywords), std::nullopt, "zzz");
    expectScore(Fuzzy::score("   ", "Gmail", keywords), 0.0, "blank");
    expectScore(Fuzzy::score("x", "", {}), std::nullopt, "empty title");
    expectScore(Fuzzy::score("in", "Gmail", {"inbox", "in"}), 0.9, "best keyword wins");
}

TEST(FuzzyScore, AsciiPathAgreesWithCharacterPathToTheBit) {
    // Texts made of a few words over a small alphabet, so that every tier is reached.
    const std::string_view alphabet = "abcABC01 -\t.\r\n(xyzXYZ";
    std::mt19937 rng(20240611);
    int eligible = 0;
    int scored = 0;
    for (int i = 0; i < 200000; ++i) {
        const std::string text = TestSupport::randomText(rng, alphabet, 24);
        const std::string query = TestSupport::randomQuery(rng, text, alphabet, " ", "\t");
        bool asciiEligible = false;
        auto fast = Fuzzy::detail::scoreAscii(query, text, asciiEligible);
        auto slow = Fuzzy::detail::scoreByCharacters(query, text);
        if (asciiEligible) {
            ++eligible;
            if (fast) ++scored;
            ASSERT_TRUE(sameBits(fast, slow)) << "query [" << query << "] text [" << text << "]";
        }
        ASSERT_TRUE(sameBits(Fuzzy::score(query, text), slow)) << "query [" << query << "] text [" << text << "]";
    }
    EXPECT_GT(eligible, 100000);
    EXPECT_GT(scored, 50000);
}

// The names in the dynamic symbol table of an ELF shared library (64-bit, this
// machine's byte order): what the library exports.
std::vector<std::string> exportedNames(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    auto read = [&file](std::uint64_t offset, void* into, std::size_t size) {
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(static_cast<char*>(into), static_cast<std::streamsize>(size));
        return static_cast<bool>(file);
    };
    Elf64_Ehdr header{};
    if (!read(0, &header, sizeof header) || header.e_ident[EI_CLASS] != ELFCLASS64) return {};
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!read(header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) return {};
    std::vector<std::string> names;
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_type != SHT_DYNSYM || section.sh_link >= sections.size()) continue;
        const Elf64_Shdr& strings = sections[section.sh_link];
        std::string table(strings.sh_size, '\0');
        std::vector<Elf64_Sym> symbols(section.sh_size / sizeof(Elf64_Sym));
        if (!read(strings.sh_offset, table.data(), table.size()) ||
            !read(section.sh_offset, symbols.data(), symbols.size() * sizeof(Elf64_Sym)))
            return {};
        for (const Elf64_Sym& symbol : symbols)
            if (symbol.st_shndx != SHN_UNDEF && symbol.st_name < table.size()) names.emplace_back(table.c_str() + symbol.st_name);
    }
    return names;
}

TEST(FuzzyScore, LibraryExportsOnlyTheTwoScores) {
    // The scoring paths and tier values are the library's own business (and its tests'):
    // of the namespace OrvoCore::Fuzzy, only the two overloads of score are exported.
    const std::string library = ORVO_BINARY_DIR "/libOrvoRuntime.so";
    const std::vector<std::string> names = exportedNames(library);
    ASSERT_FALSE(names.empty()) << "no dynamic symbols read from " << library;
    int scores = 0;
    for (const std::string& name : names) {
        if (name.rfind("_ZN8OrvoCore5Fuzzy", 0) != 0) continue;
        EXPECT_EQ(name.rfind("_ZN8OrvoCore5Fuzzy5scoreE", 0), 0u) << name;
        ++scores;
    }
    EXPECT_EQ(scores, 2);
}

}  // namespace
