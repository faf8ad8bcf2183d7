/*
 * Exercises both ends of an MCP conversation: the client side that builds and sorts JSON-RPC
 * messages, the parser that turns bytes into server-sent events, and the server that answers one
 * line with at most one line. Server tests hand handle a line and a tool callback, usually from a
 * Recorder, which notes the call and returns a prepared result, so both the reply and whether a
 * tool ran can be checked. Most server replies are compared as exact text, so key order and
 * spacing count there, while client messages are mostly compared as parsed JSON. The event parser
 * carries state from byte to byte, so a stream that should start clean needs a new parser.
 */
#include "OrvoCore/MCP.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace OrvoCore;
using nlohmann::json;
using Kind = MCPMessage::Incoming::Kind;

namespace {

// ---------------------------------------------------------------- client messages

TEST(MCPMessage, BuildsRequestsAndNotifications) {
    // A request keeps its empty params as {}, whereas the notification below leaves the member out
    // when there is nothing in it.
    EXPECT_EQ(MCPMessage::request(3, "tools/list", json::object()),
              json::parse(R"({"jsonrpc":"2.0","id":3,"method":"tools/list","params":{}})"));
    EXPECT_EQ(MCPMessage::notification("notifications/initialized", json::object()),
              json::parse(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
    EXPECT_EQ(MCPMessage::notification("n", json{{"a", 1}}), json::parse(R"({"jsonrpc":"2.0","method":"n","params":{"a":1}})"));
    // The protocol version offered is fixed by the code. The second argument is the client's own
    // version and goes into clientInfo.
    EXPECT_EQ(MCPMessage::initialize(1, "2.4"),
              json::parse(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25",
                  "capabilities":{},"clientInfo":{"name":"Orvo","version":"2.4"}}})"));
}

TEST(MCPMessage, DataIsCompactWithoutEscapedSlashes) {
    auto bytes = MCPMessage::data(MCPMessage::request(1, "tools/call", json{{"name", "a/b"}}));
    EXPECT_EQ(json::parse(bytes), MCPMessage::request(1, "tools/call", json{{"name", "a/b"}}));
    // JSON also allows "/" to be written as "\/", and both parse to the same value, so this has to
    // be checked on the raw text.
    EXPECT_NE(bytes.find("\"a/b\""), std::string::npos);
    // No name or value in this message contains a space, so one found here would come from the
    // layout.
    EXPECT_EQ(bytes.find(' '), std::string::npos);
    // The byte FF never occurs in UTF-8. Such text can't be written as JSON, and the caller gets
    // an exception rather than broken output.
    EXPECT_THROW(MCPMessage::data(json{{"bad", std::string("\xFF")}}), Platform::Json::EncodeError);
}

// The method decides first. With an id that isn't null the message is a request, and the result
// already holds the reply to send back; with a null or missing id it is a notice. Without a text
// method it is an answer to one of our requests, and then the id must be a number.
TEST(MCPMessage, SortsIncomingMessages) {
    using In = MCPMessage::Incoming;
    // A request's id is echoed whatever its shape, even an array. An answer's id is brought into
    // the 64-bit range: 3.9 becomes 3, and both 1e300 and 18446744073709551615 become INT64_MAX. A
    // result that isn't an object becomes an empty one. An error counts when it is an object, and
    // then it outweighs a result beside it; the text "bad" is passed over. Input that fits none of
    // this gives nothing, without an exception.
    struct Case {
        const char* bytes;
        In expected;
    } cases[] = {
        {R"({"jsonrpc":"2.0","id":"abc","method":"ping"})", In::asked(json::parse(R"({"jsonrpc":"2.0","id":"abc","result":{}})"))},
        {R"({"jsonrpc":"2.0","id":7,"method":"roots/list"})",
         In::asked(json::parse(R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"Orvo doesn't offer roots/list"}})"))},
        {R"({"id":[1,{"x":null}],"method":"sampling/createMessage"})",
         In::asked(json::parse(R"({"jsonrpc":"2.0","id":[1,{"x":null}],"error":{"code":-32601,
             "message":"Orvo doesn't offer sampling/createMessage"}})"))},
        {R"({"method":"notifications/progress","id":null})", In::notice("notifications/progress")},
        {R"({"method":"notifications/tools/list_changed"})", In::notice("notifications/tools/list_changed")},
        {R"({"jsonrpc":"2.0","id":3,"result":{"tools":[]}})", In::result(3, json::parse(R"({"tools":[]})"))},
        {R"({"jsonrpc":"2.0","id":3})", In::result(3, json::object())},
        {R"({"id":3,"result":5})", In::result(3, json::object())},
        {R"({"id":3.9,"result":{}})", In::result(3, json::object())},
        {R"({"id":-2,"result":{}})", In::result(-2, json::object())},
        {R"({"id":1e300,"result":{}})", In::result(INT64_MAX, json::object())},
        {R"({"id":18446744073709551615,"result":{}})", In::result(INT64_MAX, json::object())},
        {R"({"id":4,"error":{"code":-32000}})", In::failure(4, "The server answered with an error")},
        {R"({"id":4,"error":{"message":"Boom"},"result":{"a":1}})", In::failure(4, "Boom")},
        {R"({"id":4,"error":"bad"})", In::result(4, json::object())},
        {R"({"id":4,"method":5,"result":{"a":1}})", In::result(4, json::parse(R"({"a":1})"))},
        {R"({"id":"4","result":{}})", In::nothing()},
        {R"({"id":true,"result":{}})", In::nothing()},
        {R"([{"id":1,"result":{}}])", In::nothing()},
        {R"("text")", In::nothing()},
        {"not json", In::nothing()},
        {"", In::nothing()},
    };
    for (const auto& c : cases) EXPECT_EQ(MCPMessage::parse(c.bytes), c.expected) << c.bytes;
}

TEST(MCPMessage, HostileNestingIsNothing) {
    // The brackets are balanced, so this is well-formed JSON and its depth is the sole reason to
    // refuse it. Following 100000 levels by recursion could exhaust the stack and end the process.
    std::string deep = R"({"method":"x","id":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_EQ(MCPMessage::parse(deep).kind, Kind::nothing);
}

TEST(MCPMessage, NormalisesToolResults) {
    // The text items are joined with a line feed into "text", and other items stay in the content
    // without adding to it. One item that isn't an object, like "b", empties the whole content.
    // isError is true just for a JSON true, so "yes" gives false. structuredContent is copied
    // whenever it is present, even as null, because absent and null mean different things.
    struct Case {
        const char* result;
        const char* expected;
    } cases[] = {
        {R"({"content":[{"type":"text","text":"a"},{"type":"image","data":"..."},{"type":"text","text":"b"}]})",
         R"({"content":[{"type":"text","text":"a"},{"type":"image","data":"..."},{"type":"text","text":"b"}],
             "isError":false,"text":"a\nb"})"},
        {R"({})", R"({"content":[],"isError":false,"text":""})"},
        {R"({"content":[{"type":"text","text":"a"},"b"],"isError":true})", R"({"content":[],"isError":true,"text":""})"},
        {R"({"content":{"type":"text"},"isError":"yes"})", R"({"content":[],"isError":false,"text":""})"},
        {R"({"content":[{"type":"text","text":5},{"type":"TEXT","text":"x"},{"text":"y"},{"type":"text","text":""}]})",
         R"({"content":[{"type":"text","text":5},{"type":"TEXT","text":"x"},{"text":"y"},{"type":"text","text":""}],
             "isError":false,"text":""})"},
        {R"({"structuredContent":null})", R"({"content":[],"isError":false,"text":"","structuredContent":null})"},
        {R"({"structuredContent":[1,"a"]})", R"({"content":[],"isError":false,"text":"","structuredContent":[1,"a"]})"},
    };
    // Both sides are parsed JSON, so key order and the line breaks in the expected text don't
    // matter.
    for (const auto& c : cases) EXPECT_EQ(MCPMessage::toolResult(json::parse(c.result)), json::parse(c.expected)) << c.result;
}

