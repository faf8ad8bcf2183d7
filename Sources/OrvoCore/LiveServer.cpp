/*
 * Takes a client's opening HTTP bytes as far as a reply, with token, audio and address helpers
 * beside it. A caller gathers bytes and can ask headTooLarge whether to give up; parse turns a
 * finished head into a request, which isWebSocketUpgrade, offeredProtocols and Scribe::authorized
 * then query by lower-case header name. HTTPResponse::plain and HTTPResponse::switching write the
 * answer. Nothing about a connection is kept between calls, so parse searches from the first byte
 * each time; two constant tables are built on first use.
 */
#include "OrvoCore/LiveServer.hpp"

#include "OrvoCore/WebSocketWire.hpp"
#include "Platform/Base64.hpp"
#include "Platform/Random.hpp"
#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

#include <algorithm>

namespace OrvoCore {

namespace {

constexpr std::string_view headEnd = "\r\n\r\n";

// The pieces are views into text, which must outlive them. A run of separators counts as one, so
// "GET  /x HTTP/1.1" with two blanks still gives three pieces. After the last piece start is one
// past text.size(), which ends the loop.
std::vector<std::string_view> splitDroppingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// Text put on a reply line: a CR or LF would end the line (or the head) early.
std::string oneLine(std::string_view text) {
    std::string out(text);
    std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

}  // namespace

// ------------------------------------------------------------------ Scribe

namespace Scribe {

// std::less<> allows lookups by string_view without building a string. The returned reference
// stays valid until the program exits.
const std::set<std::string, std::less<>>& livePaths() {
    static const std::set<std::string, std::less<>> paths{std::string(livePath), "/aiservices/scribe/live"};
    return paths;
}

const std::map<std::string, std::string, std::less<>>& bonjourTXT() {
    static const std::map<std::string, std::string, std::less<>> record{
        {"path", std::string(livePath)},
        {"protocol", std::string(subprotocol)},
        {"app", "orvo"},
        {"v", "1"},
    };
    return record;
}

std::string newToken() {
    // The URL-safe alphabet lets the token stand in an "access_token" query item without
    // percent-encoding.
    return Platform::Base64::encodeURL(Platform::Random::bytes(32));
}

bool authorized(const HTTPRequest& request, std::string_view token) {
    if (token.empty()) return false;
    std::string candidate;
    if (auto item = request.query.find("access_token"); item != request.query.end()) candidate = item->second;
    // Read after the query so that a bearer header replaces its value; a header with another
    // scheme leaves the query's token standing. Only the scheme is compared in lower case: the
    // token is cut from the original header, after the 7 characters of "bearer ", because its
    // letter case matters.
    if (auto header = request.headers.find("authorization"); header != request.headers.end()) {
        if (Platform::Text::lowercased(header->second).starts_with("bearer "))
            candidate = Platform::Text::trimmingWhitespace(Platform::Text::dropFirst(header->second, 7));
    }
    // Also keeps candidate[i] in range in the loop below, which runs over the token's length.
    if (candidate.size() != token.size()) return false;
    // No early exit: the time depends on the length only.
    volatile unsigned char difference = 0;
    // Equal bytes XOR to 0, and the OR keeps any set bit to the end: 'a' against 'c' gives 0x61 ^
    // 0x63 = 0x02, after which difference cannot return to 0.
    for (std::size_t i = 0; i < token.size(); ++i)
        difference = difference | static_cast<unsigned char>(candidate[i] ^ token[i]);
    return difference == 0;
}

std::vector<float> samples(std::string_view pcm16) {
    std::vector<float> out;
    out.reserve(pcm16.size() / 2);
    for (std::size_t i = 0; i + 1 < pcm16.size(); i += 2) {
        // Both bytes pass through an unsigned type, so one of 0x80 or more cannot spread its sign
        // over the other. Bytes 00 80 make 0x8000, which reads as -32768 and gives -1.0; bytes FF
        // 7F make 32767 and give about 0.99997.
        auto low = static_cast<std::uint8_t>(pcm16[i]);
        auto high = static_cast<std::uint8_t>(pcm16[i + 1]);
        auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
        out.push_back(static_cast<float>(value) / 32768.0f);
    }
    return out;
}

std::string modelLanguage(std::string_view tag) {
    auto pieces = splitDroppingEmpty(tag, '-');
    if (pieces.empty()) return {};
    return Platform::Text::lowercased(pieces.front());
}

std::optional<std::string> listenHost(bool network) {
    if (network) return std::nullopt;
    return std::string("127.0.0.1");
}

std::string address(std::string_view host, std::int64_t port) {
    std::string out = "ws://";
    out += host;
    out += ':';
    out += std::to_string(port);
    out += livePath;
    return out;
}

std::optional<std::string> localHost(std::optional<std::string_view> name) {
    if (!name) return std::nullopt;
    std::string trimmed = Platform::Text::trimmingWhitespace(*name);
    // Blanks went first and dots go second, so " Studio. " ends as "Studio.local". Once this
    // search finds a character that is not a dot, the one from the end must find one too.
    std::size_t first = trimmed.find_first_not_of('.');
    if (first == std::string::npos) return std::nullopt;
    std::size_t last = trimmed.find_last_not_of('.');
    trimmed = trimmed.substr(first, last - first + 1);
    if (Platform::Text::lowercased(trimmed).ends_with(".local")) return trimmed;
    return trimmed + ".local";
}

}  // namespace Scribe

// ------------------------------------------------------------------ HTTPRequest

std::optional<std::size_t> HTTPRequest::headLength(std::string_view bytes) {
    std::size_t at = bytes.find(headEnd);
    if (at == std::string_view::npos) return std::nullopt;
    return at + headEnd.size();
}

bool HTTPRequest::headTooLarge(std::string_view bytes) {
    // Only the first maxHeadLength bytes need searching: a head ending later is too long.
    auto length = headLength(bytes.substr(0, maxHeadLength));
    if (length) return false;
    // With no end found, 65535 bytes may still grow into an acceptable head, but 65536 cannot.
    return bytes.size() >= maxHeadLength;
}

std::optional<HTTPRequest> HTTPRequest::parse(std::string_view bytes) {
    auto length = headLength(bytes.substr(0, maxHeadLength));
    if (!length) return std::nullopt;
    std::string_view head = bytes.substr(0, *length - headEnd.size());
    if (!Platform::Text::isValidUtf8(head)) return std::nullopt;

    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        std::size_t end = head.find("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(head.substr(start));
            break;
        }
        lines.push_back(head.substr(start, end - start));
        start = end + 2;
    }

