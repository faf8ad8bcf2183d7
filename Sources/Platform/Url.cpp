/*
 * Turns address texts into Url values, resolves and edits them, and writes them back.
 * UrlBuilder::split cuts a text into UrlParts, views of the pieces as written; UrlBuilder::build
 * checks and encodes the parts, writes one canonical text and records where its pieces lie.
 * Getters of Url return views or decoded copies based on those offsets. Resolving, path edits and
 * UrlComponents::url end in build as well, with parts marked as already encoded. The character
 * sets decide what may stand unescaped, and an address that cannot be written is reported as an
 * empty optional.
 */
#include "Platform/Url.hpp"

#include "Platform/Text.hpp"

#include <unicode/uidna.h>
#include <unicode/utf8.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace Platform {
namespace {

constexpr std::string_view hexDigits = "0123456789ABCDEF";
constexpr std::string_view unreservedCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
constexpr std::string_view subDelimiters = "!$&'()*+,;=";
// Texts longer than this are refused: positions are kept in 32 bits.
constexpr std::size_t maxTextLength = std::size_t(1) << 30;

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// The caller must have checked isHex. Setting bit 0x20 folds upper case into lower: 'C' (0x43)
// becomes 'c' (0x63), and 99 - 97 + 10 is 12.
int hexValue(char c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // The sizes must be compared first, because std::equal reads as many characters of b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

// Schemes a browser always reads with a host (its "special" schemes other than file).
bool needsHost(std::string_view scheme) {
    for (std::string_view s : {"http", "https", "ws", "wss", "ftp"})
        if (equalsIgnoringAsciiCase(scheme, s)) return true;
    return false;
}

// The sets each part of an address may hold unencoded (RFC 3986).
const UrlCharacterSet& userSet() { return UrlCharacterSet::urlUserAllowed(); }
const UrlCharacterSet& passwordSet() {
    // splitAuthority ends the user name at the first ":", so later colons belong to the password
    // and can stay as they are. In a user name a colon must be escaped, which is why userSet lacks
    // it.
    static const UrlCharacterSet set = UrlCharacterSet::urlPasswordAllowed().adding(":");
    return set;
}
const UrlCharacterSet& regNameSet() {
    // Neither "%" nor ":" is in this set, so appendHost refuses a registered name that holds an
    // escape.
    static const UrlCharacterSet set = UrlCharacterSet::unreserved().adding(subDelimiters);
    return set;
}
const UrlCharacterSet& pathSet() {  // pchar and "/"
    // Unlike urlPathAllowed(), this set keeps ";", so a path written with a plain ";" passes
    // unchanged, and one written with "%3B" passes as an escape.
    static const UrlCharacterSet set = UrlCharacterSet::unreserved().adding(subDelimiters).adding(":@/");
    return set;
}
const UrlCharacterSet& querySet() { return UrlCharacterSet::urlQueryAllowed(); }
const UrlCharacterSet& fragmentSet() { return UrlCharacterSet::urlFragmentAllowed(); }
const UrlCharacterSet& itemNameSet() {
    // A plain "&" or "=" in a name would be taken for a separator by splitQuery. "+" is escaped
    // because form decoders read it as a space.
    static const UrlCharacterSet set = UrlCharacterSet::urlQueryAllowed().removing("&=+#");
    return set;
}
const UrlCharacterSet& itemValueSet() {
    // "=" may stay: splitQuery cuts an item at its first "=", so "a=c=d" gives the name "a" and
    // the value "c=d".
    static const UrlCharacterSet set = UrlCharacterSet::urlQueryAllowed().removing("&+#");
    return set;
}

bool isEscapeAt(std::string_view s, std::size_t i) {
    // i + 2 has to be the index of an existing character, so a text ending in "%4" has no escape
    // there.
    return s[i] == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2]);
}

void appendEscaped(std::string& out, unsigned char c) {
    out += '%';
    // The high half of the byte comes first: 0xE9 has the halves 14 and 9 and is written "%E9".
    out += hexDigits[c >> 4];
    out += hexDigits[c & 15];
}

// Every byte outside `allowed`, "%" included, becomes "%XX".
void appendEncodingAll(std::string& out, std::string_view text, const UrlCharacterSet& allowed) {
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // "%" is escaped even when the set holds it, so that decoding returns the exact text:
        // "50%41" becomes "50%2541" and decodes to "50%41" again.
        if (c != '%' && allowed.containsAscii(c)) out += ch;
        else appendEscaped(out, c);
    }
}


// How a part's text is taken: from outside (encode what the part cannot hold, keep
// existing escapes) or already encoded (refuse anything the part cannot hold).
enum class Input { raw, encoded };

// True when every character is allowed in the part or starts a valid escape.
bool isValidPart(std::string_view text, const UrlCharacterSet& allowed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (!isEscapeAt(text, i)) return false;
            // Together with the loop's own step this passes the three characters of the escape.
            i += 2;
        } else if (!allowed.containsAscii(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

// Appends a part; false when an encoded part holds a character it cannot hold.
bool appendPart(std::string& out, std::string_view text, const UrlCharacterSet& allowed, Input input) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            if (isEscapeAt(text, i)) {
                // The digits are copied as written, so "%c3" does not become "%C3".
                out.append(text.data() + i, 3);
                i += 2;
            } else if (input == Input::raw) {
                // A "%" that starts no escape stands for itself: "a%zz" becomes "a%25zz", which
                // decodes to "a%zz".
                out += "%25";
            } else {
                // Here, and at the other refusal below, `out` already holds the beginning of the
                // part; build gives up the whole Url in that case.
                return false;
            }
        } else if (allowed.containsAscii(c)) {
            out += static_cast<char>(c);
        } else if (input == Input::raw) {
            appendEscaped(out, c);
        } else {
            return false;
        }
    }
    return true;
}

