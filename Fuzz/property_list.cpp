// Property lists from untrusted bytes: reading never crashes, and whatever reads
// writes out and reads back to the same document.
#include "Platform/PropertyList.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view xml(reinterpret_cast<const char*>(data), size);
    auto value = Platform::PropertyList::parse(xml);
    if (!value) return 0;
    std::string written;
    try {
        written = Platform::PropertyList::write(*value);
    } catch (const Platform::PropertyList::WriteError&) {
        std::abort();  // everything a document can hold can be written
    }
    auto again = Platform::PropertyList::parse(written);
    if (!again || Platform::PropertyList::write(*again) != written) std::abort();
    return 0;
}
