#include "OrvoCore/ScrollStitch.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

using OrvoCore::ScrollStitch;
using Gray = ScrollStitch::Gray;
using Step = ScrollStitch::Step;
using Slice = ScrollStitch::Slice;
using Row = std::vector<std::uint8_t>;

namespace {

constexpr std::int64_t W = 16;

// Rows of random grey levels: high contrast, and no two alike.
std::vector<Row> randomRows(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(0, 255);
    std::vector<Row> rows(count, Row(W));
    for (Row& row : rows)
        for (auto& p : row) p = static_cast<std::uint8_t>(level(random));
    return rows;
}

Gray frameOf(const std::vector<Row>& rows) {
    Row pixels;
    for (const Row& row : rows) pixels.insert(pixels.end(), row.begin(), row.end());
    return Gray(W, static_cast<std::int64_t>(rows.size()), std::move(pixels));
}

// A window of `visible` rows over a page, `header` and `footer` rows fixed at its edges.
Gray window(const std::vector<Row>& page, std::size_t offset, std::size_t visible, const std::vector<Row>& header,
            const std::vector<Row>& footer) {
    std::vector<Row> rows(header);
    rows.insert(rows.end(), page.begin() + offset, page.begin() + offset + visible);
    rows.insert(rows.end(), footer.begin(), footer.end());
    return frameOf(rows);
}

// The stitched image rebuilt from the slices and the frames given to `add`.
std::vector<Row> rebuild(const ScrollStitch& stitch, const std::vector<Gray>& frames) {
    std::vector<Row> rows;
    for (const Slice& slice : stitch.slices())
        for (std::int64_t r = 0; r < slice.count; ++r) {
            auto row = frames.at(slice.frame).row(slice.from + r);
            rows.emplace_back(row.begin(), row.end());
        }
    return rows;
}

}  // namespace

TEST(ScrollStitchTests, RowComparisonThresholds) {
    // 60 rows of random content; the later frame's row 30 altered in a few pixels.
    const std::vector<Row> rows = randomRows(60, 1);
    struct Case {
        int delta;
        int pixels;
        bool same;
    };
    for (Case c : {Case{24, 16, true}, Case{25, 2, true}, Case{25, 3, false}, Case{-25, 3, false}}) {
        std::vector<Row> changed = rows;
        for (int i = 0; i < c.pixels; ++i) {
            int v = changed[30][i];
            v = v + c.delta <= 255 && v + c.delta >= 0 ? v + c.delta : v - c.delta;
            changed[30][i] = static_cast<std::uint8_t>(v);
        }
        EXPECT_EQ(ScrollStitch::step(frameOf(rows), frameOf(changed), 24), c.same ? std::optional(Step{0, 0, 0}) : std::nullopt)
            << c.delta << " x" << c.pixels;
    }
}