// Undoes every escape; nothing for a malformed one. Does not check UTF-8.
std::optional<std::string> decodeBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
        } else if (isEscapeAt(text, i)) {
            // "%C3" gives 12 * 16 + 3 = 195. One character can be spread over several escapes, so
            // UTF-8 can be judged only after the whole text is decoded.
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// Decoded text, or the text as written when it does not decode to UTF-8.
std::string decodedOrAsWritten(std::string_view text) {
    if (text.find('%') == std::string_view::npos) return std::string(text);
    auto decoded = percentDecode(text);
    // A query such as "100%" is thus still shown instead of being lost.
    return decoded ? std::move(*decoded) : std::string(text);
}

std::optional<std::string> decodedOptional(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return decodedOrAsWritten(*text);
}

// A path segment that browsers read as "." or ".." ("%2e" counts as ".").
int dotCount(std::string_view segment) {
    // Reads one dot at i, in either spelling, and moves i past it; otherwise i stays where it is.
    auto isDot = [&](std::size_t& i) {
        if (i < segment.size() && segment[i] == '.') { i += 1; return true; }
        if (i + 2 < segment.size() && segment[i] == '%' && segment[i + 1] == '2' && (segment[i + 2] | 0x20) == 'e') {
            i += 3;
            return true;
        }
        return false;
    };
    std::size_t i = 0;
    int count = 0;
    while (count < 3 && isDot(i)) ++count;
    // The segment must consist of dots alone. "%2e." moves i to 3 and then to 4, its size, and
    // gives 2; ".a" stops at 1 and gives 0. A result of 3 means nothing special to
    // removeDotSegments.
    return i == segment.size() ? count : 0;
}

// Whether "%2e" in a whole path segment reads as ".": so browsers read the addresses of
// their own schemes (and of relative references, resolved against them); for any other
// scheme only a literal "." is one, so that an encoded dot can name a segment of dots.
bool encodedDotsAreDots(std::optional<std::string_view> scheme) {
    return !scheme || needsHost(*scheme) || equalsIgnoringAsciiCase(*scheme, "file");
}

bool mayHaveDotSegments(std::string_view path) {
    // A cheap test that spares most paths the copy. It looks for "%2" so that "%2e" and "%2E" are
    // both caught; a false alarm such as "%20" costs time but changes nothing.
    return path.find('.') != std::string_view::npos || path.find("%2") != std::string_view::npos;
}

// RFC 3986 section 5.2.4; with `encodedDots`, "%2e" reads as "." in whole segments.
std::string removeDotSegments(std::string_view path, bool encodedDots = true) {
    // Rewrite encoded dots first so that the RFC's steps apply as written.
    std::string plain;
    if (encodedDots && path.find("%2") != std::string_view::npos) {
        plain.reserve(path.size());
        std::size_t start = 0;
        // start may equal the size once, for the empty segment after a final "/". For the last
        // segment end is the size, so start moves beyond it and the loop stops.
        while (start <= path.size()) {
            std::size_t end = path.find('/', start);
            if (end == std::string_view::npos) end = path.size();
            std::string_view segment = path.substr(start, end - start);
            int dots = dotCount(segment);
            if (dots == 1) plain += '.';
            else if (dots == 2) plain += "..";
            else plain += segment;
            if (end < path.size()) plain += '/';
            start = end + 1;
        }
        // path now views `plain`, so `plain` has to live until the end of the function.
        path = plain;
    }

    auto startsWith = [](std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; };
    auto dropLastSegment = [](std::string& out) {
        // Removes the last segment together with its "/". With no "/" left the whole output goes,
        // so ".." cannot climb above the root.
        std::size_t slash = out.rfind('/');
        out.erase(slash == std::string::npos ? 0 : slash);
    };
    std::string out;
    out.reserve(path.size());
    std::string_view in = path;
    // For "/a/b/../c" the output grows to "/a/b"; then "/../" leaves "/c" in the input and cuts
    // the output to "/a", and the result is "/a/c". The slash that ends a dot segment stays in the
    // input to start the next one.
    while (!in.empty()) {
        if (startsWith(in, "../")) in.remove_prefix(3);
        else if (startsWith(in, "./")) in.remove_prefix(2);
        else if (startsWith(in, "/./")) in.remove_prefix(2);
        else if (in == "/.") in = "/";
        else if (startsWith(in, "/../")) { in.remove_prefix(3); dropLastSegment(out); }
        else if (in == "/..") { in = "/"; dropLastSegment(out); }
        else if (in == "." || in == "..") in = {};
        else {
            // A leading "/" moves along with its segment, so the search for the next one has to
            // start after it.
            std::size_t end = in.find('/', in[0] == '/' ? 1 : 0);
            if (end == std::string_view::npos) end = in.size();
            out.append(in.substr(0, end));
            in.remove_prefix(end);
        }
    }
    return out;
}

bool firstSegmentHasColon(std::string_view path) {
    std::size_t colon = path.find(':');
    // Without a "/" the right side is npos, the largest value, so any colon counts. "a:b/c" gives
    // true, "./a:b" gives false because its "/" comes first.
    return colon != std::string_view::npos && colon < path.find('/');
}

// Non-ASCII hosts the way browsers encode them: UTS #46, non-transitional, without
// the DNS length and hyphen checks.
std::optional<std::string> idnaEncoded(std::string_view host) {
    // Opened once, at the first use, and then shared by later calls.
    static UIDNA* const idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        return uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    }();
    if (!idna || host.size() > 4096) return std::nullopt;
    // If the result does not fit, ICU sets a failure status and the host is refused, not cut
    // short.
    std::string out(host.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = uidna_nameToASCII_UTF8(idna, host.data(), static_cast<int32_t>(host.size()), out.data(),
                                            static_cast<int32_t>(out.size()), &info, &status);
    constexpr uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                                 UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    // Both must be checked: status reports that the call failed, while info.errors reports faults
    // of the name itself, which leave status at success.
    if (U_FAILURE(status) || (info.errors & ~ignored) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

bool isIPv6Address(std::string_view text) {
    char buffer[64];
    // One byte of the buffer is kept for the NUL that inet_pton needs. The byte check below also
    // refuses a zone such as "fe80::1%eth0", since "%" is not in its list.
    if (text.empty() || text.size() >= sizeof buffer) return false;
    // inet_pton reads up to a NUL and accepts what precedes it: check every byte first.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return isHex(c) || c == ':' || c == '.'; })) return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    unsigned char address[16];
    return inet_pton(AF_INET6, buffer, address) == 1;
}

// Reads a port: digits only, at most 65535; an empty port is no port (-1).
std::optional<int> readPort(std::string_view text) {
    long value = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        // Testing after each digit keeps value small however long the text is; leading zeros do no
        // harm, so "0080" gives 80.
        if (value > 65535) return std::nullopt;
    }
    return text.empty() ? -1 : static_cast<int>(value);
}

}  // namespace

// ------------------------------------------------------------------ character sets

UrlCharacterSet UrlCharacterSet::ascii(std::string_view characters) { return UrlCharacterSet().adding(characters); }

UrlCharacterSet UrlCharacterSet::adding(std::string_view asciiCharacters) const {
    UrlCharacterSet set = *this;
    for (char ch : asciiCharacters) {
        auto c = static_cast<unsigned char>(ch);
        // The upper bit of the code picks the word, the low six bits the position in it: 'A' is 65
        // and lands in word 1, bit 1. Characters outside ASCII are ignored.
        if (c < 128) set.bits_[c >> 6] |= std::uint64_t(1) << (c & 63);
    }
    return set;
}

UrlCharacterSet UrlCharacterSet::removing(std::string_view asciiCharacters) const {
    // A copy is changed, so the shared static sets stay as they are, and the flag for non-ASCII
    // letters and digits is carried over.
    UrlCharacterSet set = *this;
    for (char ch : asciiCharacters) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 128) set.bits_[c >> 6] &= ~(std::uint64_t(1) << (c & 63));
    }
    return set;
}

