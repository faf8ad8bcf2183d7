// A server's message as any bytes: sorting it never fails, the reply to a server's
// request can always be written, and normalising a tool result keeps its shape.
#include "OrvoCore/MCP.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    using Kind = OrvoCore::MCPMessage::Incoming::Kind;

    auto incoming = OrvoCore::MCPMessage::parse(bytes);
    if (incoming.kind == Kind::asked) {
        auto reply = OrvoCore::MCPMessage::data(*incoming.object);  // throws if it cannot be written
        if (!Platform::Json::tryParse(reply)) std::abort();
    }
    if (incoming.kind == Kind::result && !incoming.object->is_object()) std::abort();

    if (auto value = Platform::Json::tryParse(bytes)) {
        auto normal = OrvoCore::MCPMessage::toolResult(*value);
        if (!normal["content"].is_array() || !normal["isError"].is_boolean() || !normal["text"].is_string()) std::abort();
        if (OrvoCore::MCPMessage::toolResult(normal)["text"] != normal["text"]) std::abort();
    }
    return 0;
}
