// Any line sent to the launcher's own server: the reply, when there is one, is a JSON
// object that names the protocol, and a tool runs only for a request that has an id.
#include "OrvoCore/MCP.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const OrvoCore::MCP::Server server(
        "Orvo", "1.0", "Tools of the launcher.",
        {OrvoCore::MCP::Tool("echo", "Says it back.", nlohmann::json{{"type", "object"}}),
         OrvoCore::MCP::Tool("shot", "Takes a screenshot.", nlohmann::json::object())});
    const std::string_view line(reinterpret_cast<const char*>(data), size);

    int calls = 0;
    auto reply = server.handle(line, [&](const std::string& name, const nlohmann::json& arguments) {
        ++calls;
        if (!arguments.is_object()) std::abort();
        return OrvoCore::MCP::Result(name + arguments.dump(), {std::string(line.substr(0, 8))}, calls > 1);
    });
    if (calls > 1) std::abort();
    if (!reply) return 0;
    auto parsed = Platform::Json::tryParse(*reply);
    if (!parsed || !parsed->is_object() || (*parsed)["jsonrpc"] != "2.0" || !parsed->contains("id")) std::abort();
    if (parsed->contains("result") == parsed->contains("error")) std::abort();
    return 0;
}