// ---------------------------------------------------------------- server-sent events

using Event = MCPEventParser::Event;

// Feeds the stream one byte at a time and gathers the events in order. The parser belongs to the
// caller and keeps its state afterwards, so a test can go on feeding it.
std::vector<Event> feedAll(MCPEventParser& parser, std::string_view stream) {
    std::vector<Event> events;
    // char may be signed, in which case the byte FF would be -1. The cast gives the parser the
    // values 0 to 255.
    for (char c : stream)
        if (auto event = parser.feed(static_cast<std::uint8_t>(c))) events.push_back(*event);
    return events;
}

// A new parser for every stream keeps an id from one case out of the next.
std::vector<Event> events(std::string_view stream) {
    MCPEventParser parser;
    return feedAll(parser, stream);
}

// Takes the data first because most expected events have nothing else. Event itself holds the id
// before the data.
Event event(std::string data, std::optional<std::string> id = std::nullopt, std::optional<std::int64_t> retry = std::nullopt) {
    return Event{std::move(id), std::move(data), retry};
}

TEST(MCPEventParser, EventAtTheBlankLineOnly) {
    MCPEventParser parser;
    std::string_view first = "data: {\"a\":1}\n";
    // This line feed ends the data line but not the event. Returning it here would split an event
    // that has more lines to come.
    EXPECT_TRUE(feedAll(parser, first).empty());
    auto last = parser.feed('\n');
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(*last, event("{\"a\":1}"));
}

