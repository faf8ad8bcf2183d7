// Messages that reach the bridge's handler carry what a page put in them. Whatever they
// hold, reading them never crashes, and what is accepted has a body that is JSON, read
// as that JSON says.
#include "OrvoRuntime/BridgeTransport.hpp"
#include "Platform/Json.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto envelope = OrvoRuntime::BridgeTransport::readEnvelope(text);
    if (!envelope) return 0;
    const auto body = Platform::Json::tryParse(envelope->bodyJson);
    if (!body || !envelope->body || *body != *envelope->body) std::abort();
    return 0;
}
