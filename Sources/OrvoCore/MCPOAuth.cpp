/*
 * Builds and checks the texts that pass between host, browser and servers during a sign-in, using
 * free functions that share no mutable state, so the host carries each result to the next step.
 * Metadata addresses lead to endpoints, an endpoint and a proof key go into the browser address,
 * and the code from the loopback answer is exchanged for a reply that becomes a Tokens value.
 * Building and comparing addresses both rest on one origin text, so they agree on letter case,
 * ports and IPv6 hosts. Address helpers answer bad input with an empty result, while callback and
 * tokens throw a Problem.
 */
#include "OrvoCore/MCPOAuth.hpp"

#include "Platform/Base64.hpp"
#include "Platform/Digest.hpp"
#include "Platform/Numbers.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <cstdio>

namespace OrvoCore::MCPOAuth {

namespace Json = Platform::Json;
using Json::Value;
using Platform::Url;
using Problem = MCPServerConfig::Problem;

// ---------------------------------------------------------------- tokens

Tokens::Tokens(std::string access, std::optional<std::string> refresh, std::optional<Platform::Date> expires,
               std::string tokenEndpoint, std::string clientID, std::optional<std::string> clientSecret,
               std::string resource)
    : access(std::move(access)), refresh(std::move(refresh)), expires(expires), tokenEndpoint(std::move(tokenEndpoint)),
      clientID(std::move(clientID)), clientSecret(std::move(clientSecret)), resource(std::move(resource)) {}

// Tokens without an expiry never count as stale. With an expiry of 1000, a now of 940 leaves
// exactly 60 seconds and gives false; 941 leaves 59 and gives true.
bool Tokens::isStale(Platform::Date now) const {
    return expires && expires->secondsSince1970 - now.secondsSince1970 < 60;
}

Tokens Tokens::fromJson(const Value& value) {
    if (!value.is_object()) throw Json::DecodeError("the tokens are not a JSON object");
    const Json::FieldReader fields(value, Json::Wording::text);
    std::optional<Platform::Date> expires;
    if (auto text = fields.optionalText("expires")) {
        // An expiry that is present but unreadable rejects the whole value, because treating it as
        // absent would make isStale return false for good.
        expires = Platform::Iso8601::parse(*text);
        if (!expires) throw Json::DecodeError("\"expires\" is not a date");
    }
    return Tokens(fields.text("access"), fields.optionalText("refresh"), expires, fields.text("tokenEndpoint"),
                  fields.text("clientID"), fields.optionalText("clientSecret"), fields.text("resource"));
}

Value Tokens::toJson() const {
    // The four required keys are written even when their text is empty. An optional key appears
    // only when set, so an absent value and an empty one stay distinct in the stored form.
    Value out{{"access", access}, {"tokenEndpoint", tokenEndpoint}, {"clientID", clientID}, {"resource", resource}};
    if (refresh) out["refresh"] = *refresh;
    if (expires) out["expires"] = Platform::Iso8601::formatRoundTrip(*expires);
    if (clientSecret) out["clientSecret"] = *clientSecret;
    return out;
}

// ---------------------------------------------------------------- challenge header

std::optional<std::string> challenge(std::string_view header, std::string_view parameter) {
    // The name is matched literally: every ASCII character that is not a letter or a
    // digit is written as an escape of its code.
    std::string name;
    for (char c : parameter) {
        // std::isalnum is defined for unsigned char values, and a plain char can be negative from
        // 0x80 up. Those bytes are copied unchanged, which keeps UTF-8 sequences whole, while "_"
        // becomes "\x{5F}".
        auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && !std::isalnum(u)) {
            char escape[12];
            std::snprintf(escape, sizeof escape, "\\x{%02X}", u);
            name += escape;
        } else {
            name += c;
        }
    }
    std::optional<Platform::Regex> pattern;
    try {
        // The name must open the header or follow white space or a comma, so "scope" is not found
        // inside "x_scope". Group 1 takes a quoted value, which may hold spaces and commas; group
        // 2 takes a bare one up to the next space or comma. From scope="a b", x=1 the parameter
        // "scope" yields a b.
        pattern.emplace("(?:^|[\\s,])" + name + "\\s*=\\s*(?:\"([^\"]*)\"|([^\\s,]+))",
                        Platform::Regex::Options{.caseInsensitive = true, .timeLimit = 10});
    } catch (const std::invalid_argument&) {
        return std::nullopt;  // a name that is not UTF-8
    }
    auto match = pattern->firstMatch(header);
    if (!match) return std::nullopt;
    if (match->groups.size() > 1 && match->groups[1]) return match->groups[1];
    if (match->groups.size() > 2 && match->groups[2]) return match->groups[2];
    return std::nullopt;
}

