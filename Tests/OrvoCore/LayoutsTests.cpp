/*
 * Checks the geometry of the card grid, the list and the window placements against numbers worked
 * out by hand. The grid and list compute positions once, in the constructor, and the tests then
 * ask those results for hits, visible ranges, reveal spans and arrow moves. Items are numbered
 * through all groups, so an index says nothing about its group by itself. Window layouts work
 * differently: each is a named value that maps a usable area and a window to a new frame.
 */
#include "OrvoCore/Layouts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "Platform/Json.hpp"

using OrvoCore::GridLayout;
using OrvoCore::LayoutSpan;
using OrvoCore::ListLayout;
using OrvoCore::WindowLayout;
using Platform::Rect;

namespace {

// 400 wide, inset 10, four columns of square art, one titled group of five.
GridLayout fiveCardGrid() { return GridLayout({{"Apps", 5}}, 400, 4, 1, 10); }

}  // namespace

TEST(GridLayoutTests, PlacesCardsOfTheWorkedGrid) {
    const GridLayout grid = fiveCardGrid();
    EXPECT_EQ(grid.columns, 4);
    // The header sits at 6 and takes 30, which puts the first row of cards at 36.
    ASSERT_EQ(grid.sections, (std::vector<GridLayout::Section>{{"Apps", 6}}));
    ASSERT_EQ(grid.cells.size(), 5u);
    // Two insets of 10 and three gaps of 12 leave 344 of the 400, so a card is 86 wide and columns
    // are 98 apart: 10, 108, 206, 304. A ratio of 1 makes the art 86 high, and 36 below it give a
    // card height of 122.
    const double xs[] = {10, 108, 206, 304};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(grid.cells[i], (GridLayout::Cell{i, xs[i], 36, 86, 122, 86})) << i;
    // The fifth card opens a second row at 36 + 122 + 12 = 170.
    EXPECT_EQ(grid.cells[4], (GridLayout::Cell{4, 10, 170, 86, 122, 86}));
    // The last card ends at 170 + 122 = 292, and 20 follow below it.
    EXPECT_EQ(grid.height, 312);
}

TEST(GridLayoutTests, ClampsColumnsAndAspectRatio) {
    const std::vector<GridLayout::Group> one{{"", 1}};
    struct Case {
        // The wanted count is 64 bits wide so the extremes can be tried. It has to be clamped
        // before being narrowed: the largest value cut down to an int would usually turn into -1
        // and give one column instead of eight.
        std::int64_t wanted;
        int used;
    };
    for (Case c : {Case{-3, 1}, Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{8, 8}, Case{9, 8},
                   Case{std::numeric_limits<std::int64_t>::max(), 8}, Case{std::numeric_limits<std::int64_t>::min(), 1}})
        EXPECT_EQ(GridLayout(one, 400, c.wanted, 1, 0).columns, c.used) << c.wanted;

    // A ratio below 0.2 or not a number counts as 0.2: art five times the card width.
    for (double ratio : {0.0, -1.0, 0.1, std::nan("")}) {
        // One column without inset makes the card 100 wide, and 100 / 0.2 = 500. Not-a-number
        // fails every ordinary comparison, so a plain "less than 0.2" test would let it through.
        const GridLayout grid(one, 100, 1, ratio, 0);
        EXPECT_EQ(grid.cells[0].artHeight, 500) << ratio;
    }
}

