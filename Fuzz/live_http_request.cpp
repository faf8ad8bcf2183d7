// Any bytes as the start of a connection: reading the request head never crashes, stays
// within its bound, and the replies built from what it read keep their own line structure.
#include "OrvoCore/LiveServer.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Every CR is followed by LF and every LF follows a CR; the head ends once, at the end.
void checkReplyHead(const std::string& reply, bool headOnly) {
    std::size_t end = reply.find("\r\n\r\n");
    if (end == std::string::npos) std::abort();
    if (headOnly && end + 4 != reply.size()) std::abort();
    for (std::size_t i = 0; i < end + 4; ++i) {
        if (reply[i] == '\r' && (i + 1 >= reply.size() || reply[i + 1] != '\n')) std::abort();
        if (reply[i] == '\n' && (i == 0 || reply[i - 1] != '\r')) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto length = OrvoCore::HTTPRequest::headLength(bytes);
    bool tooLarge = OrvoCore::HTTPRequest::headTooLarge(bytes);
    auto request = OrvoCore::HTTPRequest::parse(bytes);
    if (length && *length > size) std::abort();
    if (!request) return 0;
    if (!length || *length > OrvoCore::HTTPRequest::maxHeadLength || tooLarge) std::abort();

    (void)request->isWebSocketUpgrade();
    (void)OrvoCore::Scribe::authorized(*request, "token-value");
    (void)OrvoCore::Scribe::modelLanguage(request->path);
    auto key = request->headers.find("sec-websocket-key");
    std::string_view keyText = key == request->headers.end() ? std::string_view() : std::string_view(key->second);
    for (const auto& protocol : request->offeredProtocols()) {
        if (protocol.empty()) std::abort();
        checkReplyHead(OrvoCore::HTTPResponse::switching(keyText, protocol), true);
    }
    checkReplyHead(OrvoCore::HTTPResponse::switching(keyText, std::nullopt), true);
    checkReplyHead(OrvoCore::HTTPResponse::plain(400, request->method, request->path,
                                                 {{request->path, request->method}}),
                   false);
    return 0;
}
