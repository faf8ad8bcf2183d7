/*
 * Checks the pieces a live transcription server needs before and during a WebSocket connection.
 * Raw bytes first go through the head checks and parse(), which yields a request with a decoded
 * path, query items and lower-cased header names. Authorization and the upgrade test then read
 * that request, and the reply builders produce the exact bytes to send back. The remaining checks
 * cover fixed addresses, tokens, audio samples and name handling.
 */
#include "OrvoCore/LiveServer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using OrvoCore::HTTPRequest;
namespace Scribe = OrvoCore::Scribe;
namespace HTTPResponse = OrvoCore::HTTPResponse;

namespace {

// Records a failure if the head does not parse, but returns an empty request so the calling test
// can go on without reading an empty optional.
HTTPRequest parsed(const std::string& head) {
    auto request = HTTPRequest::parse(head);
    EXPECT_TRUE(request.has_value()) << head;
    return request.value_or(HTTPRequest{});
}

// Leaves a credential out when its argument is empty-optional, while an empty string is stored as
// an empty value. The header key is lower-case because parse() stores names that way.
HTTPRequest withCredentials(std::optional<std::string> queryToken, std::optional<std::string> authorization) {
    HTTPRequest request{"GET", std::string(Scribe::livePath), {}, {}};
    if (queryToken) request.query["access_token"] = *queryToken;
    if (authorization) request.headers["authorization"] = *authorization;
    return request;
}

}  // namespace

TEST(Scribe, FixedValues) {
    EXPECT_EQ(Scribe::livePaths(), (std::set<std::string, std::less<>>{"/v2/aiservices/scribe/live", "/aiservices/scribe/live"}));
    EXPECT_EQ(Scribe::bonjourTXT(), (std::map<std::string, std::string, std::less<>>{
                                        {"path", "/v2/aiservices/scribe/live"}, {"protocol", "live-asr"}, {"app", "orvo"}, {"v", "1"}}));
    EXPECT_EQ(Scribe::address("127.0.0.1", 8723), "ws://127.0.0.1:8723/v2/aiservices/scribe/live");
    EXPECT_EQ(Scribe::listenHost(false), "127.0.0.1");
    // No host is given here, in contrast to the loopback address above.
    EXPECT_EQ(Scribe::listenHost(true), std::nullopt);
}

TEST(Scribe, NewTokensAreUrlSafeAndFresh) {
    const std::string a = Scribe::newToken();
    const std::string b = Scribe::newToken();
    // 43 characters is what 32 bytes take in base64 without padding: 256 bits at 6 per character,
    // rounded up. The alphabet checked below has "-" and "_" where plain base64 uses "+" and "/",
    // which would need escaping in a query.
    EXPECT_EQ(a.size(), 43u);
    EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos) << a;
    EXPECT_NE(a, b);
}