TEST(GridLayoutTests, GroupsWithoutItemsAndEmptyInput) {
    EXPECT_EQ(GridLayout({}, 400, 4, 1, 10).height, 16);
    // A titled empty group adds its header but not the space after a group with items.
    const GridLayout grid({{"Empty", 0}, {"", 0}, {"Next", 1}}, 400, 4, 1, 10);
    // The header of "Empty" fills 6 to 36, so "Next" starts at 36 and its card at 66. The untitled
    // empty group in between adds neither a section nor any space.
    EXPECT_EQ(grid.sections, (std::vector<GridLayout::Section>{{"Empty", 6}, {"Next", 36}}));
    ASSERT_EQ(grid.cells.size(), 1u);
    EXPECT_EQ(grid.cells[0].y, 66);
    EXPECT_EQ(grid.height, 66 + 122 + 20);
    // Negative counts place nothing; a narrow width gives negative cards and a height of 0 at least.
    EXPECT_TRUE(GridLayout({{"", -5}}, 400, 4, 1, 10).cells.empty());
    EXPECT_EQ(GridLayout({{"", 1}}, -10000, 1, 1, 0).height, 0);
    // Counts no memory can hold fail at once rather than after filling it.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    // Two such counts would also overflow a 64-bit sum, so the limit has to hold while the groups
    // are being added up.
    EXPECT_THROW(GridLayout({{"", huge}, {"", huge}}, 400, 4, 1, 10), std::length_error);
    EXPECT_THROW(ListLayout({{"", huge}}), std::length_error);
}

TEST(GridLayoutTests, IndexVisibleAndReveal) {
    const GridLayout grid = fiveCardGrid();
    // Left and top edges are inside, right and bottom edges are not.
    EXPECT_EQ(grid.index(10, 36), 0);
    // Card 0 spans 10 to 96 across and 36 to 158 down, so 96 here and 158 in the next check are
    // the first values outside it.
    EXPECT_EQ(grid.index(96, 100), std::nullopt);
    EXPECT_EQ(grid.index(50, 158), std::nullopt);
    EXPECT_EQ(grid.index(108, 157.9), 1);
    EXPECT_EQ(grid.index(100, 100), std::nullopt);  // in the gap
    EXPECT_EQ(grid.index(std::nan(""), 100), std::nullopt);

    // A row counts only if it overlaps the range by more than an edge, so a range ending at 36,
    // where the row begins, shows nothing.
    EXPECT_EQ(grid.visible(0, 36).size(), 0u);  // strict at the top of the first row
    EXPECT_EQ(grid.visible(0, 36.5).size(), 4u);
    // The first row ends at 158 and the second starts at 170, so this range touches both and
    // overlaps neither.
    EXPECT_EQ(grid.visible(158, 170).size(), 0u);  // between the rows
    auto lower = grid.visible(159, 1000);
    ASSERT_EQ(lower.size(), 1u);
    EXPECT_EQ(lower[0].index, 4);

    // Revealing a card in a group's first row brings the header along: from 6 to the row's end at
    // 158 is 152. Card 4 is in a later row and gets just its own 122.
    EXPECT_EQ(grid.reveal(0), (LayoutSpan{6, 152}));
    EXPECT_EQ(grid.reveal(3), (LayoutSpan{6, 152}));
    EXPECT_EQ(grid.reveal(4), (LayoutSpan{170, 122}));
    // An index outside the cards gives an empty span instead of failing.
    EXPECT_EQ(grid.reveal(5), (LayoutSpan{0, 0}));
    EXPECT_EQ(grid.reveal(-1), (LayoutSpan{0, 0}));
}

