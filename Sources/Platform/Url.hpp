#pragma once
// Addresses (RFC 3986): one parser, resolver and composer for the whole project.
// The core is our own because a strict RFC reader (uriparser was tried) refuses the
// characters the platform's address type percent-encodes instead.
//
// Url is an immutable, parsed address (absolute, or a relative reference) held as ONE
// canonical text plus the positions of its parts. text() is what every check sees and what
// is later loaded or handed on: callers must pass on text(), never the raw input.
//
// Parsing follows the platform's address type rather than a strict RFC reader:
//  - An empty text is no address.
//  - Characters an address cannot hold are percent-encoded per part rather than refused:
//    spaces, controls, tabs and line breaks, non-ASCII bytes (as their UTF-8 bytes),
//    `"<>\^`{|}`, "[" and "]" outside an IPv6 host, a "#" inside the fragment, and a "%"
//    that does not start an escape of two hexadecimal digits (it becomes "%25"). Existing
//    escapes are kept as written. A non-ASCII host is IDNA-encoded (UTS #46, as browsers do).
//  - Refused (no address): a scheme-less text whose first path segment holds ":"; an
//    invalid port (not digits, or above 65535); a host with characters a host cannot
//    hold ("%", "\", "<", space, ...) or that IDNA refuses; a bracketed host that is not
//    an IPv6 address (no zone ids, no "v1.x" forms).
//
// The canonical text means the same to an RFC 3986 reader and to a browser (WHATWG) reader:
//  - Nothing in it needs encoding: no backslash, space, tab, line break or control.
//    A backslash is an ordinary character here and is encoded as %5C, so
//    "https://evil.example\@good.example/" is the user "evil.example\" on good.example
//    for both readers ("https://evil.example%5C@good.example/").
//  - User information is kept (the platform keeps it). The authority is split at its LAST
//    "@", as browsers do; an earlier "@" is written %40. A host never holds "/", "\" or "@".
//  - Dot segments of a path that starts with "/" are removed on parse, and "%2E"/"%2e"
//    counts as "." there (browsers do both), so "/app/%2e%2e/admin" reads as "/admin".
//    A path without an authority that would start with "//" is written with a leading "/."
//    so that it cannot be read as an authority.
//  - http, https, ws, wss and ftp addresses must have a non-empty host (browsers never read
//    them without one): "https:evil.example" and "https:///x" are no address. Resolving
//    "http:g" against an http base reads it as the relative "g", as browsers do.
//  - The port is written in plain decimal ("080" becomes "80"); an empty port
//    ("https://a.com:/") is no port and is left out of the text.
//  The scheme and host keep the case they were written in (browsers lower-case them;
//  compare them lower-cased).
//
// Resolution is RFC 3986 section 5.2 (strict), giving a stand-alone absolute address:
// parse(reference, base) is the platform's URL(string:relativeTo:).absoluteURL.
#include "Platform/Export.hpp"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace Platform {

// A set of characters allowed through percent-encoding, like the platform's CharacterSet
// members used for addresses. ASCII membership is a table; non-ASCII scalars are either
// all encoded, or kept when they are letters, marks or numbers (alphanumerics).
class UrlCharacterSet {
public:
    // Unicode general categories L*, M*, N* (non-ASCII letters stay as they are).
    static const UrlCharacterSet& alphanumerics();
    // The platform's URL-*-allowed sets (ASCII only).
    static const UrlCharacterSet& urlUserAllowed();      // unreserved + sub-delims
    static const UrlCharacterSet& urlPasswordAllowed();  // unreserved + sub-delims
    static const UrlCharacterSet& urlHostAllowed();      // unreserved + sub-delims + ":[]"
    static const UrlCharacterSet& urlPathAllowed();      // unreserved + sub-delims but ";" + ":@/"
    static const UrlCharacterSet& urlQueryAllowed();     // unreserved + sub-delims + ":@/?"
    static const UrlCharacterSet& urlFragmentAllowed();  // unreserved + sub-delims + ":@/?"
    // RFC 3986 unreserved: A-Z a-z 0-9 - . _ ~
    static const UrlCharacterSet& unreserved();

    // Builds a set of ASCII characters.
    static UrlCharacterSet ascii(std::string_view characters);
    UrlCharacterSet adding(std::string_view asciiCharacters) const;
    UrlCharacterSet removing(std::string_view asciiCharacters) const;

    bool contains(char32_t scalar) const;
    bool containsAscii(unsigned char c) const { return c < 128 && (bits_[c >> 6] >> (c & 63)) & 1; }

private:
    std::uint64_t bits_[2] = {0, 0};
    bool unicodeAlphanumerics_ = false;
};

