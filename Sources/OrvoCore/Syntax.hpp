#pragma once
// The syntax highlighter: a fixed table of languages, the choice of a language for a
// file, and tokenizers that turn a text into coloured spans. Every offset and length is
// counted in UTF-16 code units from the start of the text; the host picks the colours.
#include "OrvoCore/Export.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

// One highlighted span of a text.
struct Token {
    enum class Kind : std::uint8_t {
        comment = 0,  // comments; Markdown quote lines
        string = 1,   // string literals; markup attribute values; Markdown code
        number = 2,
        keyword = 3,  // keywords; Markdown list markers
        literal = 4,  // true, null and the like
        type = 5,     // type words and capitalised words
        key = 6,      // keys of key-value lines and JSON objects; attribute names; link targets
        tag = 7,      // markup tags
        heading = 8,  // Markdown headings
    };

    // The kind with this code, or absent for a code above 8.
    static std::optional<Kind> kindWithCode(std::uint8_t code);
    static std::uint8_t code(Kind kind) { return static_cast<std::uint8_t>(kind); }

    std::int32_t start = 0;
    std::int32_t length = 0;
    Kind kind = Kind::comment;

    Token() = default;
    // Throws std::out_of_range when start or length does not fit a signed 32-bit integer.
    Token(std::int64_t start, std::int64_t length, Kind kind);

    std::int64_t end() const { return static_cast<std::int64_t>(start) + static_cast<std::int64_t>(length); }

    friend bool operator==(const Token&, const Token&) = default;
};

// The rules of one language. Only `name` and `style` concern the host; the other fields
// drive the tokenizers.
struct Language {
    // Which tokenizer reads the language: none, the code tokenizer, markup or Markdown.
    enum class Style { plain, code, markup, markdown };

    std::string name;
    Style style = Style::code;
    std::vector<std::string> extensions;      // without the dot, as written
    std::vector<std::string> filenames;       // whole file names, lower-cased
    std::vector<std::string> lineComments;    // each starts a comment to the end of the line
    std::optional<std::pair<std::string, std::string>> block;  // block comment markers
    std::string quotes = "\"'";               // each UTF-16 unit opens and closes a one-line string
    std::vector<std::string> multiline;       // delimiters of strings that may span lines
    std::unordered_map<std::uint64_t, Token::Kind> words;  // word hash -> kind
    bool foldsCase = false;                   // words match regardless of the case of A-Z
    bool capitalTypes = false;                // unknown words starting with A-Z are types
    std::optional<char16_t> keyMark;          // a line's first word followed by this is a key
    bool stringKeys = false;                  // a string followed by ":" is a key
    bool dashedWords = false;                 // "-" or "." between word characters joins the word

    Language() = default;
    // Builds a language from the form its table is written in: space-separated
    // extensions, file names and word lists; `keyMark` is a single character as text.
    Language(std::string name, Style style, std::string_view ext, std::string_view files,
             std::vector<std::string> line, std::optional<std::pair<std::string, std::string>> block,
             std::string quotes, std::vector<std::string> multiline, std::string_view keywords,
             std::string_view literals, std::string_view types, bool foldsCase, bool capitalTypes,
             std::optional<std::string_view> keyMark, bool stringKeys, bool dashedWords);
};

namespace Syntax {

// Half-open range of indices into a token list.
struct IndexRange {
    std::size_t lower = 0;
    std::size_t upper = 0;
    friend bool operator==(const IndexRange&, const IndexRange&) = default;
};

// "Plain Text": no tokens at all.
const Language& plain();
// The 24 languages of the highlighter, in their fixed order.
const std::vector<Language>& languages();
// The language for a file, from its name and first line; Plain Text when nothing fits.
const Language& language(std::string_view fileName, std::string_view firstLine);
// The first language with exactly this name; Plain Text when none has it.
const Language& named(std::string_view name);

// Tokens of a whole text (UTF-8; ill-formed sequences count as U+FFFD). Ordered by start,
// without overlaps. Texts of 2^31 bytes or more get no tokens.
std::vector<Token> tokens(std::string_view text, const Language& language);
// Tokens of a UTF-16 buffer, read in place. Buffers of 2^31 units or more get no tokens.
std::vector<Token> tokens(const char16_t* units, std::size_t count, const Language& language);
inline std::vector<Token> tokens(std::u16string_view units, const Language& language) {
    return tokens(units.data(), units.size(), language);
}

// Indices of the tokens that touch lower..upper: a token ending at lower or starting at
// upper is left out; an empty range gives only a token that strictly contains its offset.
// The tokens must be ordered and free of overlaps.
IndexRange slice(std::span<const Token> tokens, std::int64_t lower, std::int64_t upper);

// --- Used inside the library ----------------------------------------------------------

// 64-bit FNV-1a over UTF-16 units; with `foldsCase`, A-Z count as a-z.
std::uint64_t wordHash(const char16_t* units, std::size_t count, bool foldsCase);

// Appends the tokens of [from, to) of the buffer, read by a language of style code.
void code(const char16_t* buffer, std::size_t from, std::size_t to, const Language& language,
          std::vector<Token>& tokens);
// Appends the tokens of a whole buffer of HTML or XML.
void markup(const char16_t* buffer, std::size_t count, std::vector<Token>& tokens);
// Appends the tokens of a whole buffer of Markdown.
void markdown(const char16_t* buffer, std::size_t count, std::vector<Token>& tokens);

// "<!--" and "-->" as UTF-16 units.
const std::u16string& commentOpen();
const std::u16string& commentClose();

}  // namespace Syntax
}  // namespace OrvoCore

ORVO_EXPORT_END
