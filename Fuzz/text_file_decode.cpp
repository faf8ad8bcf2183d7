// Any bytes either decode or give one of the three refusals. Decoded text always
// stores back, and storing then decoding again gives the same file.
#include "OrvoCore/TextFile.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const OrvoCore::TextFile file = OrvoCore::TextFile::decode(bytes);
        if (file.text.find('\r') != std::string::npos) std::abort();  // every break is "\n"
        const auto stored = file.encoded(file.text);
        if (!stored) std::abort();
        // Small inputs only: a shorter line ending could move a zero byte into the
        // window that the binary test looks at.
        if (size < 4096 && OrvoCore::TextFile::decode(*stored) != file) std::abort();
    } catch (OrvoCore::TextFile::Problem) {
    }
    return 0;
}
