/*
 * Computes positions for result cards and rows, and frames for snapped windows. The grid and list
 * constructors walk the groups once with a running y and store every position; the query methods
 * only read those vectors, so they rely on cells and rows staying in the order they were filled.
 * WindowLayout is independent of both and maps a preset to its stored text, its title and a frame.
 */
#include "OrvoCore/Layouts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/Json.hpp"

namespace OrvoCore {

namespace {

// The number of card rows of a group: count / cols rounded up, without overflowing.
std::int64_t cardRows(std::int64_t count, std::int64_t cols) {
    // 7 items in 3 columns give 2 + 1 = 3 rows. The usual (count + cols - 1) / cols could overflow
    // for a count near the maximum.
    return count / cols + (count % cols != 0 ? 1 : 0);
}

// All items of all groups, negative counts as 0, saturating. Reserving that many up front
// makes counts no memory can hold fail at once (std::length_error or std::bad_alloc)
// instead of after filling the memory there is.
std::size_t totalItems(const std::vector<LayoutGroup>& groups) {
    std::uint64_t total = 0;
    for (const LayoutGroup& group : groups) {
        const auto count = static_cast<std::uint64_t>(std::max<std::int64_t>(group.count, 0));
        // The count is compared with the room left before adding, so the sum stops at the maximum
        // instead of wrapping to a small number.
        total = count > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                          : total + count;
    }
    return static_cast<std::size_t>(std::min<std::uint64_t>(total, std::numeric_limits<std::size_t>::max()));
}

}  // namespace

GridLayout::GridLayout(const std::vector<Group>& groups, double width, std::int64_t columns_, double aspectRatio,
                       double inset) {
    // At least one column is guaranteed here, which the divisions by cols below depend on.
    const std::int64_t cols = std::clamp<std::int64_t>(columns_, 1, 8);
    columns = static_cast<int>(cols);
    const double colsD = static_cast<double>(cols);
    // The 12 is the gap between cards. Width 500, inset 10 and 3 columns give (500 - 20 - 24) / 3
    // = 152, with cards at x = 10, 174 and 338, the last ending at 490.
    const double cardWidth = (width - 2 * inset - 12 * (colsD - 1)) / colsD;
    // A ratio that is not a number counts as 0.2, as does anything smaller.
    const double ratio = std::isnan(aspectRatio) ? 0.2 : std::max(aspectRatio, 0.2);
    const double artHeight = cardWidth / ratio;
    const double cardHeight = artHeight + labels;

    cells.reserve(totalItems(groups));
    double y = 6;
    std::int64_t running = 0;
    for (const Group& group : groups) {
        if (!group.title.empty()) {
            sections.push_back({group.title, y});
            y += header;
        }
        const std::int64_t count = std::max<std::int64_t>(group.count, 0);
        for (std::int64_t j = 0; j < count; ++j) {
            // The index runs on across groups while j restarts in each, so every group begins a
            // new card row.
            cells.push_back({running,
                             inset + static_cast<double>(j % cols) * (cardWidth + gap),
                             y + static_cast<double>(j / cols) * (cardHeight + gap),
                             cardWidth,
                             cardHeight,
                             artHeight});
            ++running;
        }
        const double r = static_cast<double>(cardRows(count, cols));
        // r rows have r - 1 gaps between them; the max keeps an empty group from moving y upwards.
        // 5 cards in 3 columns add two card heights and one gap.
        y += r * cardHeight + std::max(r - 1, 0.0) * gap;
        if (count > 0) y += bottom;
    }
    const double total = y + bottom;
    // "Never less than 0"; a height that is not a number stays as it comes.
    height = total < 0 ? 0 : total;
}

std::vector<GridLayout::Cell> GridLayout::visible(double from, double to) const {
    std::vector<Cell> result;
    for (const Cell& cell : cells)
        if (cell.y + cell.height > from && cell.y < to) result.push_back(cell);
    return result;
}

// A point in a gap or on a section header belongs to no card.
std::optional<std::int64_t> GridLayout::index(double px, double py) const {
    for (const Cell& cell : cells)
        if (cell.x <= px && px < cell.x + cell.width && cell.y <= py && py < cell.y + cell.height) return cell.index;
    return std::nullopt;
}

LayoutSpan GridLayout::reveal(std::int64_t index) const {
    if (index < 0 || static_cast<std::uint64_t>(index) >= cells.size()) return {0, 0};
    const Cell& cell = cells[static_cast<std::size_t>(index)];
    const double t = cell.y;
    const double h = cell.height;
    // A card lies in the first row under a header when its y is the section's y plus the header
    // height; the tolerance absorbs rounding. With a title at y = 6 the first cards are at 36, and
    // the span starts at 6 and is 30 taller than the card.
    for (const Section& section : sections)
        if (std::fabs(section.y + header - t) < 0.01) return {t - header, h + header};
    return {t, h};
}

std::int64_t GridLayout::move(std::int64_t a, std::int64_t dx, std::int64_t dy) const {
    if (a < 0 || static_cast<std::uint64_t>(a) >= cells.size()) return 0;
    const Cell& current = cells[static_cast<std::size_t>(a)];
    const double cx = current.midX();
    const double cy = current.midY();

    // The candidate nearest to cx; the earlier one on a tie.
    auto closest = [&](auto&& accepts) -> std::optional<std::int64_t> {
        const Cell* best = nullptr;
        double bestDistance = 0;
        for (const Cell& cell : cells) {
            if (!accepts(cell)) continue;
            const double distance = std::fabs(cell.midX() - cx);
            if (best == nullptr || distance < bestDistance) {
                best = &cell;
                bestDistance = distance;
            }
        }
        if (best == nullptr) return std::nullopt;
        return best->index;
    };

    // Cards whose middles differ by less than 1 vertically share a row. There is no wrapping: at
    // the end of a row the index stays as it is.
    if (dx != 0) {
        auto found = closest([&](const Cell& cell) {
            return std::fabs(cell.midY() - cy) < 1 && (dx > 0 ? cell.midX() > cx : cell.midX() < cx);
        });
        return found.value_or(a);
    }
    // Works in two steps: find the nearest row in the direction, then the card in it closest to
    // the current column. With 5 cards in 3 columns, down from card 2 leads to card 4, the last
    // one in the shorter row.
    if (dy != 0) {
        auto isCandidate = [&](const Cell& cell) {
            return dy > 0 ? cell.midY() > cy + 1 : cell.midY() < cy - 1;
        };
        // The nearest card row, by midY rounded half away from zero.
        std::optional<double> row;
        for (const Cell& cell : cells) {
            if (!isCandidate(cell)) continue;
            // Rounding gives the cards of one row the same key despite tiny differences in their
            // computed middles.
            const double key = std::round(cell.midY());
            if (!row || (dy > 0 ? key < *row : key > *row)) row = key;
        }
        if (!row) return a;
        auto found = closest([&](const Cell& cell) { return isCandidate(cell) && std::round(cell.midY()) == *row; });
        return found.value_or(a);
    }
    return a;
}

ListLayout::ListLayout(const std::vector<Group>& groups) {
    // 12 is top plus bottom, the height of a list without rows.
    if (groups.empty()) {
        height = 12;
        return;
    }
    rows.reserve(totalItems(groups));
    double y = top;
    for (const Group& group : groups) {
        if (!group.title.empty()) {
            sections.push_back({group.title, y});
            y += header;
        }
        for (std::int64_t i = 0; i < group.count; ++i) {
            rows.push_back(y);
            y += row;
        }
    }
    height = y + bottom;
}

ListLayout::Range ListLayout::visible(double from, double to) const {
    // Row positions only grow, so one scan finds the first row ending below from and a second,
    // starting there, the first row at or past to. Rows at 4, 48 and 92 with the band 48...92 give
    // {1, 2}: row 0 ends exactly at 48 and row 2 starts exactly at 92. When nothing is in the band
    // both bounds are equal.
    std::size_t lower = 0;
    while (lower < rows.size() && !(rows[lower] + row > from)) ++lower;
    std::size_t upper = lower;
    while (upper < rows.size() && !(rows[upper] >= to)) ++upper;
    return {lower, upper};
}

LayoutSpan ListLayout::reveal(std::int64_t position) const {
    if (position < 0 || static_cast<std::uint64_t>(position) >= rows.size()) return {0, 0};
    const double y = rows[static_cast<std::size_t>(position)];
    // 72.85 is the header's 28.85 plus the row's 44, so it must change along with either.
    for (const Section& section : sections)
        if (std::fabs(section.y + header - y) < 0.01) return {y - header, 72.85};
    return {y, row};
}

const std::array<WindowLayout, 9>& WindowLayout::allCases() {
    // fromRawValue searches this list, so a case left out of it could be written but not read
    // back.
    static const std::array<WindowLayout, 9> cases{leftHalf,  rightHalf,  topHalf,  bottomHalf, leftThird,
                                                   centerThird, rightThird, maximize, center};
    return cases;
}

std::string_view WindowLayout::rawValue() const {
    switch (value_) {
    case leftHalf: return "leftHalf";
    case rightHalf: return "rightHalf";
    case topHalf: return "topHalf";
    case bottomHalf: return "bottomHalf";
    case leftThird: return "leftThird";
    case centerThird: return "centerThird";
    case rightThird: return "rightThird";
    case maximize: return "maximize";
    case center: return "center";
    }
    // Reached only when value_ holds a number outside the enumerators, which its underlying type
    // permits.
    return "leftHalf";
}

std::optional<WindowLayout> WindowLayout::fromRawValue(std::string_view text) {
    // Comparing with rawValue keeps the stored texts in one place for both directions. The match
    // is exact, case included.
    for (WindowLayout layout : allCases())
        if (layout.rawValue() == text) return layout;
    return std::nullopt;
}

WindowLayout WindowLayout::decode(std::string_view text) {
    if (auto layout = fromRawValue(text)) return *layout;
    throw Platform::Json::DecodeError("Cannot initialize WindowLayout from invalid String value");
}

std::string_view WindowLayout::title() const {
    switch (value_) {
    case leftHalf: return "Left Half";
    case rightHalf: return "Right Half";
    case topHalf: return "Top Half";
    case bottomHalf: return "Bottom Half";
    case leftThird: return "Left Third";
    case centerThird: return "Center Third";
    case rightThird: return "Right Third";
    case maximize: return "Maximize";
    case center: return "Center";
    }
    return "Left Half";
}

Platform::Rect WindowLayout::frame(const Platform::Rect& in, const Platform::Rect& current, bool topIsMinY) const {
    const double X = in.minX();
    const double Y = in.minY();
    const double W = in.width();
    const double H = in.height();
    switch (value_) {
    case leftHalf: return {X, Y, W * 0.5, H};
    case rightHalf: return {X + W * 0.5, Y, W * 0.5, H};
    // With y growing upwards the top half has the larger y: an area of 1200 by 800 at (0, 0) gives
    // {0, 400, 1200, 400}.
    case topHalf: return {X, topIsMinY ? Y : Y + H * 0.5, W, H * 0.5};
    case bottomHalf: return {X, topIsMinY ? Y + H * 0.5 : Y, W, H * 0.5};
    case leftThird: return {X, Y, W / 3, H};
    case centerThird: return {X + W / 3, Y, W / 3, H};
    case rightThird: return {X + (W + W) / 3, Y, W / 3, H};
    case maximize: return in;
    // The window keeps its size unless it exceeds the area. One of 1600 by 500 in an area of 1200
    // by 800 at (0, 0) becomes {0, 150, 1200, 500}.
    case center: {
        const double w = std::min(W, current.width());
        const double h = std::min(H, current.height());
        return {X + (W - w) * 0.5, Y + (H - h) * 0.5, w, h};
    }
    }
    return in;
}

}  // namespace OrvoCore
