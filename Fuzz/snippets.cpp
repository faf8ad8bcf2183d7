// Snippet lists and snippet texts from arbitrary bytes: reading a list fails only with
// the decoding error, and expanding always ends, calling the identifier callback once
// for each "{uuid}" it replaces (the callback's answers come from the input too, some of
// them holding the placeholder or pieces of it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OrvoCore/Snippets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    try {
        for (const auto& snippet : OrvoCore::Snippet::decodeList(input)) {
            if (!(OrvoCore::Snippet::fromJSON(snippet.toJSON()) == snippet)) std::abort();
        }
    } catch (const Platform::Json::DecodeError&) {
    }

    static const std::string answers[] = {"{uuid}", "{uu", "id}", "{", "}", "", "x{uuid}y", "uuid}{", "d}{uui"};
    std::size_t calls = 0;
    const std::size_t pick = size > 0 ? data[0] : 0;
    auto identifier = [&] {
        ++calls;
        if (calls > 100000) std::abort();  // runaway expansion
        return answers[(pick + calls) % std::size(answers)];
    };
    const std::size_t split = size / 2;
    std::string clipboard(input.substr(split));
    OrvoCore::SnippetExpander::expand(input.substr(0, split), clipboard, Platform::Date{1741377600}, "en_US",
                                      "Asia/Tokyo", identifier);
    return 0;
}
