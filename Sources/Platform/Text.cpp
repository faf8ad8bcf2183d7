/*
 * Decodes, compares, cuts, case-maps and trims UTF-8 text on top of ICU. Scalar-wise functions
 * read through nextScalar, which turns ill-formed input into U+FFFD, and write through
 * appendScalar. Prefix, suffix and substring tests bring both sides to NFC and then use boundaries
 * to make sure a match does not cut a user-perceived character; the functions that count or cut
 * characters use the same offsets. ASCII text takes shortcuts in several places, since
 * normalization leaves it unchanged. The state kept between calls is one break iterator per
 * thread, which boundaries points at a new text when it needs it.
 */
#include "Platform/Text.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace Platform::Text {
namespace {

constexpr char32_t replacement = 0xFFFD;

// Decodes one scalar at i (advancing i); ill-formed input reads as U+FFFD, using
// ICU's maximal-subpart rule so each bad sequence gives one replacement.
char32_t nextScalar(std::string_view s, int32_t& i) {
    // The caller must pass i below s.size(), because the macro reads a byte before it looks at the
    // length. An ill-formed sequence comes back as a negative c, with i already past the bad
    // bytes, so the loops of the callers keep moving forward.
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
    return c < 0 ? replacement : static_cast<char32_t>(c);
}

const icu::Normalizer2& nfcInstance() {
    // ICU owns this instance and keeps it, so the reference stays valid and must not be deleted.
    UErrorCode status = U_ZERO_ERROR;
    return *icu::Normalizer2::getNFCInstance(status);
}

const icu::Normalizer2& nfdInstance() {
    UErrorCode status = U_ZERO_ERROR;
    return *icu::Normalizer2::getNFDInstance(status);
}

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string normalize(const icu::Normalizer2& form, std::string_view text) {
    // ASCII is the same in NFC and NFD, so the trip through UTF-16 and back can be skipped.
    if (isAscii(text)) return std::string(text);
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = form.normalize(source, status);
    // When ICU fails, the text comes back unnormalized but still as valid UTF-8, so callers need
    // no error path.
    if (U_FAILURE(status)) return decodeUtf8(text);
    std::string out;
    result.toUTF8String(out);
    return out;
}

// One character iterator per thread: creating one is costly, and instances are not
// safe to share between threads.
icu::BreakIterator* characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }();
    // Null when ICU could not create the iterator; boundaries tests for it.
    return iterator.get();
}

// Byte offsets of the character boundaries of a text, including 0 and size.
// Stops once `limit` characters are found.
std::vector<std::size_t> boundaries(std::string_view text, std::size_t limit = static_cast<std::size_t>(-1)) {
    // Because offset 0 is in the list from the start, size() - 1 is the number of characters found
    // and back() is where the last one ends. characterCount, prefix and dropFirst depend on this;
    // an empty text gives {0}, a count of 0.
    std::vector<std::size_t> result{0};
    if (text.empty()) return result;
    // Fast path: printable ASCII without CR has one character per byte.
    bool simple = std::all_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        // CR is left out because CR LF is one character of two bytes: "a\r\nb" has the boundaries
        // 0, 1, 3 and 4.
        return u < 0x80 && u != '\r';
    });
    if (simple) {
        std::size_t n = std::min(text.size(), limit);
        result.reserve(n + 1);
        for (std::size_t i = 1; i <= n; ++i) result.push_back(i);
        return result;
    }
    // A bad byte grows to the three bytes of U+FFFD, which shifts later offsets. For this reason
    // characters, prefix and dropFirst decode first and cut their decoded copy, not the text they
    // were given.
    std::string valid = isValidUtf8(text) ? std::string(text) : decodeUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, valid.data(), static_cast<int64_t>(valid.size()), &status);
    icu::BreakIterator* it = characterIterator();
    if (U_FAILURE(status) || it == nullptr) {
        utext_close(ut);
        for (std::size_t i = 1; i <= valid.size(); ++i) result.push_back(i);
        return result;
    }
    // The iterator reads the bytes of `valid` in place through ut, so `valid` has to stay alive
    // and unchanged until the loop is done.
    it->setText(ut, status);
    std::size_t count = 0;
    // The first next() gives the boundary after 0, which is already in the list. The count test
    // lets prefix stop early in a long text.
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE && count < limit; b = it->next(), ++count) {
        result.push_back(static_cast<std::size_t>(b));
    }
    utext_close(ut);
    // Offsets refer to the decoded text; callers with ill-formed input get the decoded form.
    return result;
}

}  // namespace

// --- UTF-8 ---------------------------------------------------------------------------

bool isValidUtf8(std::string_view bytes) {
    int32_t i = 0;
    const auto n = static_cast<int32_t>(bytes.size());
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    while (i < n) {
        if (p[i] < 0x80) { ++i; continue; }
        UChar32 c;
        U8_NEXT(p, i, n, c);
        // Overlong forms, encoded surrogates, values above U+10FFFF and sequences cut off at the
        // end all arrive here as a negative c.
        if (c < 0) return false;
    }
    return true;
}