// Each scalar outside `allowed` becomes its UTF-8 bytes, each "%" + two upper-case
// hexadecimal digits ("%" itself included). Nothing for text that is not valid UTF-8.
std::optional<std::string> percentEncode(std::string_view text, const UrlCharacterSet& allowed);
// Byte by byte, for any bytes: each byte that is not an ASCII member of `allowed`
// becomes "%XX" ("%" itself included). Never fails.
std::string percentEncodeBytes(std::string_view text, const UrlCharacterSet& allowed);
// Undoes every "%XX". Nothing for a malformed escape ("%4", "%zz") or a result that is
// not valid UTF-8 (the platform's removingPercentEncoding).
std::optional<std::string> percentDecode(std::string_view text);

// One item of a query: "name=value", or "name" alone (no value).
struct QueryItem {
    std::string name;
    std::optional<std::string> value;
    friend bool operator==(const QueryItem&, const QueryItem&) = default;
};

class Url {
public:
    // The empty reference: text "", no scheme, no host, empty path (no address parses to it).
    Url() = default;
    // The platform's URL(string:): nothing for an empty or unusable text (see above).
    static std::optional<Url> parse(std::string_view text);
    // URL(string:relativeTo:), resolved: the reference resolved against base (RFC 3986
    // section 5.2). An empty reference gives the base without its fragment.
    static std::optional<Url> parse(std::string_view reference, const Url& base);
    // This address as a base for reference.
    std::optional<Url> resolving(std::string_view reference) const { return parse(reference, *this); }
    // Nothing only when the result is not an address (an http reference "//" has no host).
    std::optional<Url> resolving(const Url& reference) const;

    // A letter followed by letters, digits, "+", "-" and ".".
    static bool isValidScheme(std::string_view scheme);

    // --- The whole address ---
    const std::string& text() const { return text_; }  // the canonical (absolute) string
    bool isAbsolute() const { return schemeEnd_ != npos; }  // has a scheme

    // --- Parts as written in the canonical text ---
    std::optional<std::string_view> scheme() const;   // without ":", case as written
    bool hasAuthority() const { return hostBegin_ != npos; }
    // The host without IPv6 brackets ("::1"), as written (not lower-cased); non-ASCII hosts
    // come back IDNA-encoded ("xn--..."). Absent without an authority; may be empty ("file:///").
    std::optional<std::string_view> host() const;
    bool hostIsIPv6() const { return hostIsIPv6_; }
    std::optional<int> port() const { return port_ < 0 ? std::nullopt : std::optional<int>(port_); }
    // The explicit port, else the scheme's well-known port (http/ws 80, https/wss 443,
    // ftp 21), else nothing. (Scope has its own rule for its checks.)
    std::optional<int> effectivePort() const;
    std::optional<std::string_view> percentEncodedUser() const;
    std::optional<std::string_view> percentEncodedPassword() const;
    std::string_view percentEncodedPath() const { return view(pathBegin_, pathEnd_); }
    std::optional<std::string_view> percentEncodedQuery() const;     // without "?"
    std::optional<std::string_view> percentEncodedFragment() const;  // without "#"

    // --- Decoded parts (the platform's accessors) ---
    std::optional<std::string> user() const;      // decoded (the encoded text if undecodable)
    std::optional<std::string> password() const;  // decoded (the encoded text if undecodable)
    // Percent-decoded; a final "/" is dropped except for the root "/"; a path whose escapes
    // do not decode to UTF-8 reads as "". The "/." written before a "//" path without an
    // authority is not part of the path (nor of percentEncodedPath()).
    std::string path() const;
    std::optional<std::string> query() const;     // decoded (the encoded text if undecodable)
    std::optional<std::string> fragment() const;  // decoded (the encoded text if undecodable)
    // The query split at "&", each item at its first "=". Names and values are
    // percent-decoded ("+" stays "+"); a name or value that does not decode to UTF-8 is
    // kept as written. Empty items ("a&&b") are kept. No query: nothing; "?" alone: empty.
    std::optional<std::vector<QueryItem>> queryItems() const;
    // The value of the first item with this exact name; nothing when there is none or it
    // has no value.
    std::optional<std::string> queryValue(std::string_view name) const;

    // --- Path helpers (on the decoded path) ---
    // "/a/b/" -> "b", "/" -> "/", "" -> "".
    std::string lastPathComponent() const;
    // Text after the last "." of the last component; "" for none, for a name ending in
    // "." and for a dot-file (".json").
    std::string pathExtension() const;
    // The folder: "/a/b" and "/a/b/" give "/a/", the root stays the root. The query and
    // fragment are dropped (it is the "." or ".." reference resolved).
    Url deletingLastPathComponent() const;
    // Appends one path component (percent-encoded as a path; a "/" in it stays a "/"),
    // with exactly one "/" between; query and fragment are kept. A "." or ".." segment
    // in it is resolved like any other (check outside text before appending it).
    Url appendingPathComponent(std::string_view component) const;

    friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_; }