bool UrlCharacterSet::contains(char32_t scalar) const {
    if (scalar < 128) return containsAscii(static_cast<unsigned char>(scalar));
    // Outside ASCII there is no table: the scalar is allowed when the flag is set and Unicode
    // counts it as a letter, mark or number.
    return unicodeAlphanumerics_ && Text::isAlphanumeric(scalar);
}

const UrlCharacterSet& UrlCharacterSet::alphanumerics() {
    static const UrlCharacterSet set = [] {
        UrlCharacterSet s = ascii("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
        s.unicodeAlphanumerics_ = true;
        return s;
    }();
    return set;
}

const UrlCharacterSet& UrlCharacterSet::unreserved() {
    static const UrlCharacterSet set = ascii(unreservedCharacters);
    return set;
}

const UrlCharacterSet& UrlCharacterSet::urlUserAllowed() {
    static const UrlCharacterSet set = unreserved().adding(subDelimiters);
    return set;
}

const UrlCharacterSet& UrlCharacterSet::urlPasswordAllowed() {
    static const UrlCharacterSet set = unreserved().adding(subDelimiters);
    return set;
}

const UrlCharacterSet& UrlCharacterSet::urlHostAllowed() {
    // Has ":[]" for an IPv6 host in brackets. build does not use this set: appendHost checks a
    // name against the narrower regNameSet.
    static const UrlCharacterSet set = unreserved().adding(subDelimiters).adding(":[]");
    return set;
}

const UrlCharacterSet& UrlCharacterSet::urlPathAllowed() {
    static const UrlCharacterSet set = unreserved().adding(subDelimiters).removing(";").adding(":@/");
    return set;
}

const UrlCharacterSet& UrlCharacterSet::urlQueryAllowed() {
    static const UrlCharacterSet set = unreserved().adding(subDelimiters).adding(":@/?");
    return set;
}

const UrlCharacterSet& UrlCharacterSet::urlFragmentAllowed() {
    static const UrlCharacterSet set = unreserved().adding(subDelimiters).adding(":@/?");
    return set;
}

// ------------------------------------------------------------------ percent-encoding

std::optional<std::string> percentEncode(std::string_view text, const UrlCharacterSet& allowed) {
    // With valid UTF-8 c cannot be negative below, so its conversion to char32_t is exact.
    if (!Text::isValidUtf8(text)) return std::nullopt;
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // The decision is made for a whole scalar, so alphanumerics() leaves "é" as it is. If the
        // scalar is not allowed, its bytes from start to i are escaped one by one.
        if (c != '%' && allowed.contains(static_cast<char32_t>(c))) {
            out.append(text.data() + start, static_cast<std::size_t>(i - start));
        } else {
            for (int32_t k = start; k < i; ++k) appendEscaped(out, bytes[k]);
        }
    }
    return out;
}