TEST(MCPEventParser, Streams) {
    // The UTF-8 form of U+FFFD, the replacement character. A stray FF becomes one of these, and so
    // does the cut-off sequence E2 82 as a whole, not one for each of its bytes.
    const std::string fffd = "\xEF\xBF\xBD";
    // One space after the colon is dropped, so "data:  x" gives " x". A blank line yields an event
    // if there is data, an id or a retry. The id lasts beyond its block, so once it is set even an
    // extra blank line gives an event, while a retry ends with its block. A retry that can't be
    // read clears an earlier one; 9223372036854775808 is one more than 64 bits can hold. A
    // byte-order mark becomes part of the first field name, so that line is ignored.
    struct Case {
        const char* name;
        std::string stream;
        std::vector<Event> expected;
    } cases[] = {
        {"two data lines", "data: x\ndata: y\n\n", {event("x\ny")}},
        {"space after the colon is optional", "data:x\n\ndata: x\n\ndata:  x\n\n", {event("x"), event("x"), event(" x")}},
        {"comment alone", ": keep-alive\n\n", {}},
        {"id alone", "id: 5\n\n", {event("", "5")}},
        {"retry alone", "retry: 3000\n\n", {event("", std::nullopt, 3000)}},
        {"id carried on", "id: 5\ndata: a\n\ndata: z\n\n\n", {event("a", "5"), event("z", "5"), event("", "5")}},
        {"empty id is present", "id:\n\n", {event("", "")}},
        {"bad retry clears, next block starts clear", "retry: 100\nretry: abc\ndata: a\n\ndata: b\n\n", {event("a"), event("b")}},
        {"retry per block", "retry: 100\ndata: a\n\ndata: b\n\n", {event("a", std::nullopt, 100), event("b")}},
        {"signed retry", "retry: +7\n\nretry: -7\n\nretry: 7 \n\nretry: 9223372036854775808\n\n",
         {event("", std::nullopt, 7), event("", std::nullopt, -7)}},
        {"line without a colon", "data\n\n", {}},
        {"empty data value", "data:\n\n", {event("")}},
        {"empty data lines are kept", "data:\ndata:\n\n", {event("\n")}},
        {"event field ignored", "event: message\ndata: a\n\n", {event("a")}},
        {"names are case-sensitive", "Data: a\nID: 1\n\n", {}},
        {"value keeps later colons", "data: a: b\n\n", {event("a: b")}},
        {"invalid UTF-8", "data: a\xFF" "b\xE2\x82\n\n", {event("a" + fffd + "b" + fffd)}},
        {"byte-order mark is not removed", "\xEF\xBB\xBF" "data: x\n\ndata: y\n\n", {event("y")}},
        {"no event at the end of the stream", "data: x\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(events(c.stream), c.expected) << c.name;
}

TEST(MCPEventParser, LineEndsAgree) {
    // This gives three events: "a\nb" with id 1, "c" with id 1 and retry 5, and an empty one from
    // the extra blank line, which still carries id 1.
    const std::string lf = "id: 1\ndata: a\ndata: b\n\nretry: 5\ndata: c\n\n\n";
    auto expected = events(lf);
    // If this count were wrong, the comparisons below would merely show that the variants agree
    // with a bad result.
    ASSERT_EQ(expected.size(), 3u);
    // Rebuilds the stream with other line ends. pick receives the number of the line feed, counted
    // from 0, and returns what to put in its place.
    auto with = [&](auto pick) {
        std::string out;
        int n = 0;
        for (char c : lf) {
            if (c == '\n') out += pick(n++);
            else out += c;
        }
        return out;
    };
    std::string ends[] = {"\r\n", "\r", "\n"};
    EXPECT_EQ(events(with([](int) { return std::string("\r\n"); })), expected);
    EXPECT_EQ(events(with([](int) { return std::string("\r"); })), expected);
    // The ends take turns as "\r\n", "\r", "\n". This works because text stands between each lone
    // "\r" and the "\n" that follows it in this stream; side by side the two would merge into one
    // line end.
    EXPECT_EQ(events(with([&](int n) { return ends[n % 3]; })), expected);
    // "\r\n" is one line end, never a line end followed by a blank line.
    EXPECT_TRUE(events("data: a\r\n").empty());
    // Two whole line ends: the first closes the data line, and the second is the blank line that
    // releases the event.
    EXPECT_EQ(events("data: a\r\n\r\n"), std::vector<Event>{event("a")});
    // A carriage return after a line feed is a line end of its own.
    EXPECT_EQ(events("data: a\n\r"), std::vector<Event>{event("a")});
}

// ---------------------------------------------------------------- the launcher's server

MCP::Server sampleServer() {
    // The two tools named echo show that the list keeps duplicates in their order. The "a/b" in
    // the first one's schema shows that slashes stay unescaped in replies.
    return MCP::Server("Orvo", "2.4", "Use the tools.",
                       {MCP::Tool("shot", "Takes a screenshot.", json{{"type", "object"}}),
                        MCP::Tool("echo", "Says it back.", json::parse(R"({"type":"object","properties":{"a/b":{}}})")),
                        MCP::Tool("echo", "A second tool of the same name.", json::object())});
}

// Stands in for the real tools: it notes what the server asks for and answers with whatever result
// holds at that moment.
struct Recorder {
    // There is no lock around this, so the callback is meant for tests that call the server from
    // one thread.
    std::vector<std::pair<std::string, json>> calls;
    MCP::Result result{"done"};
    MCP::ToolCall callback() {
        // The lambda captures this, so the Recorder must outlive the callback. It reads result
        // when it is called, so a test may change result between calls.
        return [this](const std::string& name, const json& arguments) {
            calls.emplace_back(name, arguments);
            return result;
        };
    }
};

TEST(MCPServer, AnswersLines) {
    // The id is null because none could be taken from the line. The keys are in alphabetical order
    // because nlohmann's json keeps its objects sorted, and the expected replies in this test rely
    // on that.
    const std::string parseError = R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";
    // nullopt means that no line is sent back. Having an id decides this, and here a null id
    // counts as having one, unlike in MCPMessage::parse. So {"id":null} gets an error, while
    // {"method":5} gets silence. Valid JSON that isn't an object is answered as a parse error,
    // batches included. The id is returned in its own form, such as 2.5 or "a/1".
    struct Case {
        const char* line;
        std::optional<std::string> reply;
    } cases[] = {
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":"a/1","method":"ping","params":5})", R"({"id":"a/1","jsonrpc":"2.0","result":{}})"},
        {R"({"id":2.5,"method":"ping"})", R"({"id":2.5,"jsonrpc":"2.0","result":{}})"},
        {"not json", parseError},
        {"[]", parseError},
        {"5", parseError},
        {R"([{"id":1,"method":"ping"}])", parseError},
        {"", parseError},
        {R"({"id":2})", R"({"error":{"code":-32600,"message":"Invalid request"},"id":2,"jsonrpc":"2.0"})"},
        {R"({"id":null})", R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"id":3,"method":["ping"]})", R"({"error":{"code":-32600,"message":"Invalid request"},"id":3,"jsonrpc":"2.0"})"},
        {R"({"method":5})", std::nullopt},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", std::nullopt},
        {R"({"method":"nope/never"})", std::nullopt},
        {R"({"id":9,"method":"resources/list"})",
         R"({"error":{"code":-32601,"message":"Method not found: resources/list"},"id":9,"jsonrpc":"2.0"})"},
        {R"({"id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":4,"method":"tools/call","params":{"name":"nope"}})",
         R"({"error":{"code":-32602,"message":"Unknown tool nope"},"id":4,"jsonrpc":"2.0"})"},
        {R"({"id":4,"method":"tools/call","params":{"name":7}})",
         R"({"error":{"code":-32602,"message":"Unknown tool "},"id":4,"jsonrpc":"2.0"})"},
        {R"({"id":4,"method":"tools/call"})", R"({"error":{"code":-32602,"message":"Unknown tool "},"id":4,"jsonrpc":"2.0"})"},
        {R"({"id":4,"method":"tools/call","params":{"name":"Echo"}})",
         R"({"error":{"code":-32602,"message":"Unknown tool Echo"},"id":4,"jsonrpc":"2.0"})"},
        {R"({"id":5,"method":"tools/list"})",
         R"({"id":5,"jsonrpc":"2.0","result":{"tools":[{"description":"Takes a screenshot.","inputSchema":{"type":"object"},"name":"shot"},)"
         R"({"description":"Says it back.","inputSchema":{"properties":{"a/b":{}},"type":"object"},"name":"echo"},)"
         R"({"description":"A second tool of the same name.","inputSchema":{},"name":"echo"}]}})"},
    };
    auto server = sampleServer();
    Recorder recorder;
    for (const auto& c : cases) EXPECT_EQ(server.handle(c.line, recorder.callback()), c.reply) << c.line;
    // Unknown tool names, including "Echo" with a capital, are refused before the callback is
    // reached.
    EXPECT_TRUE(recorder.calls.empty());
}

