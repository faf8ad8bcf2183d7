// Lines and error replies as the chat-completions service sends them. The first two
// bytes choose an HTTP status for the error reply; the rest is both a stream line and
// a reply body.
#include "OrvoCore/AI.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int status = (data[0] << 8 | data[1]) % 1000;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    auto parts = OrvoCore::OpenRouter::parts(text);
    if (parts.size() > 2) std::abort();
    for (const auto& part : parts)
        if (part.text.empty()) std::abort();
    if (parts.size() == 2 && !(parts[0].thought && !parts[1].thought)) std::abort();
    if (!parts.empty() && text.substr(0, 5) != "data:") std::abort();

    auto error = OrvoCore::OpenRouter::streamError(text);
    if (error && text.substr(0, 5) != "data:") std::abort();

    auto message = OrvoCore::OpenRouter::errorMessage(status, text);
    if (status == 402 && message != "Your OpenRouter account is out of credits.") std::abort();
    return 0;
}
