#pragma once
// Text with the semantics the launcher's users expect: texts compare by canonical
// equivalence, "characters" are user-perceived characters (grapheme clusters), and
// case mapping never depends on the process locale. All texts are UTF-8.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Text {

// --- UTF-8 -------------------------------------------------------------------------
bool isValidUtf8(std::string_view bytes);
// Decodes bytes from outside: every ill-formed sequence becomes U+FFFD.
std::string decodeUtf8(std::string_view bytes);
// Unicode scalars of a text (ill-formed sequences read as U+FFFD).
std::u32string scalars(std::string_view text);
// The first scalar of a text, which classifies a character the way the platform's
// Character does; U+FFFD for an ill-formed start, 0 for an empty text.
char32_t firstScalar(std::string_view text);
std::string fromScalars(std::u32string_view scalars);
void appendScalar(std::string& out, char32_t scalar);

// --- Normalization and equality -----------------------------------------------------
std::string nfc(std::string_view text);
std::string nfd(std::string_view text);
// True when the two texts are canonically equivalent ("é" precomposed == "e"+U+0301).
bool equal(std::string_view a, std::string_view b);
bool hasPrefix(std::string_view text, std::string_view prefix);  // by canonical equivalence
bool hasSuffix(std::string_view text, std::string_view suffix);  // by canonical equivalence
bool contains(std::string_view text, std::string_view part);     // by canonical equivalence

// --- User-perceived characters -------------------------------------------------------
std::size_t characterCount(std::string_view text);
std::vector<std::string> characters(std::string_view text);
// The first n characters (the whole text when it has fewer).
std::string prefix(std::string_view text, std::size_t n);
// The text without its first n characters.
std::string dropFirst(std::string_view text, std::size_t n);

// --- Case ---------------------------------------------------------------------------
// Each scalar mapped by its full lower-case mapping, without context or locale.
std::string lowercased(std::string_view text);
// Each scalar mapped by its full upper-case mapping ("ß" gives "SS").
std::string uppercased(std::string_view text);
// ASCII-only lower-casing, for protocol words (schemes, hosts, header names).
std::string asciiLowercased(std::string_view text);
// Locale-independent case-insensitive order: compares the lower-cased NFC forms by
// scalar value; ties broken by the texts themselves so the order is total.
int compareCaseInsensitive(std::string_view a, std::string_view b);

// --- Character sets -----------------------------------------------------------------
// "whitespaces": general category Zs plus U+0009.
bool isWhitespace(char32_t c);
// "whitespacesAndNewlines": all of category Z, U+000A..U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t c);
bool isNewline(char32_t c);          // U+000A..U+000D, U+0085, U+2028, U+2029
bool isLetter(char32_t c);           // general category L*
bool isNumber(char32_t c);           // general category N*
bool isDecimalDigit(char32_t c);     // general category Nd
bool isAlphanumeric(char32_t c);     // L*, M*, N* (the platform's alphanumerics set)
bool isPunctuation(char32_t c);      // P*
bool isSymbol(char32_t c);           // S*
bool hasWhiteSpaceProperty(char32_t c);  // Unicode White_Space

// Trimming works scalar by scalar at both ends.
std::string trimmingWhitespace(std::string_view text);
std::string trimmingWhitespaceAndNewlines(std::string_view text);

// --- UTF-16 (for regular expressions and offsets) --------------------------------------
std::u16string toUtf16(std::string_view text);
std::string fromUtf16(std::u16string_view text);

}  // namespace Platform::Text
