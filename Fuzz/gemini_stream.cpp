// Model lists, stream lines and error replies as the generative-language service sends
// them. The first two bytes choose an HTTP status; the rest is the reply.
#include "OrvoCore/AI.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int status = (data[0] << 8 | data[1]) % 1000;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    if (auto models = OrvoCore::Gemini::textModels(text)) {
        for (std::size_t i = 0; i < models->size(); ++i) {
            if (!OrvoCore::Gemini::streamURL((*models)[i])) std::abort();
            // Newest first, and the order is strict.
            if (i > 0 && OrvoCore::Gemini::newer((*models)[i], (*models)[i - 1])) std::abort();
        }
        OrvoCore::Gemini::latestFlash(*models);
    }
    if (auto line = OrvoCore::Gemini::text(text); line && line->empty()) std::abort();
    OrvoCore::Gemini::errorMessage(status, text);
    if (auto url = OrvoCore::Gemini::streamURL(text)) {
        const std::string* address = &url->text();
        // The id stays one path segment: nothing in it can change the address's shape.
        const std::string head = std::string(OrvoCore::Gemini::apiSite) + "/v1beta/models/";
        const std::string tail = ":streamGenerateContent?alt=sse";
        if (address->compare(0, head.size(), head) != 0 || address->size() < head.size() + tail.size() + 1 ||
            address->compare(address->size() - tail.size(), tail.size(), tail) != 0)
            std::abort();
        const std::string id = address->substr(head.size(), address->size() - head.size() - tail.size());
        if (id.find_first_of("/?#%:\\ ") != std::string::npos) std::abort();
    }
    OrvoCore::Gemini::version(text);
    return 0;
}
