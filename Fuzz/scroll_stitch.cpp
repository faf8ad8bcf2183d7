// Frames of any size and content fed to the stitcher: it never reads outside a frame, and
// its slices always name rows that exist and add up to its height (a first frame of no
// rows gives an empty slice).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "OrvoCore/ScrollStitch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using OrvoCore::ScrollStitch;
    if (size < 2) return 0;
    const std::int64_t width = data[0] % 9;
    std::size_t pos = 1;
    ScrollStitch stitch;
    std::vector<std::int64_t> heights;
    while (pos < size) {
        // Each frame: a height byte, then its pixels; the last frame may be short of bytes,
        // and a height byte of 255 asks for a frame of another width.
        const std::uint8_t code = data[pos++];
        const std::int64_t w = code == 255 ? width + 1 : width;
        const std::int64_t h = code % 120;
        const std::size_t wanted = static_cast<std::size_t>(w * h);
        const std::size_t available = std::min(wanted, size - pos);
        std::vector<std::uint8_t> pixels(data + pos, data + pos + available);
        pos += available;
        heights.push_back(h);
        stitch.add(ScrollStitch::Gray(w, h, std::move(pixels)));
    }
    std::int64_t total = 0;
    for (const auto& slice : stitch.slices()) {
        if (slice.frame < 0 || slice.frame >= static_cast<std::int64_t>(heights.size())) std::abort();
        if (slice.count < 0 || slice.from < 0 || slice.from + slice.count > heights[slice.frame]) std::abort();
        total += slice.count;
    }
    if (total != stitch.height() || stitch.missed() > static_cast<std::int64_t>(heights.size())) std::abort();
    return 0;
}