TEST(GridLayoutTests, ArrowMoves) {
    const GridLayout grid = fiveCardGrid();
    struct Case {
        std::int64_t from, dx, dy, to;
    };
    // Only the sign of a step counts, so 5 moves one card and -7 one back. Right does not wrap
    // from card 3 to the next row, while down from it lands on card 4, the only card there. Moves
    // off the grid stay put, and an unknown starting index leads to card 0.
    for (Case c : {Case{3, 1, 0, 3}, Case{3, 0, 1, 4}, Case{4, 0, 1, 4}, Case{4, 0, -1, 0}, Case{0, -1, 0, 0},
                   Case{1, 5, 0, 2}, Case{2, -7, 0, 1}, Case{1, 1, 1, 2} /* dx wins */, Case{2, 0, 0, 2},
                   Case{5, 1, 0, 0}, Case{-1, 0, 1, 0}})
        EXPECT_EQ(grid.move(c.from, c.dx, c.dy), c.to) << c.from << " " << c.dx << " " << c.dy;

    // Down crosses into the next group's first row and picks the closest card there.
    const GridLayout two({{"A", 3}, {"B", 2}}, 400, 3, 1, 0);
    // Group B has only two cards, so from the third column the nearest one below is its second,
    // number 4.
    EXPECT_EQ(two.move(2, 0, 1), 4);
    EXPECT_EQ(two.move(1, 0, 1), 4);
    EXPECT_EQ(two.move(0, 0, 1), 3);
    EXPECT_EQ(two.move(4, 0, -1), 1);
    // Rows of different groups are told apart even with untitled groups in between.
    const GridLayout untitled({{"", 2}, {"", 0}, {"", 1}}, 300, 3, 1, 0);
    // Card 2 is alone in the third group and lies in the first column, so up leads to card 0, and
    // down from card 1 reaches it as the only choice.
    EXPECT_EQ(untitled.move(2, 0, -1), 0);
    EXPECT_EQ(untitled.move(1, 0, 1), 2);
}

