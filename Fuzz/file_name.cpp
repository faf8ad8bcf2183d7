// File names made from app names and suggested download names: always one non-empty,
// safe file name of at most 80 characters.
#include "OrvoCore/StubBundle.hpp"
#include "Platform/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unicode/uchar.h>

// Every broken rule ends in abort(), which the fuzzer reports as a crash. The input bytes need not
// be valid UTF-8, but the name made from them must be.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string name = OrvoCore::StubBundle::fileName(input);
    if (name.empty() || name == "." || name == "..") std::abort();
    if (!Platform::Text::isValidUtf8(name)) std::abort();
    if (Platform::Text::characterCount(name) > 80) std::abort();
    for (char32_t c : Platform::Text::scalars(name)) {
        auto type = u_charType(static_cast<UChar32>(c));
        // U+2028, a line separator, is neither a control nor a format character by its Unicode
        // type, so newlines need a test of their own.
        if (c == U'/' || c == U':' || c == U'\\' || c == 0 || type == U_CONTROL_CHAR || type == U_FORMAT_CHAR ||
            Platform::Text::isNewline(c)) {
            std::abort();
        }
    }
    const std::u32string scalars = Platform::Text::scalars(name);
    // back() needs at least one scalar, which the empty check above ensures.
    if (Platform::Text::isWhitespace(scalars.back())) std::abort();
    return 0;
}
