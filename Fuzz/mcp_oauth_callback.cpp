// Whatever connects to the loopback listener: the answer gives a code or a sign-in
// problem, never anything else. The same bytes are also read as a WWW-Authenticate
// header and as a token endpoint's reply.
#include "OrvoCore/MCPOAuth.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    using OrvoCore::MCPServerConfig;
    namespace OAuth = OrvoCore::MCPOAuth;

    try {
        auto code = OAuth::callback(bytes, "s1", std::string_view("https://auth.example"));
        if (code.empty()) std::abort();
    } catch (const MCPServerConfig::Problem&) {
    }

    (void)OAuth::challenge(bytes, "resource_metadata");
    (void)OAuth::challenge("Bearer realm=\"x\", scope=a", bytes);

    try {
        auto tokens = OAuth::tokens(bytes, "https://auth.example/token", "c", std::nullopt, "https://mcp.example/",
                                    std::nullopt, Platform::Date{1'700'000'000});
        if (tokens.access.empty()) std::abort();
        // The stored form reads back to the same tokens, the expiry to the same instant.
        if (OAuth::Tokens::fromJson(tokens.toJson()) != tokens) std::abort();
    } catch (const MCPServerConfig::Problem&) {
    }

    if (auto url = Platform::Url::parse(bytes)) {
        (void)OAuth::resourceMetadata(*url);
        (void)OAuth::serverMetadata(*url);
        (void)OAuth::covers(bytes, *url);
    }
    return 0;
}