TEST(ListLayoutTests, WorkedListRowsRevealAndVisible) {
    const ListLayout list({{"Top", 2}, {"", 3}});
    EXPECT_EQ(list.sections, (std::vector<ListLayout::Section>{{"Top", 4}}));
    // The header starts at 4 and takes 28.85, then rows follow every 44. The untitled second group
    // adds no space: 76.85 + 44 = 120.85.
    const std::vector<double> expected{32.85, 76.85, 120.85, 164.85, 208.85};
    ASSERT_EQ(list.rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(list.rows[i], expected[i], 1e-9) << i;
    // The last row ends at 252.85 and 8 follow. An empty list keeps the 4 above and the 8 below,
    // hence the 12 further down.
    EXPECT_NEAR(list.height, 260.85, 1e-9);

    EXPECT_NEAR(list.reveal(0).y, 4, 1e-9);
    // The first row is revealed together with its header, from 4 to 76.85.
    EXPECT_EQ(list.reveal(0).height, 72.85);
    EXPECT_EQ(list.reveal(2), (LayoutSpan{list.rows[2], 44}));
    EXPECT_EQ(list.reveal(5), (LayoutSpan{0, 0}));
    EXPECT_EQ(list.reveal(-1), (LayoutSpan{0, 0}));

    struct Case {
        double from, to;
        std::size_t lower, upper;
    };
    // The result is a half-open range of row numbers, and touching an edge does not count: 76.85
    // is the end of row 0, so a range starting there begins with row 1. When the start lies past
    // all rows, or is not a number, both ends are 5, an empty range.
    for (Case c : {Case{0, 50, 0, 1}, Case{0, 80, 0, 2}, Case{300, 400, 5, 5}, Case{0, 32.85, 0, 0},
                   Case{0, 10, 0, 0}, Case{76.85, 76.86, 1, 2}, Case{std::nan(""), 80, 5, 5}})
        EXPECT_EQ(list.visible(c.from, c.to), (ListLayout::Range{c.lower, c.upper})) << c.from << "-" << c.to;

    EXPECT_EQ(ListLayout(std::vector<ListLayout::Group>{}).height, 12);
    EXPECT_EQ(ListLayout({{"", -2}}).height, 12);
}

TEST(WindowLayoutTests, FramesInTheUsableArea) {
    const Rect area(0, 25, 1440, 875);
    const Rect window(100, 100, 800, 600);
    struct Case {
        WindowLayout layout;
        bool topIsMinY;
        Rect frame;
    };
    // topIsMinY tells which way y runs. With it the top half starts at 25; without it, at 25 +
    // 437.5 = 462.5, and the bottom half swaps likewise. Centring keeps the window's size and
    // ignores its old position: (1440 - 800) / 2 = 320 and 25 + (875 - 600) / 2 = 162.5.
    for (const Case& c : {
             Case{WindowLayout::leftHalf, true, {0, 25, 720, 875}},
             Case{WindowLayout::rightHalf, true, {720, 25, 720, 875}},
             Case{WindowLayout::topHalf, true, {0, 25, 1440, 437.5}},
             Case{WindowLayout::topHalf, false, {0, 462.5, 1440, 437.5}},
             Case{WindowLayout::bottomHalf, false, {0, 25, 1440, 437.5}},
             Case{WindowLayout::bottomHalf, true, {0, 462.5, 1440, 437.5}},
             Case{WindowLayout::leftThird, true, {0, 25, 480, 875}},
             Case{WindowLayout::centerThird, true, {480, 25, 480, 875}},
             Case{WindowLayout::rightThird, false, {960, 25, 480, 875}},
             Case{WindowLayout::center, true, {320, 162.5, 800, 600}},
         })
        EXPECT_EQ(c.layout.frame(area, window, c.topIsMinY), c.frame) << c.layout.rawValue();

    // A window wider than the area is cut to the area's 1440, so it starts at 0 and not at a
    // negative x.
    EXPECT_EQ(WindowLayout(WindowLayout::center).frame(area, {5, 5, 2000, 600}, true), Rect(0, 162.5, 1440, 600));
    // A window with a negative size counts by its size.
    EXPECT_EQ(WindowLayout(WindowLayout::center).frame(area, {900, 700, -800, -600}, true), Rect(320, 162.5, 800, 600));
    // Maximize gives the area exactly as passed in, even unstandardised.
    const Rect flipped(100, 900, 1440, -875);
    EXPECT_EQ(WindowLayout(WindowLayout::maximize).frame(flipped, window, true), flipped);
    // The other layouts work on the standardised area: 900 - 875 = 25 is its real lower y.
    EXPECT_EQ(WindowLayout(WindowLayout::leftHalf).frame(flipped, window, true), Rect(100, 25, 720, 875));

    // A width of 1000 does not divide by three, which shows that thirds are not rounded to whole
    // points. The checks compare exactly, so the order of multiplying and dividing matters.
    const Rect odd(0, 0, 1000, 500);
    EXPECT_EQ(WindowLayout(WindowLayout::leftThird).frame(odd, window, true).size.width, 1000.0 / 3);
    EXPECT_EQ(WindowLayout(WindowLayout::centerThird).frame(odd, window, true).origin.x, 1000.0 / 3);
    EXPECT_EQ(WindowLayout(WindowLayout::rightThird).frame(odd, window, true).origin.x, 2000.0 / 3);
}

TEST(WindowLayoutTests, StoredNamesTitlesAndOrder) {
    // Stored names in the order of allCases(). The loop indexes this array by that list's size, so
    // a new layout needs its name here too.
    const char* names[] = {"leftHalf",  "rightHalf",  "topHalf",  "bottomHalf", "leftThird",
                           "centerThird", "rightThird", "maximize", "center"};
    const auto& all = WindowLayout::allCases();
    std::unordered_set<std::string> titles;
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].rawValue(), names[i]);
        EXPECT_EQ(WindowLayout::fromRawValue(names[i]), all[i]);
        EXPECT_EQ(WindowLayout::decode(names[i]), all[i]);
        titles.insert(std::string(all[i].title()));
    }
    // The set drops repeats, so nine entries mean nine layouts with different titles.
    EXPECT_EQ(titles.size(), 9u);
    EXPECT_EQ(WindowLayout(WindowLayout::leftHalf).title(), "Left Half");
    EXPECT_EQ(WindowLayout(WindowLayout::centerThird).title(), "Center Third");
    // Names are matched exactly: a title, other capitals or an added blank are refused.
    // fromRawValue() reports this as an empty result, decode() by throwing.
    for (const char* bad : {"Left Half", "lefthalf", "", "center "}) {
        EXPECT_EQ(WindowLayout::fromRawValue(bad), std::nullopt) << bad;
        EXPECT_THROW(WindowLayout::decode(bad), Platform::Json::DecodeError) << bad;
    }
}