TEST(MCPServer, HostileLinesGetParseError) {
    Recorder recorder;
    auto server = sampleServer();
    std::string deep = R"({"id":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"method":"ping"})";
    // The bad byte sits in a member that ping has no use for, yet the whole line is refused.
    std::string badUtf8 = "{\"id\":1,\"method\":\"ping\",\"x\":\"\xFF\"}";
    // 1e999 is too large for a double, so the number can't be read and the reply has a null id.
    // The third line is wrapped in std::string because a braced list in a for loop needs a single
    // type.
    for (const auto& line : {deep, badUtf8, std::string(R"({"id":1e999,"method":"ping"})")})
        EXPECT_EQ(server.handle(line, recorder.callback()),
                  R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})");
}

TEST(MCPServer, InitializeNegotiatesTheVersion) {
    auto server = sampleServer();
    Recorder recorder;
    // The two older versions listed first are accepted and repeated back. An unknown version, a
    // number, a missing one or params that aren't an object get 2025-11-25, so the client gets an
    // offer rather than an error.
    struct Case {
        const char* params;
        const char* version;
    } cases[] = {
        {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"},
        {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
        {R"({"protocolVersion":"2099-01-01"})", "2025-11-25"},
        {R"({"protocolVersion":20250618})", "2025-11-25"},
        {R"({})", "2025-11-25"},
        {R"("2025-06-18")", "2025-11-25"},
    };
    for (const auto& c : cases) {
        // The params are pasted in as raw JSON, which allows a row to use something other than an
        // object.
        auto line = R"({"id":1,"method":"initialize","params":)" + std::string(c.params) + "}";
        auto reply = server.handle(line, recorder.callback());
        ASSERT_TRUE(reply) << c.params;
        EXPECT_EQ(json::parse(*reply)["result"],
                  json::parse(R"({"protocolVersion":")" + std::string(c.version) +
                              R"(","capabilities":{"tools":{"listChanged":false}},"serverInfo":{"name":"Orvo","version":"2.4"},
                                 "instructions":"Use the tools."})"))
            << c.params;
    }
    // Instructions are always present, also when empty.
    MCP::Server quiet("S", "1", "", {});
    auto reply = quiet.handle(R"({"id":1,"method":"initialize"})", recorder.callback());
    ASSERT_TRUE(reply);
    // Searching the raw text shows that the member is there; reading it from a parsed copy with []
    // would create it if it were missing.
    EXPECT_NE(reply->find(R"("instructions":"")"), std::string::npos);
}

TEST(MCPServer, CallsTools) {
    auto server = sampleServer();
    Recorder recorder;
    // The length is given because the bytes contain a zero, at which a plain literal would end.
    // The five bytes 89 50 4E 47 00 become "iVBORwA=" in base64.
    recorder.result = MCP::Result("done", {std::string("\x89PNG\0", 5), "ab"});
    auto reply = server.handle(R"({"id":"c1","method":"tools/call","params":{"name":"echo","arguments":{"x":[1]}}})",
                               recorder.callback());
    ASSERT_TRUE(reply);
    // The text comes first, then the images in their order. The media type is fixed and not taken
    // from the data: "ab" is no picture and is still labelled image/png.
    EXPECT_EQ(*reply, R"({"id":"c1","jsonrpc":"2.0","result":{"content":[{"text":"done","type":"text"},)"
                      R"({"data":"iVBORwA=","mimeType":"image/png","type":"image"},{"data":"YWI=","mimeType":"image/png","type":"image"}],)"
                      R"("isError":false}})");
    // The calls are read by index below, so the test has to stop here if the tool didn't run.
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].first, "echo");
    EXPECT_EQ(recorder.calls[0].second, json::parse(R"({"x":[1]})"));

    // Arguments that are not an object reach the tool as an empty object; an empty
    // text still comes first, and a failure is a normal result with isError.
    recorder.result = MCP::Result::failure("");
    reply = server.handle(R"({"id":2,"method":"tools/call","params":{"name":"shot","arguments":[1,2]}})", recorder.callback());
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"","type":"text"}],"isError":true}})");
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[1].second, json::object());

    // A call without an id is a notification: the tool does not run.
    EXPECT_EQ(server.handle(R"({"method":"tools/call","params":{"name":"shot"}})", recorder.callback()), std::nullopt);
    // The count is unchanged from the call before, so the tool was not run.
    EXPECT_EQ(recorder.calls.size(), 2u);
}

