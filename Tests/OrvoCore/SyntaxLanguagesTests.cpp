/*
 * Pins down the data behind syntax colouring: token kinds and offsets, word hashing, the language
 * table and the choice of a language for a file. Words are stored by hash, so the helpers convert
 * a word to UTF-16, hash it under the language's case rule and look the hash up. Other tests check
 * the table's order and sizes, how a Language is built from its lists, and lookup by exact name.
 * The last one runs detection over file names and first lines, with plain text as the fallback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "OrvoCore/Syntax.hpp"
#include "Platform/Text.hpp"

using OrvoCore::Language;
using OrvoCore::Token;
namespace Syntax = OrvoCore::Syntax;

namespace {

// Converts first because the hash works on UTF-16 units: the two UTF-8 bytes of "à" count as one
// unit.
std::uint64_t hashOf(const std::string& word, bool foldsCase) {
    const std::u16string units = Platform::Text::toUtf16(word);
    return Syntax::wordHash(units.data(), units.size(), foldsCase);
}

// The hash must use the language's own folding flag, the rule its table was built with. An empty
// result means an ordinary word without a kind.
std::optional<Token::Kind> lookup(const Language& language, const std::string& word) {
    auto found = language.words.find(hashOf(word, language.foldsCase));
    if (found == language.words.end()) return std::nullopt;
    return found->second;
}

TEST(SyntaxToken, KindCodes) {
    // Codes 0 to 8 must survive the trip to a kind and back, so renumbering on one side alone
    // fails. The values 9 and 255 are the first unused code and the largest a byte can hold.
    for (std::uint8_t code = 0; code <= 8; ++code) {
        auto kind = Token::kindWithCode(code);
        // The cast prints a number; a uint8_t would be streamed as a character.
        ASSERT_TRUE(kind.has_value()) << int(code);
        EXPECT_EQ(Token::code(*kind), code);
    }
    EXPECT_EQ(Token::kindWithCode(3), Token::Kind::keyword);
    EXPECT_EQ(Token::kindWithCode(8), Token::Kind::heading);
    EXPECT_FALSE(Token::kindWithCode(9).has_value());
    EXPECT_FALSE(Token::kindWithCode(255).has_value());
}

TEST(SyntaxToken, ConstructorKeepsOffsetsInThirtyTwoBits) {
    const Token token(INT32_MAX, INT32_MAX, Token::Kind::string);
    // The end is start plus length, 2147483647 + 2147483647 = 4294967294. That does not fit in 32
    // bits, so the sum has to be made in 64.
    EXPECT_EQ(token.end(), 2 * static_cast<std::int64_t>(INT32_MAX));  // no wrap-around
    EXPECT_EQ(Token(1, 2, Token::Kind::key), Token(1, 2, Token::Kind::key));
    EXPECT_NE(Token(1, 2, Token::Kind::key), Token(1, 2, Token::Kind::tag));
    // The arguments are 64 bits wide so that one past the limit reaches the constructor intact and
    // is refused there, not silently narrowed. The next line does the same for the length, below
    // the lower limit.
    EXPECT_THROW(Token(static_cast<std::int64_t>(INT32_MAX) + 1, 1, Token::Kind::key), std::out_of_range);
    EXPECT_THROW(Token(0, static_cast<std::int64_t>(INT32_MIN) - 1, Token::Kind::key), std::out_of_range);
}

TEST(SyntaxWordHash, FnvOverUtf16WithOptionalAsciiFolding) {
    EXPECT_EQ(hashOf("abc", false), 0xe71fa2190541574bULL);
    // With no units to mix in, the result is the hash's starting value.
    EXPECT_EQ(hashOf("", false), 0xcbf29ce484222325ULL);
    EXPECT_EQ(hashOf("SELECT", true), hashOf("select", true));
    // Folding goes towards lower case: folded "Select" equals unfolded "select". Upper-case
    // folding would still pass the line above but fail here.
    EXPECT_EQ(hashOf("Select", true), hashOf("select", false));
    EXPECT_NE(hashOf("Select", false), hashOf("select", false));
    // Only A to Z fold: "@" (0x40) and "[" (0x5B) stay, and so do letters outside ASCII.
    EXPECT_NE(hashOf("@", true), hashOf("`", true));
    // Folding a letter adds 0x20. Done to "[" (0x5B) it would give "{" (0x7B), and to "@" it would
    // give a backtick, so a range one too wide at either end shows up as equal hashes.
    EXPECT_NE(hashOf("[", true), hashOf("{", true));
    EXPECT_NE(hashOf("\xC3\x80", true), hashOf("\xC3\xA0", true));  // À, à
    // Units above 0xFF are hashed whole, not byte by byte.
    EXPECT_NE(hashOf("\xC4\x80", false), hashOf("\x01\x00", false));
}

TEST(SyntaxLanguages, TableOrderStylesAndWordCounts) {
    struct Row {
        const char* name;
        Language::Style style;
        // Two words sharing a hash would share one map entry, so a collision also shows as a count
        // that is too low.
        std::size_t words;  // keywords + literals + types, every one its own hash
    };
    using S = Language::Style;
    const Row rows[] = {
        {"Swift", S::code, 74},   {"JavaScript", S::code, 48}, {"TypeScript", S::code, 73},
        {"JSON", S::code, 3},     {"Python", S::code, 38},     {"Ruby", S::code, 41},
        {"Go", S::code, 50},      {"Rust", S::code, 55},       {"C", S::code, 48},
        {"C++", S::code, 87},     {"Java", S::code, 55},       {"Kotlin", S::code, 50},
        {"C#", S::code, 79},      {"PHP", S::code, 54},        {"Dart", S::code, 56},
        {"Lua", S::code, 22},     {"Shell", S::code, 43},      {"YAML", S::code, 7},
        {"TOML", S::code, 2},     {"SQL", S::code, 90},        {"CSS", S::code, 18},
        {"HTML", S::markup, 0},   {"XML", S::markup, 0},       {"Markdown", S::markdown, 0},
    };
    const auto& table = Syntax::languages();
    // Stops the test on a size mismatch, because the loop indexes both tables together and would
    // run past the shorter one.
    ASSERT_EQ(table.size(), std::size(rows));
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Position is part of the check, since another test expects Python at index 4.
        EXPECT_EQ(table[i].name, rows[i].name);
        EXPECT_EQ(table[i].style, rows[i].style) << rows[i].name;
        EXPECT_EQ(table[i].words.size(), rows[i].words) << rows[i].name;
    }
    EXPECT_EQ(Syntax::plain().name, "Plain Text");
    EXPECT_EQ(Syntax::plain().style, Language::Style::plain);
    EXPECT_TRUE(Syntax::plain().words.empty());
    // The table is built once: every read sees the same values.
    EXPECT_EQ(&Syntax::languages(), &table);
}

TEST(SyntaxLanguages, ConstructorSplitsListsAndLaterListsWin) {
    // The lists are split at blanks, and repeated or outer blanks yield no empty entries. File
    // names are lower-cased, because detection compares them with a lower-cased name. Of "=x" the
    // first character becomes the key mark.
    const Language language("Test", Language::Style::code, " a  b ", "Makefile README.MD", {"#"}, std::nullopt, "'",
                            {}, "one shared", "two shared", "", false, false, "=x", false, false);
    EXPECT_EQ(language.extensions, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(language.filenames, (std::vector<std::string>{"makefile", "readme.md"}));
    EXPECT_EQ(language.keyMark, u'=');
    EXPECT_EQ(lookup(language, "one"), Token::Kind::keyword);
    EXPECT_EQ(lookup(language, "two"), Token::Kind::literal);
    // "shared" is in the keyword list and in the literal list; the literals are entered later and
    // replace the kind.
    EXPECT_EQ(lookup(language, "shared"), Token::Kind::literal);
    // Four words were given, but "shared" occupies one entry, which leaves three.
    EXPECT_EQ(language.words.size(), 3u);

    const auto& shell = Syntax::named("Shell");
    // Unlike the word table, the file name list keeps duplicates, so "makefile" counts twice among
    // the 15.
    EXPECT_EQ(std::count(shell.filenames.begin(), shell.filenames.end(), "makefile"), 2);
    EXPECT_EQ(shell.filenames.size(), 15u);
    EXPECT_EQ(Syntax::named("YAML").keyMark, u':');
    EXPECT_EQ(Syntax::named("TOML").keyMark, u'=');
    EXPECT_EQ(Syntax::named("Lua").block, (std::pair<std::string, std::string>{"--[[", "]]"}));
    EXPECT_EQ(Syntax::named("Markdown").filenames, (std::vector<std::string>{"readme", "changelog", "license"}));
}

TEST(SyntaxLanguages, WordKinds) {
    struct Case {
        const char* language;
        const char* word;
        std::optional<Token::Kind> kind;
    };
    using K = Token::Kind;
    // Case matters unless the language folds it: "Select" is found in SQL, whereas Python knows
    // "True" but not "true". The same word can also differ by language, as "Self" is a keyword in
    // Swift and nothing in Python.
    const Case cases[] = {
        {"Swift", "Self", K::keyword},      {"Swift", "self", K::keyword},   {"Swift", "nil", K::literal},
        {"Swift", "String", std::nullopt},  {"Python", "True", K::literal},  {"Python", "true", std::nullopt},
        {"SQL", "SELECT", K::keyword},      {"SQL", "Select", K::keyword},   {"SQL", "NULL", K::literal},
        {"SQL", "Varchar", K::type},        {"Python", "Self", std::nullopt}, {"CSS", "font-face", K::keyword},
        {"Ruby", "defined?", K::keyword},   {"C++", "set", K::type},          {"TypeScript", "type", K::keyword},
        {"TypeScript", "string", K::type},  {"Go", "iota", K::literal},       {"YAML", "on", K::literal},
        {"Shell", "WORKDIR", K::keyword},   {"Shell", "workdir", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lookup(Syntax::named(c.language), c.word), c.kind) << c.language << " " << c.word;
}

TEST(SyntaxLanguages, Named) {
    // Comparing addresses shows that named() returns the table's own entry, not an equal one.
    // Names must match exactly, and an unknown or empty name gives the shared plain language.
    EXPECT_EQ(&Syntax::named("Python"), &Syntax::languages()[4]);
    EXPECT_EQ(&Syntax::named("python"), &Syntax::plain());
    EXPECT_EQ(&Syntax::named(""), &Syntax::plain());
    EXPECT_EQ(Syntax::named("C++").name, "C++");
}

TEST(SyntaxLanguages, DetectionFromNameAndFirstLine) {
    struct Case {
        const char* fileName;
        const char* firstLine;
        const char* language;
    };
    // Rules are tried in order: whole file name, extension, first line. "Pipfile.lock" is not
    // "pipfile" and "lock" is no known extension, so its first line decides, giving Python or,
    // when empty, plain text. "Makefile.py" likewise fails the name rule and is settled by "py".
    // In a shebang the interpreter decides, so "ruby -w # sh" is Ruby despite the "sh" after it.
    // Markup openers must start the line; one leading blank is enough to miss.
    const Case cases[] = {
        // Whole file names, then extensions of the lower-cased name.
        {"Makefile", "", "Shell"},
        {"makefile", "", "Shell"},
        {"Dockerfile", "FROM debian", "Shell"},
        {"GNUmakefile", "", "Plain Text"},
        {"NOTES.MD", "", "Markdown"},
        {"main.h", "", "C"},
        {"view.m", "", "C++"},
        {"view.mm", "", "C++"},
        {".env", "", "Shell"},
        {"local.env", "", "Shell"},
        {"Pipfile", "", "TOML"},
        {"Pipfile.lock", "", "Plain Text"},
        {"Pipfile.lock", "#!/usr/bin/env python3", "Python"},
        {"README", "", "Markdown"},
        {"LICENSE", "", "Markdown"},
        {"readme.txt", "", "Plain Text"},
        {".prettierrc", "", "JSON"},
        {".json", "", "Plain Text"},  // a dot-file has no extension
        {"archive.tar.gz", "", "Plain Text"},
        {"index.", "", "Plain Text"},
        {"Gemfile", "#!/bin/sh", "Ruby"},    // file name beats first line
        {"tool.py", "#!/bin/sh", "Python"},  // extension beats first line
        {"Makefile.py", "", "Python"},       // the whole name must match
        {"App.TSX", "", "TypeScript"},
        // Shebangs and markup openers.
        {"run", "#!/usr/bin/env bash", "Shell"},
        {"run", "#!/usr/bin/env python3", "Python"},
        {"run", "#!/usr/bin/env node", "JavaScript"},
        {"run", "#!/usr/bin/perl", "Plain Text"},
        {"run", "#!/usr/bin/env ruby -w # sh", "Ruby"},
        {"run", "#!/usr/bin/env PYTHON", "Plain Text"},
        {"run", "# python", "Plain Text"},
        {"run", "#!/usr/bin/lua5.4", "Lua"},
        {"run", "#!/usr/bin/php", "PHP"},
        {"data", "<?xml version=\"1.0\"?>", "XML"},
        {"data", "<?XML version=\"1.0\"?>", "Plain Text"},
        {"page", "<!DOCTYPE HTML>", "HTML"},
        {"page", "<!doctype html>", "HTML"},
        {"page", " <!doctype html>", "Plain Text"},
        {"page", "<!doctype htm", "Plain Text"},
        {"", "", "Plain Text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Syntax::language(c.fileName, c.firstLine).name, c.language) << c.fileName << " | " << c.firstLine;

    // A very long first line is read only as far as the rules need.
    const std::string longLine = "<!DOCTYPE html>" + std::string(1'000'000, 'x');
    EXPECT_EQ(Syntax::language("page", longLine).name, "HTML");
    // Non-ASCII file names are lower-cased in full.
    EXPECT_EQ(Syntax::language("\xC3\x9C" "BERSICHT.MD", "").name, "Markdown");
}

}  // namespace