// ---------------------------------------------------------------- addresses

namespace {

// Scheme (https when none) and host in lower case, and the port only when the address
// names one. An IPv6 host keeps its brackets so that the origin reads back as an address.
std::string origin(const Url& url) {
    std::string out = url.scheme() ? Platform::Text::asciiLowercased(*url.scheme()) : std::string("https");
    out += "://";
    std::string host = url.host() ? Platform::Text::asciiLowercased(*url.host()) : std::string();
    if (url.hostIsIPv6()) host = "[" + host + "]";
    out += host;
    if (auto port = url.port()) out += ":" + std::to_string(*port);
    return out;
}

// Text that does not parse is skipped silently, so the metadata lists can come out shorter than
// the number of attempts, or empty.
void appendParsed(std::vector<Url>& list, const std::string& text) {
    if (auto url = Url::parse(text)) list.push_back(std::move(*url));
}

// Returns a view into the argument, so that text must outlive the result. Just one slash goes:
// "/a//" becomes "/a/".
std::string_view droppingOneSlash(std::string_view text) {
    if (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return text;
}

}  // namespace

std::vector<Url> resourceMetadata(const Url& server) {
    // The path without one trailing "/", so "/" and no path are both empty.
    std::string path(droppingOneSlash(server.percentEncodedPath()));
    std::string base = origin(server) + "/.well-known/oauth-protected-resource";
    std::vector<Url> list;
    // The server's path follows the well-known part: "/mcp/" is tried as
    // "/.well-known/oauth-protected-resource/mcp", then without "/mcp". With an empty path both
    // would be the same address, so it is added once.
    appendParsed(list, base + path);
    if (!path.empty()) appendParsed(list, base);
    return list;
}

std::vector<Url> serverMetadata(const Url& issuer) {
    std::string_view path = issuer.percentEncodedPath();
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    std::string o = origin(issuer);
    std::vector<Url> list;
    if (!path.empty()) {
        // For the issuer path "/t" the order is "/.well-known/oauth-authorization-server/t",
        // "/.well-known/openid-configuration/t", then "/t/.well-known/openid-configuration".
        // Without a path the last two would coincide, hence only two attempts in the other branch.
        appendParsed(list, o + "/.well-known/oauth-authorization-server" + std::string(path));
        appendParsed(list, o + "/.well-known/openid-configuration" + std::string(path));
        appendParsed(list, o + std::string(path) + "/.well-known/openid-configuration");
    } else {
        appendParsed(list, o + "/.well-known/oauth-authorization-server");
        appendParsed(list, o + "/.well-known/openid-configuration");
    }
    return list;
}

bool sameOrigin(const Url& a, const Url& b) { return origin(a) == origin(b); }

bool covers(std::string_view resource, const Url& server) {
    auto r = Url::parse(resource);
    if (!r || !sameOrigin(*r, server)) return false;
    std::string_view rp = droppingOneSlash(r->percentEncodedPath());
    std::string_view sp = server.percentEncodedPath();
    // A resource without a path, or with just "/", covers the whole origin.
    if (rp.empty() || sp == rp) return true;
    // The character after the shared prefix must be a slash, so "/mcp" covers "/mcp/x" but not
    // "/mcp2". The length test runs first and keeps that index in range.
    return sp.size() > rp.size() && sp.substr(0, rp.size()) == rp && sp[rp.size()] == '/';
}

// Plain text comparison with no parsing, so a difference in letter case makes two issuers differ,
// even in the host.
bool sameIssuer(std::string_view a, std::string_view b) { return droppingOneSlash(a) == droppingOneSlash(b); }

std::optional<Url> endpoint(const Value& value) {
    // This test has to come first, since get_ref throws for a value of another kind.
    if (!value.is_string()) return std::nullopt;
    auto url = Url::parse(value.get_ref<const std::string&>());
    if (!url || !url->host() || !url->scheme()) return std::nullopt;
    if (*url->scheme() == "https") return url;
    if (*url->scheme() == "http") {
        std::string host = Platform::Text::asciiLowercased(*url->host());
        // The whole host is compared, so a longer name that merely starts with "localhost" is
        // refused. The IPv6 loopback is accepted with and without brackets.
        if (host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]") return url;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- proof key

std::string verifier(const std::vector<std::uint8_t>& randomBytes) {
    // The caller's byte count sets the length: 32 bytes give 43 characters, the shortest verifier
    // PKCE allows.
    return Platform::Base64::encodeURL(randomBytes);
}

std::string challenge(std::string_view verifier) {
    // The hash runs over the verifier's text, not over the random bytes behind it, because the
    // server repeats it on the text it receives.
    return Platform::Base64::encodeURL(Platform::Digest::sha256(verifier));
}

// ---------------------------------------------------------------- requests

std::string form(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0) out += '&';
        // Escaping both sides keeps a "&" or "=" inside a value from splitting the pair: "a b"
        // with "c&d" becomes "a%20b=c%26d". Order and repeated names are kept.
        out += Platform::percentEncodeBytes(pairs[i].first, Platform::UrlCharacterSet::unreserved());
        out += '=';
        out += Platform::percentEncodeBytes(pairs[i].second, Platform::UrlCharacterSet::unreserved());
    }
    return out;
}

std::optional<Url> authorizationURL(const Url& endpoint, std::string_view clientID, std::string_view redirect,
                                    std::string_view state, std::string_view codeChallenge, std::string_view resource,
                                    std::optional<std::string_view> scope) {
    if (endpoint.percentEncodedFragment()) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> pairs{
        {"response_type", "code"},
        {"client_id", std::string(clientID)},
        {"redirect_uri", std::string(redirect)},
        {"state", std::string(state)},
        {"code_challenge", std::string(codeChallenge)},
        {"code_challenge_method", "S256"},
        {"resource", std::string(resource)},
    };
    if (scope && !scope->empty()) pairs.emplace_back("scope", std::string(*scope));
    const std::string& text = endpoint.text();
    // An endpoint may already carry a query, in which case the parameters are added to it:
    // "/auth?x=1" continues as "&response_type=code". This relies on the fragment test above, as
    // the text is appended at the very end.
    return Url::parse(text + (text.find('?') != std::string::npos ? "&" : "?") + form(pairs));
}

// ---------------------------------------------------------------- answers

std::string callback(std::string_view target, std::string_view state, std::optional<std::string_view> issuer) {
    // The request target holds only a path and a query, so a fixed scheme and host are put in
    // front to make it parse as an address.
    auto url = Url::parse("http://127.0.0.1" + std::string(target));
    if (!url || url->path() != "/callback") throw Problem("Not a sign-in answer");

    auto sentState = url->queryValue("state");
    // Checked before the error and the code are read, so text from an answer to some other sign-in
    // is never shown or used.
    if (!sentState || *sentState != state) throw Problem("The sign-in answer doesn't belong to this sign-in");

    auto iss = url->queryValue("iss");
    // The issuers are compared only when the answer names one and the caller expects one;
    // otherwise this step is passed over.
    if (iss && issuer && !sameIssuer(*iss, *issuer)) throw Problem("The sign-in answer came from another server");

    if (auto error = url->queryValue("error")) {
        // The server's own description wins over the fixed wordings, even for "access_denied".
        if (auto description = url->queryValue("error_description")) throw Problem(*description);
        if (*error == "access_denied") throw Problem("Sign-in was cancelled");
        throw Problem("Sign-in failed: " + *error);
    }

    auto code = url->queryValue("code");
    if (!code || code->empty()) throw Problem("The sign-in answer has no code");
    return *code;
}

namespace {

constexpr double earliestExpiry = -62167219200.0;  // 0000-01-01T00:00:00Z
constexpr double latestExpiry = 253402300799.0;    // 9999-12-31T23:59:59Z

// Whether the text is a number in decimal notation: an optional sign, digits with an
// optional fraction (at least one digit in all), an optional exponent. The general
// number reader also takes hexadecimal ("0x10"), "inf" and "nan".
bool isDecimalNumber(std::string_view text) {
    std::size_t i = 0;
    // Advances the shared position past a run of digits and returns its length, so a result of 0
    // means that none stood there.
    auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i - from;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t count = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        // Digits on both sides of the point count together: "5." and ".5" pass, "." does not.
        count += digits();
    }
    if (count == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    // Anything left over, such as the "s" in "60s", makes the text no number.
    return i == text.size();
}

// "expires_in" as seconds: a JSON number or a text that reads as a decimal number. A
// value that is not finite, or that puts the expiry beyond what a date can hold, counts
// as no expiry.
std::optional<double> expiresIn(const Value& reply) {
    auto it = reply.find("expires_in");
    if (it == reply.end()) return std::nullopt;
    std::optional<double> seconds;
    if (it->is_number()) seconds = it->get<double>();
    else if (it->is_string() && isDecimalNumber(it->get_ref<const std::string&>()))
        seconds = Platform::Numbers::parseDouble(it->get_ref<const std::string&>());
    if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
    return seconds;
}

}  // namespace

Tokens tokens(std::string_view reply, std::string_view tokenEndpoint, std::string_view clientID,
              std::optional<std::string_view> clientSecret, std::string_view resource,
              const std::optional<Tokens>& previous, Platform::Date now) {
    auto parsed = Json::tryParse(reply);
    // A reply that is not a JSON object is handled as an empty one, so it ends in the general
    // "Sign-in failed" and not in a parse error.
    const Value object = parsed && parsed->is_object() ? std::move(*parsed) : Value::object();

    auto access = Json::stringMember(object, "access_token");
    if (access && !access->empty()) {
        std::optional<std::string> refresh = Json::stringMember(object, "refresh_token");
        // A renewal reply may leave out the refresh token when the old one stays valid. Without
        // this fallback the next renewal would have nothing to send.
        if (!refresh && previous) refresh = previous->refresh;
        std::optional<Platform::Date> expires;
        if (auto seconds = expiresIn(object)) {
            // Kept within the years 0000 to 9999, which the stored form can hold, so the
            // tokens read back with the same expiry.
            double at = now.secondsSince1970 + *seconds;
            // With now at 1700000000, 3600 seconds give 1700003600, while 1e12 seconds are cut to
            // latestExpiry. A sum that overflows to infinity leaves the tokens without an expiry.
            if (std::isfinite(at)) expires = Platform::Date{std::fmin(std::fmax(at, earliestExpiry), latestExpiry)};
        }
        return Tokens(*access, std::move(refresh), expires, std::string(tokenEndpoint), std::string(clientID),
                      clientSecret ? std::optional<std::string>(*clientSecret) : std::nullopt, std::string(resource));
    }
    // Reached only without a usable access token, and an empty one counts as missing. The most
    // specific message available is thrown.
    if (auto description = Json::stringMember(object, "error_description")) throw Problem(*description);
    if (auto error = Json::stringMember(object, "error")) throw Problem("Sign-in failed: " + *error);
    throw Problem("Sign-in failed");
}

}  // namespace OrvoCore::MCPOAuth