TEST(Scribe, AuthorizesExactlyTheConfiguredToken) {
    const std::string token = "s3cr3t-Token_x";
    struct Case {
        const char* name;
        std::optional<std::string> query;
        std::optional<std::string> authorization;
        bool expected;
    };
    // A bearer header decides alone when there is one, even if it is wrong and the query item
    // right. Any other scheme is ignored and the query item is used. The scheme's capitals and the
    // blanks around the token do not matter, but the token itself must match in full.
    const std::vector<Case> cases = {
        {"query item", token, std::nullopt, true},
        {"bearer header, capitals and several blanks", std::nullopt, "BEARER    " + token + " \t", true},
        {"bearer header wins over a right query item", token, "Bearer wrong", false},
        {"bearer header wins over a wrong query item", "wrong", "bearer " + token, true},
        {"other scheme falls back to the query item", token, "Basic dXNlcjpwYXNz", true},
        {"other scheme, no query item", std::nullopt, "Basic " + token, false},
        {"one character more", token + "x", std::nullopt, false},
        {"one character less", token.substr(1), std::nullopt, false},
        {"no credentials", std::nullopt, std::nullopt, false},
        {"bearer without a space is no bearer", std::nullopt, "Bearer" + token, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Scribe::authorized(withCredentials(c.query, c.authorization), token), c.expected) << c.name;

    // An empty configured token authorizes nothing, not even empty credentials.
    EXPECT_FALSE(Scribe::authorized(withCredentials(std::nullopt, std::nullopt), ""));
    EXPECT_FALSE(Scribe::authorized(withCredentials("", std::nullopt), ""));
    EXPECT_FALSE(Scribe::authorized(withCredentials(std::nullopt, "Bearer "), ""));

    // The query item name is matched exactly.
    HTTPRequest request = withCredentials(std::nullopt, std::nullopt);
    // Unlike header names, query names keep their capitals, so this item is not seen as a token.
    request.query["Access_Token"] = token;
    EXPECT_FALSE(Scribe::authorized(request, token));
}

TEST(Scribe, SamplesFromLittleEndianPcm) {
    // Samples are signed 16-bit values, low byte first, divided by 32768: 00 80 is -32768 and
    // gives -1, FF 7F is 32767 and stays just under 1. The odd fifth byte is dropped. The explicit
    // length is needed because the text begins with a zero byte.
    EXPECT_EQ(Scribe::samples(std::string("\x00\x80\xFF\x7F\x01", 5)), (std::vector<float>{-1.0f, 32767.0f / 32768.0f}));
    EXPECT_EQ(Scribe::samples(std::string("\x01\x00\xFF\xFF", 4)), (std::vector<float>{1.0f / 32768.0f, -1.0f / 32768.0f}));
    // Half a sample yields nothing.
    EXPECT_TRUE(Scribe::samples(std::string("\x01", 1)).empty());
    EXPECT_TRUE(Scribe::samples("").empty());
}

TEST(Scribe, ModelLanguageAndLocalHost) {
    // The code is the first non-empty part between hyphens, lower-cased, so "-US" gives "us" and a
    // tag of hyphens alone gives an empty string.
    for (auto [tag, code] : std::vector<std::pair<std::string, std::string>>{
             {"en-US", "en"}, {"zh-Hant-TW", "zh"}, {"-US", "us"}, {"", ""}, {"---", ""}, {"DE", "de"}})
        EXPECT_EQ(Scribe::modelLanguage(tag), code) << tag;

    // Blanks and dots at both ends go first, then ".local" is added unless the name already ends
    // in it, in any capitals. A name with nothing left gives no host.
    EXPECT_EQ(Scribe::localHost(" \tMy-Mac. "), "My-Mac.local");
    EXPECT_EQ(Scribe::localHost("..studio.."), "studio.local");
    EXPECT_EQ(Scribe::localHost("Studio.LOCAL"), "Studio.LOCAL");
    EXPECT_EQ(Scribe::localHost("..."), std::nullopt);
    EXPECT_EQ(Scribe::localHost(" . "), std::nullopt);
    EXPECT_EQ(Scribe::localHost(std::nullopt), std::nullopt);
}

TEST(HTTPRequest, HeadLength) {
    // The 14 characters of the request line plus two CRLF pairs make 18. The blank line belongs to
    // the head, and "abc" after it does not.
    EXPECT_EQ(HTTPRequest::headLength("GET / HTTP/1.1\r\n\r\nabc"), 18u);
    EXPECT_EQ(HTTPRequest::headLength("GET / HTTP/1.1\r\n"), std::nullopt);
    EXPECT_EQ(HTTPRequest::headLength(""), std::nullopt);
}

TEST(HTTPRequest, RequestLine) {
    struct Case {
        const char* line;
        std::optional<std::string> method;
    };
    // The line must have exactly three parts, separated by one or more blanks, with a version of
    // HTTP/1.0 or HTTP/1.1 in capitals. The method is kept as written, so "get" stays lower-case.
    const std::vector<Case> cases = {
        {"GET  /x  HTTP/1.0", "GET"},
        {"get /x HTTP/1.1", "get"},
        {"GET /x HTTP/2", std::nullopt},
        {"GET /x", std::nullopt},
        {"GET /x http/1.1", std::nullopt},
        {"GET /x HTTP/1.1 extra", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // The rest of the head is the same valid text each time, so only the request line can
        // cause a refusal.
        auto request = HTTPRequest::parse(std::string(c.line) + "\r\nHost: a\r\n\r\n");
        EXPECT_EQ(request ? std::optional(request->method) : std::nullopt, c.method) << c.line;
    }
    EXPECT_EQ(HTTPRequest::parse("GET /x HTTP/1.1\r\nHost: a\r\n"), std::nullopt);            // no blank line yet
    // 0xC3 opens a two-byte sequence, and 0x28, a plain "(", cannot complete it.
    EXPECT_EQ(HTTPRequest::parse("GET /\xC3\x28 HTTP/1.1\r\n\r\n"), std::nullopt);            // not UTF-8
    EXPECT_TRUE(HTTPRequest::parse("GET / HTTP/1.1\r\n\r\n\xFF\xFE").has_value());            // bytes after the head are not read
}

TEST(HTTPRequest, HeaderLines) {
    // Names are trimmed and lower-cased, and a repeated name keeps its last value. A line without
    // a colon is skipped, and only the first colon separates, so the address after "URL" survives.
    // A line that starts with a blank counts as a header of its own, not as a continuation of
    // "Host".
    HTTPRequest request = parsed(
        "GET / HTTP/1.1\r\nX-A: 1\r\nx-a: 2\r\njunk\r\nHost : a \r\n Folded:\tv w \r\nEmpty:\r\nURL: http://x:1/\r\n\r\n");
    EXPECT_EQ(request.headers, (std::map<std::string, std::string, std::less<>>{
                                   {"x-a", "2"}, {"host", "a"}, {"folded", "v w"}, {"empty", ""}, {"url", "http://x:1/"}}));
}

TEST(HTTPRequest, TargetPathAndQuery) {
    HTTPRequest request = parsed("GET /v2/aiservices/scribe/live?lang=a%2Bb&flag&x=1&x=2&plus=a+b HTTP/1.1\r\n\r\n");
    EXPECT_EQ(request.path, "/v2/aiservices/scribe/live");
    // A "+" stays a plus and is not read as a blank, whether sent bare or as %2B. An item without
    // "=" gets an empty value, and the last of two equal names wins.
    EXPECT_EQ(request.query, (std::map<std::string, std::string, std::less<>>{
                                 {"lang", "a+b"}, {"flag", ""}, {"x", "2"}, {"plus", "a+b"}}));

    EXPECT_EQ(parsed("GET /a%20b/%C3%A9 HTTP/1.1\r\n\r\n").path, "/a b/é");
    // A full address as the target is reduced to its path, so it can be compared like a short one.
    EXPECT_EQ(parsed("GET http://h:8723/aiservices/scribe/live?access_token=t HTTP/1.1\r\n\r\n").path,
              "/aiservices/scribe/live");
    // A target that is no address is kept as sent, with no query.
    HTTPRequest odd = parsed("GET 1:x?a=b HTTP/1.1\r\n\r\n");
    // A scheme cannot begin with a digit, so "1:x" does not read as an address and the "?" is not
    // split off either.
    EXPECT_EQ(odd.path, "1:x?a=b");
    EXPECT_TRUE(odd.query.empty());
}

TEST(HTTPRequest, BoundsTheHead) {
    const std::string line = "GET / HTTP/1.1\r\n";
    // This head is complete, but the filler alone already reaches the bound, so it is refused for
    // its size.
    std::string big = line + "X: " + std::string(HTTPRequest::maxHeadLength, 'a') + "\r\n\r\n";
    EXPECT_EQ(HTTPRequest::parse(big), std::nullopt);
    EXPECT_TRUE(HTTPRequest::headTooLarge(big));
    // No blank line has come and the bound is used up, so waiting for more is pointless. One byte
    // less, as in the next check, may still be an unfinished head.
    EXPECT_TRUE(HTTPRequest::headTooLarge(std::string(HTTPRequest::maxHeadLength, 'a')));
    EXPECT_FALSE(HTTPRequest::headTooLarge(std::string(HTTPRequest::maxHeadLength - 1, 'a')));
    // The head ends early here; the long run after it is body and does not count.
    EXPECT_FALSE(HTTPRequest::headTooLarge(line + "\r\n" + std::string(HTTPRequest::maxHeadLength, 'a')));

    // A head of exactly the bound still parses.
    std::string exact = line + "X: ";
    // The 4 leaves room for the two closing CRLF pairs, so the total lands exactly on the bound.
    exact += std::string(HTTPRequest::maxHeadLength - exact.size() - 4, 'a') + "\r\n\r\n";
    ASSERT_EQ(exact.size(), HTTPRequest::maxHeadLength);
    EXPECT_TRUE(HTTPRequest::parse(exact).has_value());
    EXPECT_FALSE(HTTPRequest::headTooLarge(exact));
}

TEST(HTTPRequest, WebSocketUpgradeAndProtocols) {
    // Left without its closing blank line so that each case can add or omit the key header.
    // "Connection" holds a list here, in which "Upgrade" only has to be one entry.
    const std::string upgrade =
        "GET /v2/aiservices/scribe/live HTTP/1.1\r\nConnection: keep-alive, Upgrade\r\nUpgrade: WebSocket\r\n";
    EXPECT_TRUE(parsed(upgrade + "Sec-WebSocket-Key: k\r\n\r\n").isWebSocketUpgrade());
    EXPECT_FALSE(parsed(upgrade + "\r\n").isWebSocketUpgrade());
    // substr(3) cuts off "GET" to put a lower-case method in its place; the method must match
    // exactly, though the "WebSocket" value above may have capitals.
    EXPECT_FALSE(parsed("get" + upgrade.substr(3) + "Sec-WebSocket-Key: k\r\n\r\n").isWebSocketUpgrade());
    EXPECT_FALSE(parsed("GET / HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket2\r\nSec-WebSocket-Key: k\r\n\r\n")
                     .isWebSocketUpgrade());
    EXPECT_FALSE(parsed("GET / HTTP/1.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: k\r\n\r\n").isWebSocketUpgrade());

    // The list is split at commas and trimmed, and empty entries are dropped. Order, capitals and
    // repeats stay as the client sent them.
    EXPECT_EQ(parsed("GET / HTTP/1.1\r\nSec-WebSocket-Protocol: live-asr, , Other ,live-asr\r\n\r\n").offeredProtocols(),
              (std::vector<std::string>{"live-asr", "Other", "live-asr"}));
    EXPECT_TRUE(parsed("GET / HTTP/1.1\r\n\r\n").offeredProtocols().empty());
}

TEST(HTTPResponse, PlainReply) {
    // The length counts bytes, and "é" takes two in UTF-8. Extra headers follow the standard ones
    // in byte order, which puts capitals before small letters.
    EXPECT_EQ(HTTPResponse::plain(401, "Unauthorized", "é", {{"b", "2"}, {"WWW-Authenticate", "Bearer"}, {"a", "1"}}),
              "HTTP/1.1 401 Unauthorized\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 2\r\n"
              "Connection: close\r\nWWW-Authenticate: Bearer\r\na: 1\r\nb: 2\r\n\r\né");
    EXPECT_EQ(HTTPResponse::plain(404, "Not Found", ""),
              "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 0\r\n"
              "Connection: close\r\n\r\n");
}

TEST(HTTPResponse, SwitchingReply) {
    // The key used below and this accept value are the sample pair from RFC 6455, so the hash is
    // checked against an independent result. The text stops before the blank line, letting each
    // case append its protocol line.
    const std::string accept = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n";
    EXPECT_EQ(HTTPResponse::switching("dGhlIHNhbXBsZSBub25jZQ==", std::nullopt), accept + "\r\n");
    // An empty protocol still writes its header line; only a missing one leaves the line out.
    EXPECT_EQ(HTTPResponse::switching("dGhlIHNhbXBsZSBub25jZQ==", ""), accept + "Sec-WebSocket-Protocol: \r\n\r\n");
    EXPECT_EQ(HTTPResponse::switching("dGhlIHNhbXBsZSBub25jZQ==", "live-asr"),
              accept + "Sec-WebSocket-Protocol: live-asr\r\n\r\n");
}

TEST(HTTPResponse, TextFromRequestsCannotAddHeaderLines) {
    // A lone LF survives request parsing (lines split at CRLF only) and would start a new
    // header line if echoed as is.
    HTTPRequest request = parsed("GET / HTTP/1.1\r\nSec-WebSocket-Protocol: live-asr\nSet-Cookie: x=1\r\n\r\n");
    auto offered = request.offeredProtocols();
    // Has to stop the test on failure, because front() on an empty list is undefined.
    ASSERT_EQ(offered.size(), 1u);
    std::string reply = HTTPResponse::switching("k", offered.front());
    EXPECT_EQ(reply.find("\nSet-Cookie"), std::string::npos) << reply;
    // The line feed has become a blank, so the offered text stays on a single header line.
    EXPECT_NE(reply.find("Sec-WebSocket-Protocol: live-asr Set-Cookie: x=1\r\n\r\n"), std::string::npos) << reply;

    // CR and LF are each replaced by one blank, hence two blanks after "Bad" and inside the name
    // but one inside the value. This covers the reason, header names and header values alike.
    std::string plain = HTTPResponse::plain(400, "Bad\r\nX: y", "body", {{"N\r\name", "v\nw"}});
    EXPECT_EQ(plain, "HTTP/1.1 400 Bad  X: y\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 4\r\n"
                     "Connection: close\r\nN  ame: v w\r\n\r\nbody");
}