std::string percentEncodeBytes(std::string_view text, const UrlCharacterSet& allowed) {
    std::string out;
    out.reserve(text.size());
    appendEncodingAll(out, text, allowed);
    return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
    auto decoded = decodeBytes(text);
    // "%C3%A9" passes, since its two bytes form one character; "%FF" decodes to a byte that is no
    // UTF-8 and gives nothing.
    if (!decoded || !Text::isValidUtf8(*decoded)) return std::nullopt;
    return decoded;
}

// ------------------------------------------------------------------ building

// The parts of an address before they are checked and written out.
struct UrlParts {
    // These are views: the text or Url they were taken from must outlive the call to build. An
    // absent part differs from an empty one: "?" with nothing after it is an empty query, and
    // build writes it again.
    std::optional<std::string_view> scheme, user, password, host;
    bool bracketedHost = false;  // the host was written in "[...]"
    int port = -1;
    std::string_view path;
    std::optional<std::string_view> query, fragment;
};

// build and appendHost take offsets from the length of the text at that moment, so pieces have to
// be written in address order, and nothing may be inserted before a piece once its offset is
// recorded.
struct UrlBuilder {
    // Splits a text into its parts as written; nothing for a malformed authority.
    static std::optional<UrlParts> split(std::string_view s) {
        UrlParts parts;
        std::size_t i = 0;
        if (!s.empty() && isAlpha(s[0])) {
            std::size_t j = 1;
            while (j < s.size() && (isAlpha(s[j]) || isDigit(s[j]) || s[j] == '+' || s[j] == '-' || s[j] == '.')) ++j;
            // The run counts as a scheme only when ":" ends it: "a/b:c" has none, while
            // "localhost:8080" has the scheme "localhost" and the path "8080".
            if (j < s.size() && s[j] == ':') {
                parts.scheme = s.substr(0, j);
                i = j + 1;
            }
        }
        if (s.substr(i, 2) == "//") {
            std::size_t end = s.find_first_of("/?#", i + 2);
            if (end == std::string_view::npos) end = s.size();
            if (!splitAuthority(s.substr(i + 2, end - i - 2), parts)) return std::nullopt;
            i = end;
        }
        std::size_t pathEnd = s.find_first_of("?#", i);
        if (pathEnd == std::string_view::npos) pathEnd = s.size();
        parts.path = s.substr(i, pathEnd - i);
        i = pathEnd;
        if (i < s.size() && s[i] == '?') {
            // Only "#" ends the query; a further "?" belongs to it.
            std::size_t end = s.find('#', i + 1);
            if (end == std::string_view::npos) end = s.size();
            parts.query = s.substr(i + 1, end - i - 1);
            i = end;
        }
        // After the steps above the character at i can only be "#".
        if (i < s.size()) parts.fragment = s.substr(i + 1);
        return parts;
    }

