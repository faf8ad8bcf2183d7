/*
 * Speaks JSON-RPC 2.0 for the Model Context Protocol from both ends. On the client side it builds
 * requests and notifications, and MCPMessage::parse sorts a server's messages into results,
 * failures, ready-made replies and notices; toolResult then brings a tool's result into a fixed
 * shape. MCPEventParser takes an event stream byte by byte and hands back an event at the blank
 * line that ends it. On the server side, MCP::Server::handle turns one message into at most one
 * reply and runs tools through the callback it is given. Only the event parser carries state from
 * call to call.
 */
#include "OrvoCore/MCP.hpp"

#include "Platform/Base64.hpp"
#include "Platform/Numbers.hpp"
#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace OrvoCore {

namespace Json = Platform::Json;
using Json::Value;

// ---------------------------------------------------------------- client messages

namespace MCPMessage {

// These makers fill only the fields their kind uses: id and object for a result, id and text for a
// failure, object for a ready reply, text for a notice. Readers must check kind first.
Incoming Incoming::result(std::int64_t id, Value object) {
    Incoming in;
    in.kind = Kind::result;
    in.id = id;
    in.object = std::move(object);
    return in;
}

Incoming Incoming::failure(std::int64_t id, std::string message) {
    Incoming in;
    in.kind = Kind::failure;
    in.id = id;
    in.text = std::move(message);
    return in;
}

Incoming Incoming::asked(Value reply) {
    Incoming in;
    in.kind = Kind::asked;
    in.object = std::move(reply);
    return in;
}

Incoming Incoming::notice(std::string method) {
    Incoming in;
    in.kind = Kind::notice;
    in.text = std::move(method);
    return in;
}

Value request(std::int64_t id, std::string_view method, const Value& params) {
    return Value{{"jsonrpc", "2.0"}, {"id", id}, {"method", std::string(method)}, {"params", params}};
}

Value notification(std::string_view method, const Value& params) {
    Value message{{"jsonrpc", "2.0"}, {"method", std::string(method)}};
    // empty() is true for null, {} and [], and the key is then left out; request() writes its
    // params even when empty.
    if (!params.empty()) message["params"] = params;
    return message;
}

Value initialize(std::int64_t id, std::string_view version) {
    Value params{{"protocolVersion", "2025-11-25"},
                 {"capabilities", Value::object()},
                 {"clientInfo", {{"name", "Orvo"}, {"version", std::string(version)}}}};
    return request(id, "initialize", params);
}

std::string data(const Value& message) { return Json::writeCompact(message); }

namespace {

// A JSON number read as an integer, any fraction dropped; out-of-range values are
// clamped to the 64-bit range rather than wrapping.
std::int64_t integerID(const Value& id) { return Json::clampedInteger(id).value_or(0); }

}  // namespace

Incoming parse(std::string_view bytes) {
    auto parsed = Json::tryParse(bytes);
    if (!parsed || !parsed->is_object()) return Incoming::nothing();
    const Value& message = *parsed;

    auto method = message.find("method");
    auto id = message.find("id");
    // Tested before the numeric id, because a request from the server carries an id too and would
    // otherwise pass for the answer to one of the client's own.
    if (method != message.end() && method->is_string()) {
        const auto& name = method->get_ref<const std::string&>();
        if (id == message.end() || id->is_null()) return Incoming::notice(name);
        if (name == "ping") return Incoming::asked(Value{{"jsonrpc", "2.0"}, {"id", *id}, {"result", Value::object()}});
        return Incoming::asked(Value{{"jsonrpc", "2.0"},
                                     {"id", *id},
                                     {"error", {{"code", -32601}, {"message", "Orvo doesn't offer " + name}}}});
    }
    // Only a numeric id marks an answer, as request() sends integers; a message with a text id and
    // no method comes to nothing.
    if (id != message.end() && id->is_number()) {
        std::int64_t number = integerID(*id);
        auto error = message.find("error");
        if (error != message.end() && error->is_object()) {
            auto text = Json::stringMember(*error, "message");
            return Incoming::failure(number, text ? *text : "The server answered with an error");
        }
        auto result = message.find("result");
        if (result != message.end() && result->is_object()) return Incoming::result(number, *result);
        // A result that is missing or not an object still counts as an answer, so whoever waits on
        // this id gets an empty object.
        return Incoming::result(number, Value::object());
    }
    return Incoming::nothing();
}

Value toolResult(const Value& result) {
    static const Value empty = Value::object();
    const Value& r = result.is_object() ? result : empty;

    Value content = Value::array();
    auto items = r.find("content");
    // All or nothing: one item that is not an object leaves the whole content empty, so the loop
    // below can read members without testing each item.
    if (items != r.end() && items->is_array() &&
        std::all_of(items->begin(), items->end(), [](const Value& item) { return item.is_object(); }))
        content = *items;

    std::string text;
    // A flag rather than a test for empty text, since the first text may itself be empty: "" and
    // "a" join to "\na".
    bool first = true;
    for (const auto& item : content) {
        auto type = Json::stringMember(item, "type");
        auto itemText = Json::stringMember(item, "text");
        if (type != "text" || !itemText) continue;
        if (!first) text += '\n';
        text += *itemText;
        first = false;
    }

    auto isError = r.find("isError");
    Value out{{"content", std::move(content)},
              {"isError", isError != r.end() && isError->is_boolean() && isError->get<bool>()},
              {"text", std::move(text)}};
    auto structured = r.find("structuredContent");
    if (structured != r.end()) out["structuredContent"] = *structured;
    return out;
}

}  // namespace MCPMessage

