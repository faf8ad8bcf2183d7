// The language table of the highlighter and the choice of a language for a file.
#include "OrvoCore/Syntax.hpp"

#include <stdexcept>
#include <string>

#include "Platform/FilePath.hpp"
#include "Platform/Text.hpp"

namespace OrvoCore {

namespace {

// Starting value and multiplier of 64-bit FNV-1a. The same two numbers serve when a Language
// stores its words and when code() looks a word up, so a change to either reaches both sides at
// once.
constexpr std::uint64_t fnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t fnvPrime = 0x100000001b3ULL;

// Cuts at each space and copies the pieces into strings of their own, so the views passed to the
// Language constructor need not outlive the call. For "js mjs" the first space is at 2, giving
// "js"; start becomes 3, no space is left, so end is 6 and gives "mjs"; start becomes 7 and the
// loop stops. Tabs and line breaks are not separators and would stay inside a piece.
std::vector<std::string> splitAtSpaces(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // An empty text enters the loop once with start and end both 0, adds nothing and leaves with
    // start at 1, so an empty list in the table gives an empty vector.
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        // Leading, trailing or doubled spaces give end equal to start and are dropped here. An
        // empty piece would otherwise become an empty extension, or a word with the hash of no
        // units at all.
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// Compares bytes exactly. A text shorter than the prefix is turned down by its size, and callers
// that want to ignore case must lower-case the text first, as language() does for the HTML doctype
// but not for the XML declaration.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Exact, case-sensitive comparison over the list. language() passes lower-cased text, so the lists
// must hold lower-case entries: the Language constructor sees to that for file names, while
// extensions are kept as written and therefore have to be lower-case in the table itself.
bool containsText(const std::vector<std::string>& list, std::string_view text) {
    for (const auto& item : list)
        if (item == text) return true;
    return false;
}

// Builds the table that languages() keeps. Its order is part of the behaviour, since each search
// over it returns the first language that fits. The names are keys too: language() asks named()
// for "Python", "JavaScript", "Ruby", "Shell", "Lua", "PHP", "XML" and "HTML", and markup() asks
// for "JavaScript" and "CSS". Renaming one of these entries without its callers makes that lookup
// fall back to Plain Text with no error.
std::vector<Language> makeLanguages() {
    using Style = Language::Style;
    // Some entries lean on the order of tests in code(). Lua's block marker "--[[" begins with its
    // line marker "--" and works because block comments are tried first; Python's triple quotes
    // work because the multi-line delimiters are tried before the one-unit quotes. In CSS,
    // "font-face" can match as a keyword because dashedWords joins it into one word before it is
    // hashed. The two markup languages and Markdown have empty word lists, as their tokenizers
    // take no Language.
    return {
    Language("Swift", Style::code, "swift",
             "",
             {"//"}, std::pair<std::string, std::string>{"/*", "*/"}, "\"", {"\"\"\""},
             "actor any as associatedtype async await break case catch class continue default defer deinit do else enum extension fallthrough fileprivate final for func guard if import in indirect infix init inout internal is lazy let mutating nonisolated nonmutating open operator override postfix prefix private protocol public repeat required rethrows return self Self some static struct subscript super switch throw throws try typealias unowned var weak where while willSet didSet get set",
             "true false nil",
             "",
             /*foldsCase*/ false, /*capitalTypes*/ true, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ false),
    Language("JavaScript", Style::code, "js mjs cjs jsx",
             "",
             {"//"}, std::pair<std::string, std::string>{"/*", "*/"}, "\"'", {"`"},
             "break case catch class const continue debugger default delete do else export extends finally for from function if import in instanceof let new of return static super switch this throw try typeof var void while with yield async await get set as",
             "true false null undefined NaN Infinity",
             "",
             /*foldsCase*/ false, /*capitalTypes*/ true, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ false),
    Language("TypeScript", Style::code, "ts tsx mts cts",
             "",
             {"//"}, std::pair<std::string, std::string>{"/*", "*/"}, "\"'", {"`"},
             "break case catch class const continue debugger default delete do else export extends finally for from function if import in instanceof let new of return static super switch this throw try typeof var void while with yield async await get set as interface type enum implements namespace declare abstract readonly private protected public keyof infer is satisfies override",
             "true false null undefined NaN Infinity",
             "string number boolean any unknown never object symbol bigint",
             /*foldsCase*/ false, /*capitalTypes*/ true, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ false),
    Language("JSON", Style::code, "json jsonc json5 geojson webmanifest",
             ".prettierrc .eslintrc .babelrc",
             {"//"}, std::pair<std::string, std::string>{"/*", "*/"}, "\"", {},
             "",
             "true false null",
             "",
             /*foldsCase*/ false, /*capitalTypes*/ false, /*keyMark*/ std::nullopt, /*stringKeys*/ true, /*dashedWords*/ false),
    Language("Python", Style::code, "py pyw pyi",
             "",
             {"#"}, std::nullopt, "\"'", {"\"\"\"", "'''"},
             "and as assert async await break class continue def del elif else except finally for from global if import in is lambda nonlocal not or pass raise return try while with yield match case self",
             "True False None",
             "",
             /*foldsCase*/ false, /*capitalTypes*/ true, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ false),
    Language("Ruby", Style::code, "rb rake gemspec",
             "Gemfile Rakefile Podfile Fastfile Brewfile",
             {"#"}, std::nullopt, "\"'", {},
             "alias and begin break case class def defined? do else elsif end ensure for if in module next not or redo rescue retry return self super then undef unless until when while yield require require_relative attr_accessor attr_reader attr_writer",
             "true false nil",
             "",
             /*foldsCase*/ false, /*capitalTypes*/ true, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ false),
    Language("Go", Style::code, "go",
             "",
             {"//"}, std::pair<std::string, std::string>{"/*", "*/"}, "\"'", {"`"},
             "break case chan const continue default defer else fallthrough for func go goto if import interface map package range return select struct switch type var",
             "true false nil iota",
             "bool byte rune string error int int8 int16 int32 int64 uint uint8 uint16 uint32 uint64 uintptr float32 float64 complex64 complex128 any",
             /*foldsCase*/ false, /*capitalTypes*/ false, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ false),
    Language("Rust", Style::code, "rs",
             "",
             {"//"}, std::pair<std::string, std::string>{"/*", "*/"}, "\"", {},
             "as async await break const continue crate dyn else enum extern fn for if impl in let loop match mod move mut pub ref return self Self static struct super trait type unsafe use where while",
             "true false",
             "bool char str u8 u16 u32 u64 u128 usize i8 i16 i32 i64 i128 isize f32 f64",
             /*foldsCase*/ false, /*capitalTypes*/ true, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ false),
    Language("C", Style::code, "c h",
             "",
             {"//"}, std::pair<std::string, std::string>{"/*", "*/"}, "\"'", {},
             "auto break case const continue default do else enum extern for goto if inline register restrict return sizeof static struct switch typedef union volatile while",
             "NULL true false",
             "void char short int long float double signed unsigned bool size_t ssize_t int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t",
             /*foldsCase*/ false, /*capitalTypes*/ false, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ false),
    Language("C++", Style::code, "cpp cc cxx hpp hh hxx mm m",
             "",
             {"//"}, std::pair<std::string, std::string>{"/*", "*/"}, "\"'", {},
             "auto break case const continue default do else enum extern for goto if inline register restrict return sizeof static struct switch typedef union volatile while class namespace template typename public private protected virtual override final new delete this throw try catch using operator friend explicit constexpr noexcept mutable static_cast dynamic_cast const_cast reinterpret_cast self super id instancetype",
             "NULL nullptr true false nil YES NO",
             "void char short int long float double signed unsigned bool size_t ssize_t int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t string vector map set",
             /*foldsCase*/ false, /*capitalTypes*/ false, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ false),
    Language("Java", Style::code, "java",
             "",
             {"//"}, std::pair<std::string, std::string>{"/*", "*/"}, "\"'", {"\"\"\""},
             "abstract assert break case catch class const continue default do else enum extends final finally for goto if implements import instanceof interface native new package private protected public record return static strictfp super switch synchronized this throw throws transient try var volatile while",
             "true false null",
             "boolean byte char short int long float double void",
             /*foldsCase*/ false, /*capitalTypes*/ true, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ false),
    Language("Kotlin", Style::code, "kt kts",
             "",
             {"//"}, std::pair<std::string, std::string>{"/*", "*/"}, "\"'", {"\"\"\""},
             "abstract as break by catch class companion const constructor continue data do else enum final finally for fun if import in init interface internal is lateinit object open operator override package private protected public return sealed super suspend this throw try typealias val var when where while",
             "true false null",
             "",
             /*foldsCase*/ false, /*capitalTypes*/ true, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ false),
    Language("C#", Style::code, "cs",
             "",
             {"//"}, std::pair<std::string, std::string>{"/*", "*/"}, "\"'", {},
             "abstract as async await base break case catch class const continue default delegate do else enum event explicit extern finally fixed for foreach get if implicit in interface internal is lock namespace new operator out override params private protected public readonly record ref return sealed set sizeof static struct switch this throw try typeof using var virtual volatile while yield",
             "true false null",
             "bool byte char decimal double float int long object sbyte short string uint ulong ushort void",
             /*foldsCase*/ false, /*capitalTypes*/ true, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ false),
    Language("PHP", Style::code, "php",
             "",
             {"//", "#"}, std::pair<std::string, std::string>{"/*", "*/"}, "\"'", {},
             "abstract and array as break case catch class clone const continue declare default do echo else elseif extends final finally fn for foreach function global if implements include include_once instanceof interface match namespace new or print private protected public require require_once return static switch throw trait try use var while yield",
             "true false null",
             "",
             /*foldsCase*/ false, /*capitalTypes*/ false, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ false),
    Language("Dart", Style::code, "dart",
             "",
             {"//"}, std::pair<std::string, std::string>{"/*", "*/"}, "\"'", {"'''", "\"\"\""},
             "abstract as assert async await break case catch class const continue default do else enum extends extension final finally for get if implements import in is late library mixin new on part required rethrow return set static super switch this throw try typedef var while with yield",
             "true false null",
             "void int double num bool dynamic",
             /*foldsCase*/ false, /*capitalTypes*/ true, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ false),
    Language("Lua", Style::code, "lua",
             "",
             {"--"}, std::pair<std::string, std::string>{"--[[", "]]"}, "\"'", {},
             "and break do else elseif end for function goto if in local not or repeat return then until while",
             "true false nil",
             "",
             /*foldsCase*/ false, /*capitalTypes*/ false, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ false),
    Language("Shell", Style::code, "sh bash zsh fish command env",
             ".zshrc .bashrc .bash_profile .zprofile .profile .zshenv .env Dockerfile Makefile makefile .gitignore .dockerignore .npmrc .gitconfig .editorconfig",
             {"#"}, std::nullopt, "\"'", {},
             "if then else elif fi for while until do done case esac in function select return exit export local readonly declare unset source alias echo cd set shift FROM RUN CMD COPY ADD ENV ARG WORKDIR EXPOSE ENTRYPOINT VOLUME USER LABEL",
             "true false",
             "",
             /*foldsCase*/ false, /*capitalTypes*/ false, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ false),
    Language("YAML", Style::code, "yml yaml",
             "",
             {"#"}, std::nullopt, "\"'", {},
             "",
             "true false null yes no on off",
             "",
             /*foldsCase*/ false, /*capitalTypes*/ false, /*keyMark*/ ":", /*stringKeys*/ false, /*dashedWords*/ true),
    Language("TOML", Style::code, "toml ini cfg conf properties",
             "Pipfile",
             {"#", ";"}, std::nullopt, "\"'", {"\"\"\"", "'''"},
             "",
             "true false",
             "",
             /*foldsCase*/ false, /*capitalTypes*/ false, /*keyMark*/ "=", /*stringKeys*/ false, /*dashedWords*/ true),
    Language("SQL", Style::code, "sql",
             "",
             {"--"}, std::pair<std::string, std::string>{"/*", "*/"}, "'", {},
             "select from where and or not insert into values update set delete create table alter drop index view as join left right inner outer full cross on group by order having limit offset union all distinct primary key foreign references default constraint unique check if exists begin commit rollback transaction case when then else end in is like between with returning trigger function procedure",
             "true false null",
             "int integer bigint smallint text varchar char boolean bool date timestamp timestamptz time numeric decimal real float double json jsonb uuid blob serial",
             /*foldsCase*/ true, /*capitalTypes*/ false, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ false),
    Language("CSS", Style::code, "css scss sass less",
             "",
             {"//"}, std::pair<std::string, std::string>{"/*", "*/"}, "\"'", {},
             "important media import supports keyframes font-face layer container from to and not only",
             "inherit initial unset none auto",
             "",
             /*foldsCase*/ false, /*capitalTypes*/ false, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ true),
    Language("HTML", Style::markup, "html htm xhtml vue svelte",
             "",
             {}, std::nullopt, "\"'", {},
             "",
             "",
             "",
             /*foldsCase*/ false, /*capitalTypes*/ false, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ false),
    Language("XML", Style::markup, "xml svg plist xib storyboard entitlements xsd xsl rss atom strings",
             "",
             {}, std::nullopt, "\"'", {},
             "",
             "",
             "",
             /*foldsCase*/ false, /*capitalTypes*/ false, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ false),
    Language("Markdown", Style::markdown, "md markdown mdx",
             "README CHANGELOG LICENSE",
             {}, std::nullopt, "\"'", {},
             "",
             "",
             "",
             /*foldsCase*/ false, /*capitalTypes*/ false, /*keyMark*/ std::nullopt, /*stringKeys*/ false, /*dashedWords*/ false)
    };
}

}  // namespace

// Compares with heading because it has the highest code and the codes run from 0 without gaps, so
// each value up to it names a kind. Code 8 gives heading, 9 gives nothing. A kind added after
// heading has to take its place in this test, or its code would be refused.
std::optional<Token::Kind> Token::kindWithCode(std::uint8_t code) {
    if (code > static_cast<std::uint8_t>(Kind::heading)) return std::nullopt;
    return static_cast<Kind>(code);
}

// Takes 64-bit values so that the range can be tested before anything is narrowed. Negative values
// within range are accepted. Start and length are tested one by one, not their sum: a start of
// 2147483647 with a length of 1 is accepted, and end() adds the two in 64 bits, so it gives
// 2147483648 without overflow.
Token::Token(std::int64_t start, std::int64_t length, Kind kind) : kind(kind) {
    constexpr std::int64_t low = INT32_MIN;
    constexpr std::int64_t high = INT32_MAX;
    if (start < low || start > high || length < low || length > high)
        throw std::out_of_range("token offsets must fit a signed 32-bit integer");
    // The parameters hide the members of the same name, so `this->` is needed to reach the fields.
    this->start = static_cast<std::int32_t>(start);
    this->length = static_cast<std::int32_t>(length);
}

// The initialiser list takes over the values that are stored as they come; file names, key mark
// and words need converting and are filled in by the body. Inside the body, foldsCase and keyMark
// without `this->` mean the parameters.
Language::Language(std::string name, Style style, std::string_view ext, std::string_view files,
                   std::vector<std::string> line, std::optional<std::pair<std::string, std::string>> block,
                   std::string quotes, std::vector<std::string> multiline, std::string_view keywords,
                   std::string_view literals, std::string_view types, bool foldsCase, bool capitalTypes,
                   std::optional<std::string_view> keyMark, bool stringKeys, bool dashedWords)
    : name(std::move(name)),
      style(style),
      extensions(splitAtSpaces(ext)),
      lineComments(std::move(line)),
      block(std::move(block)),
      quotes(std::move(quotes)),
      multiline(std::move(multiline)),
      foldsCase(foldsCase),
      capitalTypes(capitalTypes),
      stringKeys(stringKeys),
      dashedWords(dashedWords) {
    // language() lower-cases the name of the file before comparing, so "Gemfile" has to be stored
    // as "gemfile". "Makefile" and "makefile" in the Shell entry end up as the same text twice,
    // which changes nothing because the search stops at the first hit.
    for (auto& file : splitAtSpaces(files)) filenames.push_back(Platform::Text::lowercased(file));
    // code() compares the mark with a single UTF-16 unit, so only the first unit of the text is
    // kept: ":" becomes u':'. An empty text leaves the field absent, which means the language has
    // no keys of this sort.
    if (keyMark) {
        std::u16string units = Platform::Text::toUtf16(*keyMark);
        if (!units.empty()) this->keyMark = units.front();
    }
    // The lists are stored in this order and a later one overwrites an earlier one. A word written
    // in two of them would end up as a type before a literal, and as a literal before a keyword.
    const std::pair<std::string_view, Token::Kind> lists[] = {
        {keywords, Token::Kind::keyword}, {literals, Token::Kind::literal}, {types, Token::Kind::type}};
    for (const auto& [list, kind] : lists) {
        for (const auto& word : splitAtSpaces(list)) {
            // Words are hashed as UTF-16 units and with the language's own foldsCase because
            // code() hashes the units of the buffer in the same way. If the two differed in
            // encoding or folding, the lookup would miss. The map keeps the hash and the kind, not
            // the text of the word.
            std::u16string units = Platform::Text::toUtf16(word);
            words[Syntax::wordHash(units.data(), units.size(), foldsCase)] = kind;
        }
    }
}

namespace Syntax {

// Mixes in one whole 16-bit unit per step, where the usual form of FNV-1a takes a byte. For ASCII
// words the result is the same as over their bytes; for other words it is not, so a hash made from
// UTF-8 bytes cannot be used with these maps. No units at all give the starting value.
std::uint64_t wordHash(const char16_t* units, std::size_t count, bool foldsCase) {
    std::uint64_t hash = fnvOffsetBasis;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t unit = units[i];
        // Setting bit 0x20 turns a capital into its small letter: "S" is 0x53 and becomes 0x73,
        // "s", so SELECT and select hash alike in SQL. The range test is needed because the same
        // bit would change other units as well, such as "[" (0x5B) into "{" (0x7B).
        if (foldsCase && unit >= 0x41 && unit <= 0x5A) unit |= 0x20;
        // The unit goes in before the multiplication, which is what makes this the 1a variant. The
        // multiplication wraps modulo 2^64, which is well defined for unsigned integers.
        hash ^= unit;
        hash *= fnvPrime;
    }
    return hash;
}

// Built on the first call and kept until the program ends, so the reference may be held on to. The
// other fields keep their defaults, quotes included; it is the plain style, tested in tokens(),
// that keeps this language from giving tokens.
const Language& plain() {
    static const Language language = [] {
        Language plainText;
        plainText.name = "Plain Text";
        plainText.style = Language::Style::plain;
        return plainText;
    }();
    return language;
}

// The table is built once, on the first call, and C++ makes that initialisation happen once even
// when several threads arrive together. It is const and never resized afterwards, so references
// into it, as handed out by named() and language(), stay valid while the program runs.
const std::vector<Language>& languages() {
    static const std::vector<Language> table = makeLanguages();
    return table;
}

// Compares case-sensitively, so "json" does not find "JSON". The result is a reference in every
// case; a caller that must tell an unknown name from a known one can look at its style or name.
const Language& named(std::string_view name) {
    for (const auto& language : languages())
        if (language.name == name) return language;
    return plain();
}

// Goes from the most specific sign to the least: whole file name, extension, then the first line.
// The content is looked at only when the name decides nothing, so a file called "a.py" is Python
// whatever it starts with. The name is compared whole, so it should come without directories:
// "src/Makefile" does not equal "makefile".
const Language& language(std::string_view fileName, std::string_view firstLine) {
    const std::string lowerName = Platform::Text::lowercased(fileName);
    // Whole names are searched through all languages before any extension is tried, so an exact
    // name in a late entry wins over an extension in an early one.
    for (const auto& language : languages())
        if (containsText(language.filenames, lowerName)) return language;

    // The view is used while lowerName is still alive. Because it comes from the lower-cased name,
    // "PHOTO.SVG" is looked up as "svg", the form the table uses.
    const std::string_view extension = Platform::FilePath::extension(lowerName);
    if (!extension.empty()) {
        for (const auto& language : languages())
            if (containsText(language.extensions, extension)) return language;
    }

    // A script line naming none of the interpreters below ends as Plain Text, since a line
    // starting with "#!" cannot pass the two later tests.
    if (startsWith(firstLine, "#!")) {
        // The texts are searched for anywhere in the line and the first hit in this order decides.
        // "#!/usr/bin/env python3" contains "python", so the version at the end does not matter,
        // and the single entry "sh" covers bash and zsh as well.
        static constexpr std::pair<std::string_view, std::string_view> interpreters[] = {
            {"python", "Python"}, {"node", "JavaScript"}, {"ruby", "Ruby"},
            {"sh", "Shell"},      {"lua", "Lua"},         {"php", "PHP"}};
        for (const auto& [text, languageName] : interpreters)
            if (firstLine.find(text) != std::string_view::npos) return named(languageName);
    }
    // Compared as written, with no lower-casing, unlike the doctype below.
    if (startsWith(firstLine, "<?xml")) return named("XML");

    // Lower-casing maps each scalar on its own, and every scalar gives at least one byte,
    // so the first 14 bytes of the lower-cased line come from its first 14 scalars (at
    // most 56 bytes): a prefix of the line is enough even for a very long one.
    const std::string lowerStart = Platform::Text::lowercased(firstLine.substr(0, 64));
    // A prefix test, so longer forms such as "<!DOCTYPE html PUBLIC" match as well.
    if (startsWith(lowerStart, "<!doctype html")) return named("HTML");
    return plain();
}

}  // namespace Syntax
}  // namespace OrvoCore