private:
    friend class UrlComponents;
    friend struct UrlBuilder;
    static constexpr std::uint32_t npos = 0xFFFFFFFFu;
    std::string_view view(std::uint32_t b, std::uint32_t e) const {
        return std::string_view(text_).substr(b, e - b);
    }
    std::optional<std::string_view> optionalView(std::uint32_t b, std::uint32_t e) const {
        if (b == npos) return std::nullopt;
        return view(b, e);
    }

    std::string text_;
    // Positions in text_ (npos for an absent part).
    std::uint32_t schemeEnd_ = npos;                            // the ":" after the scheme
    std::uint32_t userBegin_ = npos, userEnd_ = npos;
    std::uint32_t passwordBegin_ = npos, passwordEnd_ = npos;
    std::uint32_t hostBegin_ = npos, hostEnd_ = npos;           // without brackets
    std::uint32_t pathBegin_ = 0, pathEnd_ = 0;                 // a "/." guard is not part of it
    std::uint32_t queryBegin_ = npos, queryEnd_ = npos;
    std::uint32_t fragmentBegin_ = npos;
    std::int32_t port_ = -1;
    bool hostIsIPv6_ = false;
};

// Parts of an address to build or change one, like the platform's URLComponents. Parts are
// held percent-encoded; the decoded setters encode what their part cannot hold. url() checks
// and canonicalises the result exactly as Url::parse does, so the text it gives is the text
// a later parse gives.
class UrlComponents {
public:
    UrlComponents() = default;
    explicit UrlComponents(const Url& url);
    // URLComponents(string:): the parts of text, not resolved against anything.
    static std::optional<UrlComponents> parse(std::string_view text);

    // The address, or nothing when the parts cannot form one: an invalid scheme, a
    // user, password or port without a host, a path not starting with "/" after a host,
    // a scheme-less first segment with ":", an encoded part holding characters its part
    // cannot hold, or anything Url::parse refuses. (A path starting with "//" without a
    // host is written after "/.", as Url::parse writes it.)
    std::optional<Url> url() const;
    std::optional<std::string> string() const;  // url()'s text

    // --- Decoded parts ---
    const std::optional<std::string>& scheme() const { return scheme_; }
    void setScheme(std::optional<std::string> scheme) { scheme_ = std::move(scheme); }
    std::optional<std::string> user() const;
    void setUser(std::optional<std::string_view> user);
    std::optional<std::string> password() const;
    void setPassword(std::optional<std::string_view> password);
    // Without IPv6 brackets; a host holding ":" is written in brackets. A non-ASCII host
    // is IDNA-encoded by url().
    const std::optional<std::string>& host() const { return host_; }
    void setHost(std::optional<std::string> host) { host_ = std::move(host); }
    std::optional<int> port() const { return port_; }
    void setPort(std::optional<int> port) { port_ = port; }
    std::string path() const;  // decoded, as written (a final "/" stays)
    void setPath(std::string_view path);  // encodes all but pchar and "/"
    std::optional<std::string> query() const;
    void setQuery(std::optional<std::string_view> query);
    std::optional<std::string> fragment() const;
    void setFragment(std::optional<std::string_view> fragment);

    // Decoded items ("+" stays "+"). Setting encodes each name and value for a query,
    // and also encodes "&", "=" (in names), "+" and "#" so that they survive readers that
    // take "+" for a space. An empty list gives the query "" (the text ends in "?");
    // nothing removes the query.
    std::optional<std::vector<QueryItem>> queryItems() const;
    void setQueryItems(const std::optional<std::vector<QueryItem>>& items);
    // Items as written, not decoded: rebuilding a query from them keeps every other
    // item's bytes untouched.
    std::optional<std::vector<QueryItem>> percentEncodedQueryItems() const;
    void setPercentEncodedQueryItems(const std::optional<std::vector<QueryItem>>& items);

    // --- Percent-encoded parts (checked by url(), not here) ---
    const std::optional<std::string>& percentEncodedUser() const { return user_; }
    void setPercentEncodedUser(std::optional<std::string> v) { user_ = std::move(v); }
    const std::optional<std::string>& percentEncodedPassword() const { return password_; }
    void setPercentEncodedPassword(std::optional<std::string> v) { password_ = std::move(v); }
    const std::string& percentEncodedPath() const { return path_; }
    void setPercentEncodedPath(std::string v) { path_ = std::move(v); }
    const std::optional<std::string>& percentEncodedQuery() const { return query_; }
    void setPercentEncodedQuery(std::optional<std::string> v) { query_ = std::move(v); }
    const std::optional<std::string>& percentEncodedFragment() const { return fragment_; }
    void setPercentEncodedFragment(std::optional<std::string> v) { fragment_ = std::move(v); }

private:
    std::optional<std::string> scheme_, user_, password_, host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_, fragment_;
};

}  // namespace Platform

ORVO_EXPORT_END
