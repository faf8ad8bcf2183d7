#pragma once
// The pure steps of signing in to a remote MCP server with OAuth 2.0 and PKCE: reading
// the server's challenge, the metadata addresses to try, the checks that tie a resource,
// an issuer and an endpoint to the server, the proof key, the authorization address, the
// loopback answer and the token reply. The host makes every request, generates the
// random bytes and the state, runs the loopback listener and stores the tokens.
//
// Paths are taken as written in the address (percent-escapes kept), so an escaped "?"
// or "/" in a server's path never turns into a query or a new segment when a metadata
// address is built from it.
#include "OrvoCore/Export.hpp"
#include "OrvoCore/MCPConfig.hpp"
#include "Platform/Date.hpp"
#include "Platform/Json.hpp"
#include "Platform/Url.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore::MCPOAuth {

// The result of a sign-in. It holds secrets: the host keeps it in secure storage and
// never writes it to a plain file or a log.
struct Tokens {
    std::string access;
    std::optional<std::string> refresh;
    std::optional<Platform::Date> expires;  // absent: no known expiry
    std::string tokenEndpoint;
    std::string clientID;
    std::optional<std::string> clientSecret;
    std::string resource;

    Tokens(std::string access, std::optional<std::string> refresh, std::optional<Platform::Date> expires,
           std::string tokenEndpoint, std::string clientID, std::optional<std::string> clientSecret,
           std::string resource);

    // True when the access token expires less than 60 seconds after `now` (or already has).
    bool isStale(Platform::Date now) const;

    friend bool operator==(const Tokens&, const Tokens&) = default;

    // JSON object keyed by the field names; "refresh", "expires" and "clientSecret" are
    // left out when absent, and the expiry is ISO 8601 UTC text that reads back to the
    // same instant. fromJson throws Platform::Json::DecodeError for a missing required
    // key or a value of the wrong kind (null counts as absent for the optional ones).
    static Tokens fromJson(const Platform::Json::Value& value);
    Platform::Json::Value toJson() const;
};

// The value of one parameter of a WWW-Authenticate header (the name matched in any
// letter case), or nothing.
std::optional<std::string> challenge(std::string_view header, std::string_view parameter);

// The protected-resource metadata addresses to try for a server, in order.
std::vector<Platform::Url> resourceMetadata(const Platform::Url& server);
// The authorization-server metadata addresses to try for an issuer, in order.
std::vector<Platform::Url> serverMetadata(const Platform::Url& issuer);

// Scheme and host compared without regard to case, an explicit port only equal to the
// same explicit port (https with ":443" is another origin than https without a port).
bool sameOrigin(const Platform::Url& a, const Platform::Url& b);
// Whether a resource identifier covers the server: same origin and a path that is the
// resource's path or lies below it.
bool covers(std::string_view resource, const Platform::Url& server);
// Issuers compared exactly, one trailing "/" ignored on each.
bool sameIssuer(std::string_view a, std::string_view b);
// A metadata value as an endpoint address: https with a host, or http to localhost,
// 127.0.0.1 or ::1. Nothing for anything else.
std::optional<Platform::Url> endpoint(const Platform::Json::Value& value);

// The PKCE code verifier: the bytes in base64url without padding.
std::string verifier(const std::vector<std::uint8_t>& randomBytes);
// The S256 code challenge of a verifier.
std::string challenge(std::string_view verifier);

// name=value pairs joined with "&", names and values percent-encoded so that only the
// RFC 3986 unreserved characters stay as they are (a space is "%20").
std::string form(const std::vector<std::pair<std::string, std::string>>& pairs);

// The address to open in the browser, or nothing when it does not parse. An endpoint
// with a fragment gives nothing as well: the parameters would land in the fragment and
// never reach the server.
std::optional<Platform::Url> authorizationURL(const Platform::Url& endpoint, std::string_view clientID,
                                              std::string_view redirect, std::string_view state,
                                              std::string_view codeChallenge, std::string_view resource,
                                              std::optional<std::string_view> scope = std::nullopt);

// The authorization code of the loopback request target ("/callback?code=...&state=...").
// Throws MCPServerConfig::Problem when the target is not the sign-in answer, belongs to
// another sign-in, came from another issuer, carries an error or has no code.
std::string callback(std::string_view target, std::string_view state,
                     std::optional<std::string_view> issuer = std::nullopt);

// The tokens of a token endpoint's reply. The refresh token falls back to the previous
// one's. Throws MCPServerConfig::Problem when the reply has no access token.
Tokens tokens(std::string_view reply, std::string_view tokenEndpoint, std::string_view clientID,
              std::optional<std::string_view> clientSecret, std::string_view resource,
              const std::optional<Tokens>& previous, Platform::Date now);

}  // namespace OrvoCore::MCPOAuth

ORVO_EXPORT_END