std::string decodeUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    // A starting size, not a bound: one replaced byte can become three.
    out.reserve(bytes.size() + 8);
    int32_t i = 0;
    while (i < static_cast<int32_t>(bytes.size())) appendScalar(out, nextScalar(bytes, i));
    return out;
}

char32_t firstScalar(std::string_view text) {
    // Also keeps nextScalar from reading a byte of an empty view.
    if (text.empty()) return 0;
    int32_t i = 0;
    return nextScalar(text, i);
}

std::u32string scalars(std::string_view text) {
    std::u32string out;
    // A scalar takes at least one byte, so this capacity is enough for any text.
    out.reserve(text.size());
    int32_t i = 0;
    while (i < static_cast<int32_t>(text.size())) out.push_back(nextScalar(text, i));
    return out;
}

void appendScalar(std::string& out, char32_t c) {
    // These values have no UTF-8 form; replacing them keeps `out` valid whatever the caller
    // passes.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC takes this branch: 0x20AC >> 12 is 2, giving E2; the middle six bits are 0x02,
        // giving 82; the low six are 0x2C, giving AC.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string fromScalars(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) appendScalar(out, c);
    return out;
}

// --- Normalization ---------------------------------------------------------------------

std::string nfc(std::string_view text) { return normalize(nfcInstance(), text); }
std::string nfd(std::string_view text) { return normalize(nfdInstance(), text); }

bool equal(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // ASCII is its own NFC form, so two ASCII texts with different bytes cannot be equivalent.
    if (isAscii(a) && isAscii(b)) return false;
    return nfc(a) == nfc(b);
}

bool hasPrefix(std::string_view text, std::string_view prefixText) {
    if (prefixText.empty()) return true;
    if (isAscii(text) && isAscii(prefixText)) return text.substr(0, prefixText.size()) == prefixText;
    // Compare whole characters: the prefix must end on a character boundary of the text.
    std::string t = nfc(text);
    std::string p = nfc(prefixText);
    if (t.compare(0, p.size(), p) != 0) return false;
    if (t.size() == p.size()) return true;
    // A man emoji (4 bytes) is no prefix of man + U+200D + woman (11 bytes): the bytes match, but
    // the boundaries are 0 and 11, and 4 is not among them.
    auto b = boundaries(t);
    return std::binary_search(b.begin(), b.end(), p.size());
}

bool hasSuffix(std::string_view text, std::string_view suffixText) {
    if (suffixText.empty()) return true;
    std::string t = nfc(text);
    std::string s = nfc(suffixText);
    if (s.size() > t.size() || t.compare(t.size() - s.size(), s.size(), s) != 0) return false;
    // The start of the suffix must be a boundary: "\n" is no suffix of "a\r\n", whose boundaries
    // are 0, 1 and 3, because it would start at 2.
    auto b = boundaries(t);
    return std::binary_search(b.begin(), b.end(), t.size() - s.size());
}

bool contains(std::string_view text, std::string_view part) {
    if (part.empty()) return true;
    std::string t = nfc(text);
    std::string p = nfc(part);
    auto b = boundaries(t);
    // After a rejected hit the search moves on by one byte, not by the length of p, so an
    // overlapping hit is still found.
    for (std::size_t pos = t.find(p); pos != std::string::npos; pos = t.find(p, pos + 1)) {
        if (std::binary_search(b.begin(), b.end(), pos) && std::binary_search(b.begin(), b.end(), pos + p.size())) return true;
    }
    return false;
}

// --- Characters --------------------------------------------------------------------------

std::size_t characterCount(std::string_view text) { return boundaries(text).size() - 1; }

std::vector<std::string> characters(std::string_view text) {
    std::string valid = isValidUtf8(text) ? std::string(text) : decodeUtf8(text);
    auto b = boundaries(valid);
    std::vector<std::string> out;
    out.reserve(b.size() - 1);
    // Neighbouring offsets enclose one character: "e" + U+0301 + "x" has the offsets 0, 3, 4 and
    // gives pieces of 3 bytes and 1 byte.
    for (std::size_t i = 0; i + 1 < b.size(); ++i) out.emplace_back(valid.substr(b[i], b[i + 1] - b[i]));
    return out;
}

std::string prefix(std::string_view text, std::size_t n) {
    std::string valid = isValidUtf8(text) ? std::string(text) : decodeUtf8(text);
    // With fewer than n characters the last offset is the end of the text; with n = 0 it is 0 and
    // the result is empty.
    auto b = boundaries(valid, n);
    return valid.substr(0, b.back());
}

std::string dropFirst(std::string_view text, std::size_t n) {
    std::string valid = isValidUtf8(text) ? std::string(text) : decodeUtf8(text);
    auto b = boundaries(valid, n);
    return valid.substr(b.back());
}

// --- Case ---------------------------------------------------------------------------------