    auto pieces = splitDroppingEmpty(lines.front(), ' ');
    if (pieces.size() != 3 || !pieces[2].starts_with("HTTP/1.")) return std::nullopt;

    HTTPRequest request;
    request.method = std::string(pieces[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Only the first colon separates, so "Host: localhost:8723" keeps its port in the value. A
        // line without a colon is passed over, and a repeated name keeps its last value.
        std::size_t colon = lines[i].find(':');
        if (colon == std::string_view::npos) continue;
        std::string name = Platform::Text::lowercased(Platform::Text::trimmingWhitespace(lines[i].substr(0, colon)));
        request.headers[std::move(name)] = Platform::Text::trimmingWhitespace(lines[i].substr(colon + 1));
    }

    const std::string_view target = pieces[1];
    if (auto components = Platform::UrlComponents::parse(target)) {
        request.path = components->path();
        if (auto items = components->queryItems()) {
            for (auto& item : *items) request.query[std::move(item.name)] = item.value.value_or(std::string());
        }
    } else {
        // A target the URL parser rejects does not fail the request: it becomes the path,
        // undecoded, and the query stays empty.
        request.path = std::string(target);
    }
    return request;
}

bool HTTPRequest::isWebSocketUpgrade() const {
    if (method != "GET") return false;
    auto header = [&](std::string_view name) {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : Platform::Text::lowercased(it->second);
    };
    // "connection" may hold a list such as "keep-alive, Upgrade", hence the search inside it,
    // while "upgrade" has to match as a whole.
    return header("upgrade") == "websocket" && header("connection").find("upgrade") != std::string::npos &&
           headers.contains("sec-websocket-key");
}

std::vector<std::string> HTTPRequest::offeredProtocols() const {
    std::vector<std::string> out;
    auto it = headers.find("sec-websocket-protocol");
    if (it == headers.end()) return out;
    for (auto piece : splitDroppingEmpty(it->second, ',')) {
        std::string trimmed = Platform::Text::trimmingWhitespace(piece);
        if (!trimmed.empty()) out.push_back(std::move(trimmed));
    }
    return out;
}

// ------------------------------------------------------------------ HTTPResponse

namespace HTTPResponse {

std::string plain(std::int64_t status, std::string_view reason, std::string_view body,
                  const std::map<std::string, std::string, std::less<>>& extra) {
    std::string out = "HTTP/1.1 ";
    out += std::to_string(status);
    out += ' ';
    out += oneLine(reason);
    out += "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: ";
    out += std::to_string(body.size());
    out += "\r\nConnection: close\r\n";
    // The map's byte order is the order of Unicode scalar values for UTF-8 names.
    for (const auto& [name, value] : extra) {
        out += oneLine(name);
        out += ": ";
        out += oneLine(value);
        out += "\r\n";
    }
    out += "\r\n";
    out += body;
    return out;
}

std::string switching(std::string_view key, std::optional<std::string_view> protocol) {
    std::string out = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ";
    out += WebSocketWire::accept(key);
    out += "\r\n";
    if (protocol) {
        out += "Sec-WebSocket-Protocol: ";
        out += oneLine(*protocol);
        out += "\r\n";
    }
    out += "\r\n";
    return out;
}

}  // namespace HTTPResponse

}  // namespace OrvoCore
