// Any stream cut into chunks anywhere: the lines given, each followed by a line feed,
// and then the bytes still waiting, are the stream again. The first byte seeds the cuts.
#include "OrvoCore/LineBuffer.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    unsigned seed = data[0];
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

    OrvoCore::LineBuffer buffer;
    std::string joined;
    for (std::size_t at = 0; at < stream.size();) {
        seed = seed * 1103515245u + 12345u;
        std::size_t length = std::min<std::size_t>((seed >> 16) % 17, stream.size() - at);
        for (const auto& line : buffer.append(stream.substr(at, length))) {
            if (line.find('\n') != std::string::npos) std::abort();
            joined += line;
            joined += '\n';
        }
        at += length;
    }
    // A final line feed gives exactly the waiting bytes as one line.
    auto last = buffer.append("\n");
    if (last.size() != 1) std::abort();
    joined += last[0];
    if (joined != stream) std::abort();
    return 0;
}