TEST(ScrollStitchTests, StepFindsShiftHeaderAndFooter) {
    const std::vector<Row> page = randomRows(400, 2);
    const std::vector<Row> header = randomRows(33, 3);
    const std::vector<Row> footer = randomRows(8, 4);
    // Height 100: a header of 33 rows is kept, 34 counts as none.
    EXPECT_EQ(ScrollStitch::step(window(page, 0, 59, header, footer), window(page, 7, 59, header, footer), 24),
              (Step{7, 33, 8}));
    std::vector<Row> tall = randomRows(34, 5);
    EXPECT_EQ(ScrollStitch::step(window(page, 0, 58, tall, footer), window(page, 7, 58, tall, footer), 10),
              std::nullopt);  // the header joins the middle and no shift matches it

    // Header and footer of 20 rows each leave a middle of 20 rows in a frame of 60: too few
    // for an overlap of 24, enough for one of 10.
    const std::vector<Row> none;
    const std::vector<Row> bar1 = randomRows(20, 15), bar2 = randomRows(20, 16);
    EXPECT_EQ(ScrollStitch::step(window(page, 0, 20, bar1, bar2), window(page, 1, 20, bar1, bar2), 24),
              std::nullopt);
    EXPECT_EQ(ScrollStitch::step(window(page, 0, 20, bar1, bar2), window(page, 1, 20, bar1, bar2), 10),
              (Step{1, 20, 20}));
    // Frames of 48 rows never match, not even equal ones.
    const Gray small = window(page, 0, 48, none, none);
    EXPECT_EQ(ScrollStitch::step(small, small, 24), std::nullopt);
    EXPECT_EQ(ScrollStitch::step(window(page, 0, 49, none, none), window(page, 0, 49, none, none), 24),
              (Step{0, 0, 0}));
    // The largest shift tried leaves exactly minOverlap rows; one more is out of reach.
    EXPECT_EQ(ScrollStitch::step(window(page, 0, 60, none, none), window(page, 36, 60, none, none), 24),
              (Step{36, 0, 0}));
    EXPECT_EQ(ScrollStitch::step(window(page, 0, 60, none, none), window(page, 37, 60, none, none), 24),
              std::nullopt);
    // Sizes differ, frames short of bytes, odd overlaps.
    EXPECT_EQ(ScrollStitch::step(small, window(page, 0, 49, none, none), 24), std::nullopt);
    Gray shortOfBytes = window(page, 0, 60, none, none);
    shortOfBytes.pixels.pop_back();
    EXPECT_EQ(ScrollStitch::step(shortOfBytes, shortOfBytes, 24), std::nullopt);
    const Gray sixty = window(page, 0, 60, none, none);
    EXPECT_EQ(ScrollStitch::step(sixty, window(page, 5, 60, none, none), std::numeric_limits<std::int64_t>::max()),
              std::nullopt);
    EXPECT_EQ(ScrollStitch::step(sixty, window(page, 5, 60, none, none), std::numeric_limits<std::int64_t>::min()),
              (Step{5, 0, 0}));
}

TEST(ScrollStitchTests, BlankMatchesAreRejectedAndTheSmallestShiftWins) {
    // A page whose rows repeat every 10 rows: shifts 5, 15, 25 ... all match; 5 wins.
    const std::vector<Row> cycle = randomRows(10, 6);
    std::vector<Row> page;
    for (int i = 0; i < 20; ++i) page.insert(page.end(), cycle.begin(), cycle.end());
    const std::vector<Row> none;
    EXPECT_EQ(ScrollStitch::step(window(page, 0, 80, none, none), window(page, 35, 80, none, none), 24),
              (Step{5, 0, 0}));

    // A flat page with marked rows of high contrast, seen at offsets 100 and 110. With one
    // mark the true shift overlaps a single contrasted row, and the shifts past the mark
    // overlap none: no step. With two marks the true shift is taken.
    Row mark(W, 0);
    for (std::size_t i = W / 2; i < mark.size(); ++i) mark[i] = 255;
    std::vector<Row> flat(200, Row(W, 128));
    flat[150] = mark;
    EXPECT_EQ(ScrollStitch::step(window(flat, 100, 80, none, none), window(flat, 110, 80, none, none), 24),
              std::nullopt);
    flat[151] = mark;
    EXPECT_EQ(ScrollStitch::step(window(flat, 100, 80, none, none), window(flat, 110, 80, none, none), 24),
              (Step{10, 0, 0}));
}

TEST(ScrollStitchTests, WorkedThreeFrameExample) {
    const std::vector<Row> page = randomRows(300, 7);
    const std::vector<Row> header = randomRows(5, 8);
    const std::vector<Row> footer = randomRows(8, 9);
    std::vector<Gray> frames;
    for (std::size_t offset : {0, 10, 20}) frames.push_back(window(page, offset, 87, header, footer));
    ScrollStitch stitch;
    EXPECT_TRUE(stitch.add(frames[0]));
    EXPECT_EQ(stitch.slices(), (std::vector<Slice>{{0, 0, 100}}));
    EXPECT_EQ(ScrollStitch::step(frames[0], frames[1], 24), (Step{10, 5, 8}));
    EXPECT_TRUE(stitch.add(frames[1]));
    EXPECT_EQ(stitch.slices(), (std::vector<Slice>{{0, 0, 92}, {1, 82, 18}}));
    EXPECT_EQ(stitch.height(), 110);
    EXPECT_TRUE(stitch.add(frames[2]));
    EXPECT_EQ(stitch.slices(), (std::vector<Slice>{{0, 0, 92}, {1, 82, 10}, {2, 82, 18}}));
    EXPECT_EQ(stitch.height(), 120);
    EXPECT_EQ(stitch.missed(), 0);
}