    // User information ends at the LAST "@" (as browsers read it); the port follows the
    // first ":" after the host, or the "]" of an IPv6 host.
    static bool splitAuthority(std::string_view authority, UrlParts& parts) {
        // In "a@b@h" the user is "a@b" and the host "h"; build then writes the inner "@" as "%40".
        std::size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            std::string_view userInfo = authority.substr(0, at);
            std::size_t colon = userInfo.find(':');
            // Without a colon substr takes the whole text. ":pw@h" gives an empty user and the
            // password "pw".
            parts.user = userInfo.substr(0, colon);
            if (colon != std::string_view::npos) parts.password = userInfo.substr(colon + 1);
            authority.remove_prefix(at + 1);
        }
        std::string_view portText;
        if (!authority.empty() && authority[0] == '[') {
            std::size_t close = authority.find(']');
            if (close == std::string_view::npos) return false;
            // For "[::1]:80" close is 4, so the host is the 3 characters "::1", without brackets,
            // and rest is ":80".
            parts.host = authority.substr(1, close - 1);
            parts.bracketedHost = true;
            std::string_view rest = authority.substr(close + 1);
            if (!rest.empty()) {
                if (rest[0] != ':') return false;
                portText = rest.substr(1);
            }
        } else {
            std::size_t colon = authority.find(':');
            parts.host = authority.substr(0, colon);
            if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
        }
        auto port = readPort(portText);
        if (!port) return false;
        // "h:" gives -1, so build writes the address without the colon.
        parts.port = *port;
        return true;
    }

    // Checks the parts and writes the canonical text. `input` says whether user, path,
    // query and fragment come from outside or are already encoded.
    static std::optional<Url> build(const UrlParts& p, Input input) {
        Url url;
        std::string& t = url.text_;
        t.reserve(p.path.size() + (p.query ? p.query->size() : 0) + (p.fragment ? p.fragment->size() : 0) + 32);

        if (p.scheme) {
            if (!Url::isValidScheme(*p.scheme)) return std::nullopt;
            t += *p.scheme;
            url.schemeEnd_ = static_cast<std::uint32_t>(t.size());
            t += ':';
        }
        if (p.host) {
            t += "//";
            if (p.user || p.password) {
                url.userBegin_ = static_cast<std::uint32_t>(t.size());
                // A password without a user name still needs the empty user before its ":".
                if (!appendPart(t, p.user.value_or(""), userSet(), input)) return std::nullopt;
                url.userEnd_ = static_cast<std::uint32_t>(t.size());
                if (p.password) {
                    t += ':';
                    url.passwordBegin_ = static_cast<std::uint32_t>(t.size());
                    if (!appendPart(t, *p.password, passwordSet(), input)) return std::nullopt;
                    url.passwordEnd_ = static_cast<std::uint32_t>(t.size());
                }
                t += '@';
            }
            if (!appendHost(url, *p.host, p.bracketedHost)) return std::nullopt;
            if (p.scheme && needsHost(*p.scheme) && url.hostBegin_ == url.hostEnd_) return std::nullopt;
            if (p.port > 65535) return std::nullopt;
            if (p.port >= 0) {
                t += ':';
                t += std::to_string(p.port);
                url.port_ = p.port;
            }
        } else {
            // Without a host there is no place in the text for these parts, so they are refused
            // instead of dropped.
            if (p.user || p.password || p.port >= 0) return std::nullopt;
            if (p.scheme && needsHost(*p.scheme)) return std::nullopt;
        }

        // The path: encoded, then without dot segments when it starts with "/".
        std::string encodedPath;
        std::string_view path = p.path;
        // A path that is already valid is used as it stands, without a copy. Otherwise appendPart
        // cannot fail, because raw input has every unfit character escaped.
        if (!isValidPart(path, pathSet())) {
            if (input == Input::encoded) return std::nullopt;
            encodedPath.reserve(path.size() + 16);
            appendPart(encodedPath, path, pathSet(), Input::raw);
            path = encodedPath;
        }
        // Written right after the host, such a path would be read as part of it: host "h" and path
        // "x" would give "hx".
        if (p.host && !path.empty() && path[0] != '/') return std::nullopt;
        // Reading the written text again would take "a:b" for the scheme "a" and the path "b".
        if (!p.host && !p.scheme && firstSegmentHasColon(path)) return std::nullopt;
        std::string withoutDots;
        // A path without a leading "/" keeps its dots, since their meaning depends on the base
        // that resolving joins it to.
        if (!path.empty() && path[0] == '/' && mayHaveDotSegments(path)) {
            withoutDots = removeDotSegments(path, encodedDotsAreDots(p.scheme));
            path = withoutDots;
        }
        // Without an authority, "//x" would read as one: write "/.//x" (browsers do too).
        if (!p.host && path.substr(0, 2) == "//") t += "/.";
        // Recorded after the added "/.", so the path reads back as "//x". Parsing "/.//x" gives
        // the same Url again: removeDotSegments drops the "/." and it is added anew.
        url.pathBegin_ = static_cast<std::uint32_t>(t.size());
        t += path;
        url.pathEnd_ = static_cast<std::uint32_t>(t.size());

        if (p.query) {
            t += '?';
            url.queryBegin_ = static_cast<std::uint32_t>(t.size());
            if (!appendPart(t, *p.query, querySet(), input)) return std::nullopt;
            url.queryEnd_ = static_cast<std::uint32_t>(t.size());
        }
        if (p.fragment) {
            t += '#';
            url.fragmentBegin_ = static_cast<std::uint32_t>(t.size());
            if (!appendPart(t, *p.fragment, fragmentSet(), input)) return std::nullopt;
        }
        // Escaping makes a text at most three times as long, so one that parse accepted stays
        // below 2^32 here and its 32-bit offsets have not wrapped.
        if (t.size() > maxTextLength) return std::nullopt;
        return url;
    }

    // IPv6 in brackets (checked, kept as written); a registered name IDNA-encoded when it
    // is not ASCII, then limited to the characters RFC 3986 allows in one, without escapes.
    static bool appendHost(Url& url, std::string_view host, bool bracketed) {
        std::string& t = url.text_;
        // A name cannot hold ":", so such a host can only be an IPv6 address given without
        // brackets, as host() returns it.
        if (!bracketed && host.find(':') != std::string_view::npos) bracketed = true;
        if (bracketed) {
            if (!isIPv6Address(host)) return false;
            t += '[';
            // The offsets leave out the brackets; hostIsIPv6_ remembers them for partsOf.
            url.hostBegin_ = static_cast<std::uint32_t>(t.size());
            t += host;
            url.hostEnd_ = static_cast<std::uint32_t>(t.size());
            t += ']';
            url.hostIsIPv6_ = true;
            return true;
        }
        std::string encoded;
        if (std::any_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            auto idna = idnaEncoded(host);
            if (!idna) return false;
            encoded = std::move(*idna);
            host = encoded;
        }
        // This runs on the encoded form because IDNA mapping can produce ASCII punctuation, such
        // as "/" from U+FF0F. An empty host passes; build decides whether the scheme permits it.
        if (!std::all_of(host.begin(), host.end(), [](char c) { return regNameSet().containsAscii(static_cast<unsigned char>(c)); }))
            return false;
        url.hostBegin_ = static_cast<std::uint32_t>(t.size());
        t += host;
        url.hostEnd_ = static_cast<std::uint32_t>(t.size());
        return true;
    }

    static UrlParts partsOf(const Url& u) {
        // The parts view the text of u and are already encoded, so u has to outlive them and build
        // takes them as Input::encoded.
        UrlParts p;
        p.scheme = u.scheme();
        p.user = u.percentEncodedUser();
        p.password = u.percentEncodedPassword();
        p.host = u.host();
        p.bracketedHost = u.hostIsIPv6_;
        p.port = u.port_;
        p.path = u.percentEncodedPath();
        p.query = u.percentEncodedQuery();
        p.fragment = u.percentEncodedFragment();
        return p;
    }
};

