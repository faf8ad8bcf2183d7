#pragma once
// The live-transcription server's protocol kit, first layer: the fixed values of the
// protocol and the host's settings, access tokens, the HTTP request head that opens a
// connection and the two kinds of reply. The host owns the socket, the advertisement,
// the token it keeps and the audio; everything here is a pure computation.
#include "OrvoCore/Export.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

struct HTTPRequest;

namespace Scribe {

inline constexpr std::string_view subprotocol = "live-asr";
// The canonical request path, used in addresses and in the advertisement.
inline constexpr std::string_view livePath = "/v2/aiservices/scribe/live";
inline constexpr std::int64_t defaultPort = 8723;
inline constexpr double maxSession = 7200;   // seconds
inline constexpr double idleTimeout = 30;    // seconds
inline constexpr std::int64_t sampleRate = 16000;
inline constexpr std::string_view bonjourType = "_scribe-live._tcp";

// Every request path accepted for the live endpoint: the canonical one and the one
// without "/v2". Built once.
const std::set<std::string, std::less<>>& livePaths();
// The advertisement's TXT record: "path", "protocol", "app" and "v". Built once.
const std::map<std::string, std::string, std::less<>>& bonjourTXT();

// A new access token: 32 bytes from the secure random source in URL-safe Base64 without
// padding (43 characters). Throws std::runtime_error when the system generator fails.
std::string newToken();

// Whether the request carries exactly this token: a bearer "authorization" header wins
// over the "access_token" query item. Compared without an early exit, so the time taken
// depends only on the lengths. An empty token authorizes nothing.
bool authorized(const HTTPRequest& request, std::string_view token);

// Signed 16-bit little-endian samples as floats from -1 to just under 1 (value / 32768).
// A last odd byte is ignored.
std::vector<float> samples(std::string_view pcm16);

// The bare language code of a tag, in lower case: "en-US" gives "en", "" gives "".
std::string modelLanguage(std::string_view tag);

// Where to listen: absent (every interface) on the network, else "127.0.0.1".
std::optional<std::string> listenHost(bool network);

// "ws://host:port/v2/aiservices/scribe/live"; the host is used as it is.
std::string address(std::string_view host, std::int64_t port);

// A computer name in the ".local" domain: trimmed of blanks and tabs, then of dots, with
// ".local" added unless it already ends so (in any letter case). Absent for an absent name
// or one with nothing left.
std::optional<std::string> localHost(std::optional<std::string_view> name);

}  // namespace Scribe

// The head of the HTTP request that opens a connection.
struct HTTPRequest {
    // The longest request head read; a client that sends more without finishing its
    // head is refused (see headTooLarge).
    static constexpr std::size_t maxHeadLength = 65536;

    std::string method;  // as sent
    std::string path;    // percent-decoded
    std::map<std::string, std::string, std::less<>> query;    // last value of each name wins
    std::map<std::string, std::string, std::less<>> headers;  // names in lower case, values trimmed

    // Reads the head of the bytes received so far; bytes after the blank line are not
    // looked at. Absent for an incomplete or malformed head: no blank line yet, a head that
    // is not UTF-8 or is longer than maxHeadLength, a request line without exactly three
    // blank-separated pieces, or a version not beginning with "HTTP/1.".
    static std::optional<HTTPRequest> parse(std::string_view bytes);
    // The length of the head including its blank line, once it has all arrived.
    static std::optional<std::size_t> headLength(std::string_view bytes);
    // True once the bytes received can no longer hold a head within maxHeadLength: the host
    // stops reading and answers 431 rather than buffering without end.
    static bool headTooLarge(std::string_view bytes);

    // A GET with "upgrade: websocket", a "connection" header containing "upgrade" (any
    // letter case) and a "sec-websocket-key" header.
    bool isWebSocketUpgrade() const;
    // The "sec-websocket-protocol" header split at ",", pieces trimmed, empty ones dropped.
    std::vector<std::string> offeredProtocols() const;

    friend bool operator==(const HTTPRequest&, const HTTPRequest&) = default;
};

// Replies to the opening request, as bytes ready to be written to the connection.
//
// A reply is never split by what it carries: a CR or LF in the reason phrase, a header name
// or value, or the echoed protocol is written as a blank, so no text a caller passes on from
// a request can add header lines of its own.
namespace HTTPResponse {

// A plain-text reply that closes the connection; the extra headers are written after
// "Connection: close", sorted by name.
std::string plain(std::int64_t status, std::string_view reason, std::string_view body,
                  const std::map<std::string, std::string, std::less<>>& extra = {});

// The 101 reply accepting the upgrade; `key` is the request's "sec-websocket-key" value and
// `protocol`, when present (even empty), the subprotocol the server accepts.
std::string switching(std::string_view key, std::optional<std::string_view> protocol);

}  // namespace HTTPResponse

}  // namespace OrvoCore

ORVO_EXPORT_END