TEST(ScrollStitchTests, RebuildsTheWholePageAcrossMissesAndRepeats) {
    const std::vector<Row> page = randomRows(600, 10);
    const std::vector<Row> header = randomRows(12, 11);
    const std::vector<Row> footer = randomRows(9, 12);
    const std::size_t visible = 120;
    std::vector<Gray> frames;
    std::vector<bool> added;
    ScrollStitch stitch;
    auto feed = [&](Gray frame) {
        frames.push_back(frame);
        added.push_back(stitch.add(std::move(frame)));
    };
    std::size_t offset = 0;
    feed(window(page, 0, visible, header, footer));
    for (std::size_t move : {17, 1, 60, 0, 95, 33, 96}) {
        offset += move;
        if (move == 60) feed(frameOf(randomRows(141, 13)));  // a stray frame that matches nothing
        if (move == 95) feed(Gray(W, 141, {}));               // a frame without its bytes
        feed(window(page, offset, visible, header, footer));
    }
    EXPECT_EQ(stitch.missed(), 2);
    EXPECT_EQ(added, (std::vector<bool>{true, true, true, false, true, false, false, true, true, true}));

    std::vector<Row> expected(header);
    expected.insert(expected.end(), page.begin(), page.begin() + offset + visible);
    expected.insert(expected.end(), footer.begin(), footer.end());
    std::int64_t total = 0;
    for (const Slice& slice : stitch.slices()) total += slice.count;
    EXPECT_EQ(stitch.height(), total);
    EXPECT_EQ(rebuild(stitch, frames), expected);
}

TEST(ScrollStitchTests, AFooterRunThatChangesKeepsEveryRow) {
    // No fixed bars; the page ends in 50 blank rows. As the blank run at the bottom grows it
    // is taken for a footer (30 rows), then passes a third of the height and counts as none.
    std::vector<Row> page = randomRows(150, 14);
    page.insert(page.end(), 50, Row(W, 0));
    const std::vector<Row> none;
    std::vector<Gray> frames;
    ScrollStitch stitch;
    for (std::size_t offset : {0, 30, 80, 90, 95}) {
        frames.push_back(window(page, offset, 100, none, none));
        EXPECT_TRUE(stitch.add(frames.back())) << offset;
    }
    EXPECT_EQ(ScrollStitch::step(frames[2], frames[3], 24), (Step{10, 0, 30}));
    EXPECT_EQ(ScrollStitch::step(frames[3], frames[4], 24), (Step{5, 0, 0}));
    EXPECT_EQ(stitch.height(), 195);
    EXPECT_EQ(rebuild(stitch, frames), std::vector<Row>(page.begin(), page.begin() + 195));
}

TEST(ScrollStitchTests, FirstFrameAndRowAccess) {
    ScrollStitch stitch;
    EXPECT_TRUE(stitch.add(Gray(3, 2, Row(6, 9))));
    EXPECT_EQ(stitch.slices(), (std::vector<Slice>{{0, 0, 2}}));
    EXPECT_EQ(stitch.height(), 2);
    EXPECT_FALSE(stitch.add(Gray(3, 2, Row(6, 9))));  // too short to match
    EXPECT_EQ(stitch.missed(), 1);

    // A malformed first frame is not taken; the next good one starts the image.
    ScrollStitch fresh;
    EXPECT_FALSE(fresh.add(Gray(-1, 5, {})));
    EXPECT_FALSE(fresh.add(Gray(std::numeric_limits<std::int64_t>::max(), 4, Row(8))));
    EXPECT_TRUE(fresh.add(Gray(2, 1, Row(2))));
    EXPECT_EQ(fresh.slices(), (std::vector<Slice>{{2, 0, 1}}));
    EXPECT_EQ(fresh.missed(), 2);

    const Gray gray(2, 2, Row{1, 2, 3, 4});
    EXPECT_EQ(std::vector<std::uint8_t>(gray.row(1).begin(), gray.row(1).end()), (Row{3, 4}));
    EXPECT_THROW(gray.row(2), std::out_of_range);
    EXPECT_THROW(gray.row(-1), std::out_of_range);
    EXPECT_THROW(Gray(2, 2, Row{1, 2, 3}).row(0), std::out_of_range);
}
