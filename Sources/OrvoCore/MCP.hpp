#pragma once
// The Model Context Protocol as the launcher speaks it, both ways:
//  - MCPMessage: the JSON-RPC 2.0 messages the launcher sends as a client of a
//    configured server, and the sorting of what that server sends back;
//  - MCPEventParser: the server-sent events a remote server may answer with;
//  - MCP::Server: the launcher's own tools offered to MCP clients, one request line
//    at a time.
// The host owns every transport (process pipes, HTTP); nothing here does any I/O.
#include "OrvoCore/Export.hpp"
#include "Platform/Json.hpp"
#include "Platform/JsonBox.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

// ---------------------------------------------------------------- client messages

namespace MCPMessage {

// What one received message means to the client.
struct Incoming {
    enum class Kind : std::uint8_t {
        result,   // id, object: a successful response to the client's request
        failure,  // id, text: an error response to the client's request
        asked,    // object: the server asked something; the complete reply to send back
        notice,   // text: the server sent a notification with this method name
        nothing,  // anything else
    };

    Kind kind = Kind::nothing;
    std::int64_t id = 0;           // result, failure
    Platform::Json::Box object;    // result: the result object; asked: the reply
    std::string text;              // failure: the message; notice: the method name

    static Incoming result(std::int64_t id, Platform::Json::Value object);
    static Incoming failure(std::int64_t id, std::string message);
    static Incoming asked(Platform::Json::Value reply);
    static Incoming notice(std::string method);
    static Incoming nothing() { return {}; }

    friend bool operator==(const Incoming&, const Incoming&) = default;
};

// {"jsonrpc": "2.0", "id": id, "method": method, "params": params}; "params" always present.
Platform::Json::Value request(std::int64_t id, std::string_view method, const Platform::Json::Value& params);
// {"jsonrpc": "2.0", "method": method, "params": params}; "params" only when not empty.
Platform::Json::Value notification(std::string_view method, const Platform::Json::Value& params);
// The "initialize" request: protocol version "2025-11-25", no capabilities, and the
// client information {"name": "Orvo", "version": version}.
Platform::Json::Value initialize(std::int64_t id, std::string_view version);

// The message as compact JSON bytes ("/" not escaped). Throws Platform::Json::EncodeError
// when it cannot be written (a number that is not finite, a text that is not UTF-8).
std::string data(const Platform::Json::Value& message);

// Sorts one received message (a line of a server's output, or the data of one event).
// Never fails: unreadable input gives `nothing`.
Incoming parse(std::string_view bytes);

// Normalises the result object of a "tools/call" response into {"content": [objects],
// "isError": flag, "text": the text items joined with line feeds} plus
// "structuredContent" when the result has it.
Platform::Json::Value toolResult(const Platform::Json::Value& result);

}  // namespace MCPMessage

// ---------------------------------------------------------------- server-sent events

// Reads a server-sent event stream one byte at a time. Only the fields "data", "id" and
// "retry" are known; a block without data still gives an event when an id or a retry
// is present, and the last id is carried on to every later event.
//
// Nothing bounds the length of a line or the number of data lines in a block: a caller
// reading from an untrusted server limits the bytes it feeds.
class MCPEventParser {
public:
    struct Event {
        std::optional<std::string> id;
        std::string data;
        std::optional<std::int64_t> retry;
        friend bool operator==(const Event&, const Event&) = default;
    };

    MCPEventParser() = default;

    // Takes the next byte of the stream; gives the event that byte completed, if any.
    // A block not followed by a blank line never becomes an event.
    std::optional<Event> feed(std::uint8_t byte);

private:
    std::optional<Event> endLine();

    std::string line_;                 // bytes of the line being read
    std::vector<std::string> lines_;   // "data" values of the current block
    std::optional<std::string> id_;    // the last event id, kept across events
    std::optional<std::int64_t> retry_;  // the retry value of the current block
    bool afterCR_ = false;             // the previous byte was a carriage return
};

// ---------------------------------------------------------------- the launcher's server

namespace MCP {

// The protocol versions the server accepts, newest first.
inline constexpr std::array<std::string_view, 4> versions{"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

// One offered tool; `input` is the JSON Schema of its arguments, passed on unchanged.
struct Tool {
    std::string name;
    std::string description;
    Platform::Json::Box input;

    Tool(std::string name, std::string description, Platform::Json::Value input);
    friend bool operator==(const Tool&, const Tool&) = default;
};

// The outcome of one tool call. `images` holds PNG data.
struct Result {
    std::string text;
    std::vector<std::string> images;
    bool error = false;

    Result(std::string text, std::vector<std::string> images = {}, bool error = false);
    // A result with this text, no images and `error` set.
    static Result failure(std::string text);
    friend bool operator==(const Result&, const Result&) = default;
};

// Carries out a tool: given its name and an arguments object, returns its result. It
// may block for as long as the tool takes; a tool that fails returns a result with
// `error` set.
using ToolCall = std::function<Result(const std::string& name, const Platform::Json::Value& arguments)>;

struct Server {
    std::string name;
    std::string version;
    std::string instructions;
    std::vector<Tool> tools;  // in the order listed to clients; a call goes to the first of a name

    Server(std::string name, std::string version, std::string instructions, std::vector<Tool> tools);

    // Answers one JSON-RPC request line: the reply line (without a line end), or nothing
    // when the message needs no reply. Handles "initialize", "ping", "tools/list" and
    // "tools/call"; the call blocks only while `call` runs. Reads only its arguments, so
    // several calls may run at once on different threads.
    std::optional<std::string> handle(std::string_view line, const ToolCall& call) const;

    friend bool operator==(const Server&, const Server&) = default;
};

// {"jsonrpc": "2.0", "id": id, "result": result} as one line.
std::string reply(const Platform::Json::Value& id, const Platform::Json::Value& result);
// {"jsonrpc": "2.0", "id": id, "error": {"code": code, "message": message}} as one line.
std::string reply(const Platform::Json::Value& id, std::int64_t code, std::string_view message);
// Compact JSON, sorted keys, "/" not escaped, no line end; "{}" when it cannot be written.
std::string line(const Platform::Json::Value& object);

}  // namespace MCP

}  // namespace OrvoCore

ORVO_EXPORT_END