// ------------------------------------------------------------------ Url

bool Url::isValidScheme(std::string_view scheme) {
    if (scheme.empty() || !isAlpha(scheme[0])) return false;
    // The first character was tested above, which also makes begin() + 1 valid.
    return std::all_of(scheme.begin() + 1, scheme.end(),
                       [](char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; });
}

std::optional<Url> Url::parse(std::string_view text) {
    if (text.empty() || text.size() > maxTextLength) return std::nullopt;
    auto parts = UrlBuilder::split(text);
    if (!parts) return std::nullopt;
    return UrlBuilder::build(*parts, Input::raw);
}

std::optional<Url> Url::parse(std::string_view reference, const Url& base) {
    if (reference.size() > maxTextLength) return std::nullopt;
    if (reference.empty()) {
        UrlParts p = UrlBuilder::partsOf(base);
        // An empty reference means the base itself without its fragment.
        p.fragment.reset();
        return UrlBuilder::build(p, Input::encoded);
    }
    // "http:g" against an http base is the relative "g" (as browsers read it); on its own
    // an http address without a host is no address.
    if (auto scheme = base.scheme(); scheme && needsHost(*scheme)) {
        std::size_t colon = scheme->size();
        if (reference.size() > colon && reference[colon] == ':' && equalsIgnoringAsciiCase(reference.substr(0, colon), *scheme) &&
            reference.substr(colon + 1, 2) != "//")
            reference.remove_prefix(colon + 1);
    }
    // Removing the scheme from "http:" leaves nothing, and parse refuses an empty text, so that
    // case goes back to the branch for empty references.
    auto ref = reference.empty() ? parse(reference, base) : parse(reference);
    if (!ref) return std::nullopt;
    return base.resolving(*ref);
}

// RFC 3986 section 5.2.2 (strict).
std::optional<Url> Url::resolving(const Url& r) const {
    UrlParts b = UrlBuilder::partsOf(*this);
    UrlParts t = UrlBuilder::partsOf(r);
    std::string path;
    // The scheme of the result decides: that of the reference when it has one, otherwise that of
    // the base.
    const bool encodedDots = encodedDotsAreDots(t.scheme ? t.scheme : b.scheme);
    if (t.scheme) {
        path = removeDotSegments(t.path, encodedDots);
    } else {
        t.scheme = b.scheme;
        if (t.host) {
            path = removeDotSegments(t.path, encodedDots);
        } else {
            // A reference without a path, such as "?q" or "#f", keeps the path of the base, and
            // its query too unless it brings its own. The fragment is never inherited.
            if (t.path.empty()) {
                path = std::string(b.path);
                if (!t.query) t.query = b.query;
            } else if (t.path[0] == '/') {
                path = removeDotSegments(t.path, encodedDots);
            } else {
                std::string merged;
                if (b.host && b.path.empty()) {
                    merged = "/";
                } else {
                    std::size_t slash = b.path.rfind('/');
                    // Everything after the last "/" of the base is replaced: "/a/b" with "c"
                    // merges to "/a/c".
                    if (slash != std::string_view::npos) merged = b.path.substr(0, slash + 1);
                }
                merged += t.path;
                path = removeDotSegments(merged, encodedDots);
            }
            // The authority is inherited as a whole; a reference with its own host takes no user
            // or port from the base.
            t.user = b.user;
            t.password = b.password;
            t.host = b.host;
            t.bracketedHost = b.bracketedHost;
            t.port = b.port;
        }
    }
    // t.path views the local string, which lives until build has copied it.
    t.path = path;
    return UrlBuilder::build(t, Input::encoded);
}

std::optional<std::string_view> Url::scheme() const {
    if (schemeEnd_ == npos) return std::nullopt;
    return view(0, schemeEnd_);
}

