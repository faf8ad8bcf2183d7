#include "OrvoCore/ScrollStitch.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace OrvoCore {

namespace {

constexpr int threshold = 25;

// Rows differ when at least three of their pixels differ by 25 or more.
bool rowsDiffer(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    // Identical bytes are the common case on still parts of a screen.
    if (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0) return false;
    int differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::abs(int(a[i]) - int(b[i])) >= threshold && ++differing == 3) return true;
    }
    return false;
}

int contrast(std::span<const std::uint8_t> row) {
    if (row.empty()) return 0;
    const auto [low, high] = std::minmax_element(row.begin(), row.end());
    return int(*high) - int(*low);
}

}  // namespace

bool ScrollStitch::Gray::isWellFormed() const {
    if (width < 0 || height < 0) return false;
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    if (w != 0 && h > std::numeric_limits<std::uint64_t>::max() / w) return false;
    return w * h <= pixels.size();
}

std::span<const std::uint8_t> ScrollStitch::Gray::row(std::int64_t i) const {
    if (!isWellFormed() || i < 0 || i >= height) throw std::out_of_range("row outside the frame");
    const auto w = static_cast<std::size_t>(width);
    return {pixels.data() + static_cast<std::size_t>(i) * w, w};
}

std::optional<ScrollStitch::Step> ScrollStitch::step(const Gray& a, const Gray& b, std::int64_t m) {
    if (a.width != b.width || a.height != b.height) return std::nullopt;
    if (!a.isWellFormed() || !b.isWellFormed()) return std::nullopt;
    const std::int64_t H = a.height;
    // 2 x m >= H, without overflowing for a huge m (H is never negative here).
    if (m >= 0 && m >= H / 2 + H % 2) return std::nullopt;

    std::int64_t g = 0;
    while (g < H && !rowsDiffer(a.row(g), b.row(g))) ++g;
    if (g == H) return Step{0, 0, 0};
    std::int64_t bottomRun = 0;
    while (bottomRun < H && !rowsDiffer(a.row(H - 1 - bottomRun), b.row(H - 1 - bottomRun))) ++bottomRun;

    const std::int64_t top = g > H / 3 ? 0 : g;
    const std::int64_t bottom = bottomRun > H / 3 ? 0 : bottomRun;
    const std::int64_t end = H - bottom;
    const std::int64_t middle = end - top;
    if (middle <= m) return std::nullopt;

    // The contrast of each middle row of the earlier frame, worked out once.
    std::vector<bool> contrasted(static_cast<std::size_t>(middle));
    for (std::int64_t r = 0; r < middle; ++r)
        contrasted[static_cast<std::size_t>(r)] = contrast(a.row(top + r)) >= threshold;

    // A negative overlap asks for nothing more than some shared rows.
    const std::int64_t largest = m > 0 ? middle - m : middle;
    for (std::int64_t s = 1; s <= largest; ++s) {
        bool matches = true;
        std::int64_t withContrast = 0;
        for (std::int64_t k = 0; top + s + k < end; ++k) {
            if (rowsDiffer(a.row(top + s + k), b.row(top + k))) {
                matches = false;
                break;
            }
            if (contrasted[static_cast<std::size_t>(s + k)]) ++withContrast;
        }
        if (matches && withContrast >= 2) return Step{s, top, bottom};
    }
    return std::nullopt;
}

void ScrollStitch::trim(std::int64_t rows) {
    while (rows > 0 && !slices_.empty()) {
        Slice last = slices_.back();
        const std::int64_t r = std::min(last.count, rows);
        height_ -= r;
        slices_.pop_back();
        if (last.count - r > 0) slices_.push_back({last.frame, last.from, last.count - r});
        rows -= r;
    }
}

bool ScrollStitch::add(Gray frame) {
    if (!frame.isWellFormed()) {
        ++missed_;
        ++frames_;
        return false;
    }
    const std::int64_t h = frame.height;
    if (!last_) {
        last_ = std::move(frame);
        slices_ = {{frames_, 0, h}};
        height_ = h;
        ++frames_;
        return true;
    }
    const std::optional<Step> found = step(*last_, frame, minOverlap);
    if (!found) {
        ++missed_;
        ++frames_;
        return false;
    }
    if (found->shift <= 0) {
        ++frames_;
        return false;
    }
    const std::int64_t s = found->shift;
    const std::int64_t e = found->bottom;
    // The stitched image ends with the rows of the last accepted frame down to its bottom
    // edge. The rows that this match sees as fixed footer come off and return below the
    // newly scrolled rows. The footer of the previous match is not what counts here: when
    // the fixed run at the bottom grows or shrinks, trimming that old count would drop or
    // repeat content rows.
    trim(e);
    slices_.push_back({frames_, h - e - s, s + e});
    height_ += s + e;
    footer_ = e;
    last_ = std::move(frame);
    ++frames_;
    return true;
}

}  // namespace OrvoCore