namespace {
// Map needs two call forms: a byte in and a byte out for ASCII, and a scalar plus the output text
// for the rest, since one scalar may map to several.
template <typename Map>
std::string mapScalars(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    int32_t i = 0;
    const auto n = static_cast<int32_t>(text.size());
    while (i < n) {
        auto u = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
        if (u < 0x80) {
            out.push_back(static_cast<char>(map(u)));
            ++i;
            continue;
        }
        map(nextScalar(text, i), out);
    }
    return out;
}

// Full case mapping of one scalar through ICU's string API with the root locale; a
// single scalar has no context, so the final-sigma rule never applies.
void fullMapping(char32_t c, std::string& out, bool upper) {
    // Lower-casing U+0130 gives two scalars, "i" and U+0307, so the result is handled as a string
    // and appended.
    icu::UnicodeString s(static_cast<UChar32>(c));
    if (upper) s.toUpper(icu::Locale::getRoot());
    else s.toLower(icu::Locale::getRoot());
    s.toUTF8String(out);
}
}  // namespace

std::string lowercased(std::string_view text) {
    struct Lower {
        unsigned char operator()(unsigned char c) const { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }
        void operator()(char32_t c, std::string& out) const { fullMapping(c, out, false); }
    };
    return mapScalars(text, Lower{});
}

std::string uppercased(std::string_view text) {
    struct Upper {
        unsigned char operator()(unsigned char c) const { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }
        void operator()(char32_t c, std::string& out) const { fullMapping(c, out, true); }
    };
    return mapScalars(text, Upper{});
}

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

int compareCaseInsensitive(std::string_view a, std::string_view b) {
    // Normalization comes last because case mapping can leave text that is no longer in NFC.
    std::u32string la = scalars(nfc(lowercased(a)));
    std::u32string lb = scalars(nfc(lowercased(b)));
    if (la != lb) return la < lb ? -1 : 1;
    // Texts that differ in case alone get here: "Zeta" sorts before "zeta" because byte 0x5A is
    // below 0x7A. 0 is left for identical bytes.
    if (a == b) return 0;
    return a < b ? -1 : 1;
}

// --- Character sets -------------------------------------------------------------------------

bool isWhitespace(char32_t c) { return c == 0x09 || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

bool isWhitespaceOrNewline(char32_t c) {
    if (c >= 0x0A && c <= 0x0D) return true;
    // Tab, U+0085 and the range above are control characters, which the category test below does
    // not cover.
    if (c == 0x09 || c == 0x85) return true;
    auto t = u_charType(static_cast<UChar32>(c));
    return t == U_SPACE_SEPARATOR || t == U_LINE_SEPARATOR || t == U_PARAGRAPH_SEPARATOR;
}

bool isNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isLetter(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0; }
bool isNumber(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0; }
bool isDecimalDigit(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; }
bool isAlphanumeric(char32_t c) {
    // Marks count too, so a combining accent after a letter does not break up a word.
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}
bool isPunctuation(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_P_MASK) != 0; }
bool isSymbol(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_S_MASK) != 0; }
bool hasWhiteSpaceProperty(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0; }

namespace {
template <typename Pred>
std::string trim(std::string_view text, Pred pred) {
    std::size_t begin = 0;
    int32_t i = 0;
    const auto n = static_cast<int32_t>(text.size());
    while (i < n) {
        int32_t start = i;
        if (!pred(nextScalar(text, i))) { begin = static_cast<std::size_t>(start); break; }
        // If pred accepts everything, begin reaches the end of the text and the result is empty.
        begin = static_cast<std::size_t>(i);
    }
    if (begin >= text.size()) return {};
    // Walk backwards scalar by scalar.
    int32_t end = n;
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    while (end > static_cast<int32_t>(begin)) {
        int32_t j = end;
        UChar32 c;
        // begin is the lower limit, so this walk cannot enter the part already trimmed. j moves to
        // the start of the scalar before end, and end follows it once pred has accepted that
        // scalar.
        U8_PREV(p, static_cast<int32_t>(begin), j, c);
        if (!pred(c < 0 ? replacement : static_cast<char32_t>(c))) break;
        end = j;
    }
    return decodeUtf8(text.substr(begin, static_cast<std::size_t>(end) - begin));
}
}  // namespace

std::string trimmingWhitespace(std::string_view text) { return trim(text, isWhitespace); }
std::string trimmingWhitespaceAndNewlines(std::string_view text) { return trim(text, isWhitespaceOrNewline); }

// --- UTF-16 ------------------------------------------------------------------------------------

std::u16string toUtf16(std::string_view text) {
    // Ill-formed input becomes U+FFFD. A scalar above U+FFFF takes two units, so offsets into the
    // result count UTF-16 units, not bytes or characters.
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

std::string fromUtf16(std::u16string_view text) {
    icu::UnicodeString s(text.data(), static_cast<int32_t>(text.size()));
    std::string out;
    // An unpaired surrogate is written as U+FFFD.
    s.toUTF8String(out);
    return out;
}

}  // namespace Platform::Text