TEST(MCPServer, ToolTextThatIsNotUTF8StillGetsAReply) {
    auto server = sampleServer();
    Recorder recorder;
    // The literal is split because "b" is a hexadecimal digit and would otherwise be read as part
    // of the \xFF escape.
    recorder.result = MCP::Result("a\xFF" "b");
    auto reply = server.handle(R"({"id":1,"method":"tools/call","params":{"name":"shot"}})", recorder.callback());
    ASSERT_TRUE(reply);
    // The bad byte is replaced by U+FFFD before the reply is written. Without that, the writer
    // could not encode the text, and the client would be left without an answer to its id.
    EXPECT_EQ(json::parse(*reply)["result"]["content"][0]["text"], "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(json::parse(*reply)["id"], 1);
}

TEST(MCPServer, RepliesAndLines) {
    // The keys are sorted at both levels, although b was given before a.
    EXPECT_EQ(MCP::reply(json(nullptr), json{{"b", 1}, {"a", "x/y"}}), R"({"id":null,"jsonrpc":"2.0","result":{"a":"x/y","b":1}})");
    // Passing a code and a message instead of a result makes this overload build an error reply.
    EXPECT_EQ(MCP::reply(json("7"), -32000, "No"), R"({"error":{"code":-32000,"message":"No"},"id":"7","jsonrpc":"2.0"})");
    // A whole number held as a double is written without its fraction.
    EXPECT_EQ(MCP::line(json{{"z", 1.0}, {"a", json::array()}}), R"({"a":[],"z":1})");
    // NaN has no JSON form. It gives an empty object rather than an exception, and so does the
    // broken UTF-8 in the next check.
    EXPECT_EQ(MCP::line(json{{"n", std::numeric_limits<double>::quiet_NaN()}}), "{}");
    EXPECT_EQ(MCP::line(json{{"t", std::string("\xC3")}}), "{}");
}

// Calls do not wait for one another: two calls whose tools each wait for the other
// to have started both finish.
TEST(MCPServer, CallsRunAtTheSameTime) {
    auto server = sampleServer();
    // Guards started, which both tool calls change and read from their own threads.
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    MCP::ToolCall call = [&](const std::string& name, const json&) {
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        // Waiting releases the mutex, which lets the other call in to raise started to 2. The call
        // that arrives second finds the condition already true and doesn't wait. If the server ran
        // calls one after another, the first would give up after 10 seconds and answer "alone", so
        // the test would fail instead of hanging.
        bool both = changed.wait_for(lock, std::chrono::seconds(10), [&] { return started == 2; });
        return MCP::Result(name + (both ? " overlapped" : " alone"));
    };
    // Each thread writes its own variable, and they are read after both joins, so they need no
    // lock.
    std::optional<std::string> a, b;
    std::thread first([&] { a = server.handle(R"({"id":1,"method":"tools/call","params":{"name":"shot"}})", call); });
    std::thread second([&] { b = server.handle(R"({"id":2,"method":"tools/call","params":{"name":"echo"}})", call); });
    // Both threads are joined before any ASSERT, because that macro returns from the test on
    // failure, and destroying a thread that is still joinable ends the whole program.
    first.join();
    second.join();
    ASSERT_TRUE(a && b);
    // Finding the tool's own name also shows that the two replies were not swapped between the
    // threads.
    EXPECT_NE(a->find("shot overlapped"), std::string::npos);
    EXPECT_NE(b->find("echo overlapped"), std::string::npos);
}

}  // namespace