// ---------------------------------------------------------------- server-sent events

std::optional<MCPEventParser::Event> MCPEventParser::feed(std::uint8_t byte) {
    // A line may end in LF, CR or CR LF. A CR ends it at once, and afterCR_ makes an LF right
    // behind it count for nothing; otherwise each CR LF would add an empty line and close the
    // event early.
    if (byte == '\n') {
        if (afterCR_) {
            afterCR_ = false;
            return std::nullopt;
        }
        return endLine();
    }
    if (byte == '\r') {
        afterCR_ = true;
        return endLine();
    }
    afterCR_ = false;
    line_.push_back(static_cast<char>(byte));
    return std::nullopt;
}

std::optional<MCPEventParser::Event> MCPEventParser::endLine() {
    // Decoded only now that the line is whole, so a character of several bytes is never decoded in
    // parts.
    std::string text = Platform::Text::decodeUtf8(line_);
    line_.clear();

    if (text.empty()) {
        std::optional<Event> event;
        // id_ is not reset below, so an id carries over to later events, while data and retry
        // start afresh.
        if (!lines_.empty() || retry_ || id_) {
            Event e;
            e.id = id_;
            for (std::size_t i = 0; i < lines_.size(); ++i) {
                if (i > 0) e.data += '\n';
                e.data += lines_[i];
            }
            e.retry = retry_;
            event = std::move(e);
        }
        lines_.clear();
        retry_.reset();
        return event;
    }

    auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    std::string_view field(text.data(), colon);
    std::string_view value(text);
    value.remove_prefix(colon + 1);
    // At most one blank is dropped, so "data:  x" with two gives " x".
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);

    if (field == "data") {
        // Copied, as value is a view into the local text. A bare "data:" adds an empty line and so
        // still leads to an event.
        lines_.emplace_back(value);
    } else if (field == "id") {
        id_ = std::string(value);
    } else if (field == "retry") {
        // An optional sign, then decimal digits only, within 64 bits; anything else
        // (an empty value included) leaves no retry.
        retry_ = Platform::Numbers::parseInt(value);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- the launcher's server

namespace MCP {

Tool::Tool(std::string name, std::string description, Value input)
    : name(std::move(name)), description(std::move(description)), input(std::move(input)) {}

Result::Result(std::string text, std::vector<std::string> images, bool error)
    : text(std::move(text)), images(std::move(images)), error(error) {}

Result Result::failure(std::string text) { return Result(std::move(text), {}, true); }

Server::Server(std::string name, std::string version, std::string instructions, std::vector<Tool> tools)
    : name(std::move(name)), version(std::move(version)), instructions(std::move(instructions)), tools(std::move(tools)) {}

std::string line(const Value& object) {
    auto written = Json::tryWriteCompact(object);
    return written ? *written : "{}";
}

std::string reply(const Value& id, const Value& result) {
    return line(Value{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

std::string reply(const Value& id, std::int64_t code, std::string_view message) {
    return line(Value{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", std::string(message)}}}});
}

namespace {

// Texts from the host go out as valid UTF-8: a reply that could not be written would
// leave the client waiting for an answer that never comes.
std::string wire(std::string_view text) { return Platform::Text::decodeUtf8(text); }

}  // namespace

std::optional<std::string> Server::handle(std::string_view text, const ToolCall& call) const {
    auto parsed = Json::tryParse(text);
    // No id can be taken from such input, so the reply carries a null one. A top-level array ends
    // here too, so batches are not accepted.
    if (!parsed || !parsed->is_object()) return reply(Value(nullptr), -32700, "Parse error");
    const Value& message = *parsed;

    auto idMember = message.find("id");
    // Presence decides, not value: "id": null still makes a request here, whereas
    // MCPMessage::parse reads it as a notice.
    const bool hasID = idMember != message.end();
    const Value id = hasID ? *idMember : Value(nullptr);

    auto methodMember = message.find("method");
    if (methodMember == message.end() || !methodMember->is_string()) {
        if (hasID) return reply(id, -32600, "Invalid request");
        return std::nullopt;
    }
    // Without an id none of the methods below is reached, so a "tools/call" sent as a notification
    // runs no tool.
    if (!hasID) return std::nullopt;
    const auto& method = methodMember->get_ref<const std::string&>();

    static const Value noParams = Value::object();
    auto paramsMember = message.find("params");
    const Value& params = paramsMember != message.end() && paramsMember->is_object() ? *paramsMember : noParams;

    if (method == "initialize") {
        // A version listed in versions is echoed; any other, or none, is answered with the first
        // entry, so the list must not be empty and its order matters.
        std::string asked = Json::stringMember(params, "protocolVersion").value_or("");
        bool known = std::find(versions.begin(), versions.end(), asked) != versions.end();
        Value result{{"protocolVersion", known ? asked : std::string(versions.front())},
                     {"capabilities", {{"tools", {{"listChanged", false}}}}},
                     {"serverInfo", {{"name", wire(name)}, {"version", wire(version)}}},
                     {"instructions", wire(instructions)}};
        return reply(id, result);
    }
    if (method == "ping") return reply(id, Value::object());
    if (method == "tools/list") {
        Value list = Value::array();
        for (const auto& tool : tools)
            list.push_back(Value{{"name", wire(tool.name)}, {"description", wire(tool.description)}, {"inputSchema", *tool.input}});
        return reply(id, Value{{"tools", std::move(list)}});
    }
    if (method == "tools/call") {
        auto toolName = Json::stringMember(params, "name");
        // A missing name gives the same end iterator as an unknown one, so one test covers both,
        // and past it toolName is sure to hold a value.
        auto tool = toolName ? std::find_if(tools.begin(), tools.end(), [&](const Tool& t) { return t.name == *toolName; })
                             : tools.end();
        if (tool == tools.end()) return reply(id, -32602, "Unknown tool " + toolName.value_or(""));

        auto argumentsMember = params.find("arguments");
        const Value& arguments =
            argumentsMember != params.end() && argumentsMember->is_object() ? *argumentsMember : noParams;
        // A tool that ran and failed is still a normal result, marked by "isError"; the error
        // replies are kept for faults in the request itself.
        Result outcome = call(*toolName, arguments);

        Value content = Value::array();
        // The text item comes first even when empty, and the images follow in order. They are
        // labelled as PNG, so the callback has to supply PNG bytes.
        content.push_back(Value{{"type", "text"}, {"text", wire(outcome.text)}});
        for (const auto& image : outcome.images)
            content.push_back(Value{{"type", "image"}, {"data", Platform::Base64::encode(image)}, {"mimeType", "image/png"}});
        return reply(id, Value{{"content", std::move(content)}, {"isError", outcome.error}});
    }
    return reply(id, -32601, "Method not found: " + method);
}

}  // namespace MCP

}  // namespace OrvoCore