std::optional<std::string_view> Url::host() const { return optionalView(hostBegin_, hostEnd_); }
std::optional<std::string_view> Url::percentEncodedUser() const { return optionalView(userBegin_, userEnd_); }
std::optional<std::string_view> Url::percentEncodedPassword() const { return optionalView(passwordBegin_, passwordEnd_); }
std::optional<std::string_view> Url::percentEncodedQuery() const { return optionalView(queryBegin_, queryEnd_); }

std::optional<std::string_view> Url::percentEncodedFragment() const {
    // The fragment is the last piece, so its end is the end of the text and is not stored.
    return optionalView(fragmentBegin_, static_cast<std::uint32_t>(text_.size()));
}

std::optional<int> Url::effectivePort() const {
    // A port written in the address wins, even when it equals the default; a scheme without a
    // default here, such as "file", gives nothing.
    if (port_ >= 0) return port_;
    auto s = scheme();
    if (!s) return std::nullopt;
    if (equalsIgnoringAsciiCase(*s, "http") || equalsIgnoringAsciiCase(*s, "ws")) return 80;
    if (equalsIgnoringAsciiCase(*s, "https") || equalsIgnoringAsciiCase(*s, "wss")) return 443;
    if (equalsIgnoringAsciiCase(*s, "ftp")) return 21;
    return std::nullopt;
}

std::optional<std::string> Url::user() const { return decodedOptional(percentEncodedUser()); }
std::optional<std::string> Url::password() const { return decodedOptional(percentEncodedPassword()); }
std::optional<std::string> Url::query() const { return decodedOptional(percentEncodedQuery()); }
std::optional<std::string> Url::fragment() const { return decodedOptional(percentEncodedFragment()); }

