// Shortcut texts come from web pages: reading one never crashes, and the text form of
// whatever is accepted reads back as the same hot key.
#include "OrvoCore/Hotkey.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (auto hotkey = OrvoCore::Hotkey::fromText(input)) {
        auto again = OrvoCore::Hotkey::fromText(hotkey->text());
        if (!again || *again != *hotkey) std::abort();
        (void)hotkey->display();
    }
    return 0;
}
