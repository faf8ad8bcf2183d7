#pragma once
// Where the launcher's result cards and rows go (a grid of cards or a list of rows, in
// groups that may carry a section title), and the frames of the window-snapping presets.
// Grid and list coordinates are points with y growing downwards from the top of the
// scrolled content.
#include "OrvoCore/Export.hpp"  // first: it says what a program needs to use the interface

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Geometry.hpp"

ORVO_EXPORT_BEGIN

namespace OrvoCore {

// One group of results in display order: its section title (empty: no header) and the
// number of items in it. A negative count counts as 0; layouts throw std::length_error or
// std::bad_alloc up front for counts too large to hold.
struct LayoutGroup {
    std::string title;
    std::int64_t count = 0;
};

// A vertical span to scroll into view.
struct LayoutSpan {
    double y = 0;
    double height = 0;
    friend bool operator==(const LayoutSpan&, const LayoutSpan&) = default;
};

struct GridLayout {
    using Group = LayoutGroup;

    struct Cell {
        std::int64_t index = 0;
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        double artHeight = 0;
        double midX() const { return x + width * 0.5; }
        double midY() const { return y + height * 0.5; }
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    struct Section {
        std::string title;
        double y = 0;
        friend bool operator==(const Section&, const Section&) = default;
    };

    static constexpr double header = 30;
    static constexpr double gap = 12;
    static constexpr double labels = 36;
    static constexpr double bottom = 10;

    std::vector<Cell> cells;
    std::vector<Section> sections;
    double height = 0;
    int columns = 1;

    // `columns` is clamped to 1...8; an aspect ratio below 0.2 or not a number counts as 0.2.
    // The card width is not clamped: a narrow width gives zero or negative cards.
    GridLayout(const std::vector<Group>& groups, double width, std::int64_t columns, double aspectRatio,
               double inset);

    // The cells, in order, that reach into the band from...to (both bounds strict).
    std::vector<Cell> visible(double from, double to) const;
    // The index of the first card holding the point (left and top edges in, right and
    // bottom edges out).
    std::optional<std::int64_t> index(double px, double py) const;
    // The span to scroll into view for a card, its section header included when the card is
    // in the first row under it; (0, 0) for an index outside the grid.
    LayoutSpan reveal(std::int64_t index) const;
    // The card the arrow keys lead to from `index` (only the signs of dx and dy count; dx
    // wins). 0 for an index outside the grid.
    std::int64_t move(std::int64_t index, std::int64_t dx, std::int64_t dy) const;

    friend bool operator==(const GridLayout&, const GridLayout&) = default;
};

struct ListLayout {
    using Group = LayoutGroup;
    using Section = GridLayout::Section;

    // Half-open range of row positions.
    struct Range {
        std::size_t lower = 0;
        std::size_t upper = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    static constexpr double header = 28.85;
    static constexpr double row = 44;
    static constexpr double top = 4;
    static constexpr double bottom = 8;

    std::vector<double> rows;
    std::vector<Section> sections;
    double height = 0;

    ListLayout() = default;
    explicit ListLayout(const std::vector<Group>& groups);

    // The row positions that reach into the band from...to.
    Range visible(double from, double to) const;
    // The span of a row, with its header when it is the first row under one; (0, 0) for a
    // position outside the list.
    LayoutSpan reveal(std::int64_t position) const;

    friend bool operator==(const ListLayout&, const ListLayout&) = default;
};

// A preset that snaps a window to part of the screen. Stored as its case name.
class WindowLayout {
public:
    enum Case : std::uint8_t {
        leftHalf,
        rightHalf,
        topHalf,
        bottomHalf,
        leftThird,
        centerThird,
        rightThird,
        maximize,
        center
    };

    constexpr WindowLayout(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    static const std::array<WindowLayout, 9>& allCases();
    // The stored text: the case name.
    std::string_view rawValue() const;
    // Exactly one of the nine stored texts; anything else is absent.
    static std::optional<WindowLayout> fromRawValue(std::string_view text);
    // A stored text read from a document; anything else throws Platform::Json::DecodeError.
    static WindowLayout decode(std::string_view text);
    // The display name for menus and settings.
    std::string_view title() const;

    // The new frame of a window whose frame is `current`, in the usable area `in`.
    // `topIsMinY` is true when y grows downwards. Nothing is rounded.
    Platform::Rect frame(const Platform::Rect& in, const Platform::Rect& current, bool topIsMinY) const;

private:
    Case value_;
};

}  // namespace OrvoCore

template <>
struct std::hash<OrvoCore::WindowLayout> {
    std::size_t operator()(OrvoCore::WindowLayout layout) const noexcept {
        return std::hash<std::string_view>{}(layout.rawValue());
    }
};

ORVO_EXPORT_END
