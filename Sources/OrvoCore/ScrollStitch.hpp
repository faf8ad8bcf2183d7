#pragma once
// Stitching a scrolled capture: grey frames of one screen region, taken while the content
// under it scrolls, are matched one after another (a fixed header at the top and a fixed
// footer at the bottom are left out of the match), and the rows of each frame that make up
// one tall image are recorded as slices. The host copies those rows from its own images.
#include "OrvoCore/Export.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

class ScrollStitch {
public:
    // One grey level (0-255) per pixel, row by row from the top, each row left to right.
    struct Gray {
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::vector<std::uint8_t> pixels;

        Gray() = default;
        Gray(std::int64_t width_, std::int64_t height_, std::vector<std::uint8_t> pixels_)
            : width(width_), height(height_), pixels(std::move(pixels_)) {}

        // Sizes that are not negative and enough bytes for width x height.
        bool isWellFormed() const;
        // The `width` bytes of row i. Throws std::out_of_range for a row outside the frame
        // or a frame that is not well formed.
        std::span<const std::uint8_t> row(std::int64_t i) const;

        friend bool operator==(const Gray&, const Gray&) = default;
    };

    struct Step {
        std::int64_t shift = 0;   // rows the content moved up
        std::int64_t top = 0;     // fixed header rows
        std::int64_t bottom = 0;  // fixed footer rows
        friend bool operator==(const Step&, const Step&) = default;
    };

    // `count` rows from row `from` of frame number `frame` (numbered in the order given to
    // `add`, frames that were not used included).
    struct Slice {
        std::int64_t frame = 0;
        std::int64_t from = 0;
        std::int64_t count = 0;
        friend bool operator==(const Slice&, const Slice&) = default;
    };

    static constexpr std::int64_t minOverlap = 24;

    // How far the content moved from `a` to `b`, or absent when the frames cannot be
    // matched (different sizes, frames that are not well formed, too few rows, or no shift
    // that keeps at least `minOverlap` rows in common over rows with some contrast).
    static std::optional<Step> step(const Gray& a, const Gray& b, std::int64_t minOverlap);

    // Takes the next frame; true when it added rows to the stitched image. A frame that is
    // not well formed is counted as missed, even the first.
    bool add(Gray frame);

    const std::vector<Slice>& slices() const { return slices_; }
    // Rows of the stitched image: the sum of the slices' counts.
    std::int64_t height() const { return height_; }
    // Frames for which no step could be found.
    std::int64_t missed() const { return missed_; }

    friend bool operator==(const ScrollStitch&, const ScrollStitch&) = default;

private:
    void trim(std::int64_t rows);

    std::vector<Slice> slices_;
    std::optional<Gray> last_;
    std::int64_t frames_ = 0;
    std::int64_t footer_ = 0;
    std::int64_t height_ = 0;
    std::int64_t missed_ = 0;
};

}  // namespace OrvoCore

ORVO_EXPORT_END
