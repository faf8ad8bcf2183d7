// The prompt list file as the user's disk holds it: a JSON array of prompt objects.
#include "OrvoCore/AI.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto prompts = OrvoCore::AIPrompt::decodeList(text);
        // What was read writes back and reads again to the same list.
        auto again = OrvoCore::AIPrompt::decodeList(OrvoCore::AIPrompt::encodeList(prompts));
        if (again != prompts) std::abort();
        for (const auto& prompt : prompts) {
            prompt.symbol();
            prompt.action();
        }
    } catch (const Platform::Json::DecodeError&) {
    }
    try {
        auto prompt = OrvoCore::AIPrompt::decode(text);
        if (OrvoCore::AIPrompt::decode(prompt.encode()) != prompt) std::abort();
    } catch (const Platform::Json::DecodeError&) {
    }
    return 0;
}