std::string Url::path() const {
    std::string_view encoded = percentEncodedPath();
    std::string path;
    if (encoded.find('%') == std::string_view::npos) {
        path = encoded;
    } else {
        auto decoded = percentDecode(encoded);
        // Unlike user() or query(), a path that does not decode to UTF-8 gives an empty text, not
        // the text as written.
        if (!decoded) return {};
        path = std::move(*decoded);
    }
    // One final "/" is dropped, so "/a/" reads as "/a", while the root stays "/".
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

namespace {

std::vector<QueryItem> splitQuery(std::string_view query, bool decode) {
    std::vector<QueryItem> items;
    // Without this test the loop would return one item with an empty name.
    if (query.empty()) return items;
    std::size_t start = 0;
    while (true) {
        // The text is cut before it is decoded, so an escaped "%26" stays inside its item.
        // "a=1&&b" gives three items, the middle one with an empty name.
        std::size_t end = query.find('&', start);
        std::string_view item = query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::size_t equals = item.find('=');
        QueryItem out;
        std::string_view name = item.substr(0, equals);
        out.name = decode ? decodedOrAsWritten(name) : std::string(name);
        // "a=" has an empty value, "a" has none; joinItems keeps the two apart in the same way.
        if (equals != std::string_view::npos) {
            std::string_view value = item.substr(equals + 1);
            out.value = decode ? decodedOrAsWritten(value) : std::string(value);
        }
        items.push_back(std::move(out));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return items;
}

}  // namespace

std::optional<std::vector<QueryItem>> Url::queryItems() const {
    auto query = percentEncodedQuery();
    if (!query) return std::nullopt;
    return splitQuery(*query, true);
}

std::optional<std::string> Url::queryValue(std::string_view name) const {
    auto items = queryItems();
    if (!items) return std::nullopt;
    // The first item with the name decides. If it has no value the result is empty, just as when
    // the name is missing.
    for (auto& item : *items)
        if (item.name == name) return std::move(item.value);
    return std::nullopt;
}

std::string Url::lastPathComponent() const {
    std::string p = path();
    // Covers "/" and the empty path, for which the path itself is the answer.
    if (p.size() <= 1) return p;
    std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string Url::pathExtension() const {
    std::string name = lastPathComponent();
    std::size_t dot = name.rfind('.');
    // A leading dot marks no extension, so ".profile" has none, and neither has "a."; "x.tar.gz"
    // gives "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

Url Url::deletingLastPathComponent() const {
    std::string_view p = percentEncodedPath();
    // "/a/b" with "." and "/a/b/" with ".." both lead to "/a/". Query and fragment are not kept,
    // since the reference has a path and neither of the two.
    auto folder = resolving(!p.empty() && p.back() == '/' ? ".." : ".");
    return folder ? std::move(*folder) : *this;
}

Url Url::appendingPathComponent(std::string_view component) const {
    std::string path(percentEncodedPath());
    // The component is taken as plain text, so "%" becomes "%25". "/" stays, so it may hold
    // several segments, and build resolves a ".." among them.
    std::string encoded = percentEncodeBytes(component, pathSet());
    bool slashBefore = !path.empty() && path.back() == '/';
    bool slashAfter = !encoded.empty() && encoded.front() == '/';
    // Exactly one "/" ends up at the joint: "/a/" with "/b" and "/a" with "b" both give "/a/b". An
    // empty path without an authority gets none, so a relative address stays relative.
    if (slashBefore && slashAfter) encoded.erase(0, 1);
    else if (!slashBefore && !slashAfter && (!path.empty() || hasAuthority())) path += '/';
    path += encoded;
    UrlParts p = UrlBuilder::partsOf(*this);
    p.path = path;
    // Query and fragment come along from partsOf. If the result is refused, the address is
    // returned unchanged.
    auto url = UrlBuilder::build(p, Input::encoded);
    return url ? std::move(*url) : *this;
}

// ------------------------------------------------------------------ UrlComponents

UrlComponents::UrlComponents(const Url& url) {
    // The parts are copied in encoded form, so the components do not depend on the url living on.
    if (auto s = url.scheme()) scheme_ = std::string(*s);
    if (auto u = url.percentEncodedUser()) user_ = std::string(*u);
    if (auto p = url.percentEncodedPassword()) password_ = std::string(*p);
    if (auto h = url.host()) host_ = std::string(*h);
    port_ = url.port();
    path_ = url.percentEncodedPath();
    if (auto q = url.percentEncodedQuery()) query_ = std::string(*q);
    if (auto f = url.percentEncodedFragment()) fragment_ = std::string(*f);
}

std::optional<UrlComponents> UrlComponents::parse(std::string_view text) {
    auto url = Url::parse(text);
    if (!url) return std::nullopt;
    return UrlComponents(*url);
}

std::optional<Url> UrlComponents::url() const {
    UrlParts p;
    if (scheme_) p.scheme = *scheme_;
    if (user_) p.user = *user_;
    if (password_) p.password = *password_;
    std::string host;
    if (host_) {
        host = *host_;
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
            // UrlParts holds an IPv6 host without brackets. The local string is declared outside
            // this block because p.host views it until build returns.
            host = host.substr(1, host.size() - 2);
            p.bracketedHost = true;
        }
        p.host = host;
    }
    if (port_) {
        // A negative port has to be refused here, because -1 in UrlParts means that there is no
        // port.
        if (*port_ < 0 || *port_ > 65535) return std::nullopt;
        p.port = *port_;
    }
    p.path = path_;
    if (query_) p.query = *query_;
    if (fragment_) p.fragment = *fragment_;
    // The stored parts should already be encoded, so a character that does not fit its part makes
    // the whole address fail instead of being escaped.
    return UrlBuilder::build(p, Input::encoded);
}

std::optional<std::string> UrlComponents::string() const {
    auto u = url();
    if (!u) return std::nullopt;
    return u->text();
}

std::optional<std::string> UrlComponents::user() const { return decodedOptional(user_); }
void UrlComponents::setUser(std::optional<std::string_view> user) {
    // A "%" in the given text is escaped as well, so user() returns what was set and build finds
    // just valid escapes.
    user_ = user ? std::optional(percentEncodeBytes(*user, userSet())) : std::nullopt;
}

std::optional<std::string> UrlComponents::password() const { return decodedOptional(password_); }
void UrlComponents::setPassword(std::optional<std::string_view> password) {
    password_ = password ? std::optional(percentEncodeBytes(*password, passwordSet())) : std::nullopt;
}

std::string UrlComponents::path() const { return decodedOrAsWritten(path_); }
// "/" is allowed in this set, so it always separates segments.
void UrlComponents::setPath(std::string_view path) { path_ = percentEncodeBytes(path, pathSet()); }

std::optional<std::string> UrlComponents::query() const { return decodedOptional(query_); }
void UrlComponents::setQuery(std::optional<std::string_view> query) {
    // An empty query is still present and puts a "?" in the address; nullopt removes it.
    query_ = query ? std::optional(percentEncodeBytes(*query, querySet())) : std::nullopt;
}

std::optional<std::string> UrlComponents::fragment() const { return decodedOptional(fragment_); }
void UrlComponents::setFragment(std::optional<std::string_view> fragment) {
    fragment_ = fragment ? std::optional(percentEncodeBytes(*fragment, fragmentSet())) : std::nullopt;
}

std::optional<std::vector<QueryItem>> UrlComponents::queryItems() const {
    if (!query_) return std::nullopt;
    return splitQuery(*query_, true);
}

std::optional<std::vector<QueryItem>> UrlComponents::percentEncodedQueryItems() const {
    if (!query_) return std::nullopt;
    // Leaves the escapes as they are, so an item can be passed on without being decoded and
    // encoded again.
    return splitQuery(*query_, false);
}

namespace {

std::string joinItems(const std::vector<QueryItem>& items, bool encode) {
    std::string query;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) query += '&';
        // With encode the name a=b and the value c=d are written "a%3Db=c=d", which splitQuery
        // reads back as the same pair.
        if (encode) appendEncodingAll(query, items[i].name, itemNameSet());
        else query += items[i].name;
        if (items[i].value) {
            query += '=';
            if (encode) appendEncodingAll(query, *items[i].value, itemValueSet());
            else query += *items[i].value;
        }
    }
    return query;
}

}  // namespace

void UrlComponents::setQueryItems(const std::optional<std::vector<QueryItem>>& items) {
    // An empty list gives an empty query and not an absent one, so the "?" stays.
    query_ = items ? std::optional(joinItems(*items, true)) : std::nullopt;
}

void UrlComponents::setPercentEncodedQueryItems(const std::optional<std::vector<QueryItem>>& items) {
    // The items are joined unchecked: a character that a query cannot hold shows up when url()
    // returns nothing, and a plain "&" in an item splits it on the next read.
    query_ = items ? std::optional(joinItems(*items, false)) : std::nullopt;
}

}  // namespace Platform
