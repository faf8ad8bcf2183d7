/*
 * Checks rectangle arithmetic where it is easy to get wrong: negative sizes, empty and null
 * rectangles, shared edges, and coordinates that are infinite or not a number. Intersection is
 * asked for in both directions and must agree with whether the computed overlap is null.
 */
#include "Platform/Geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Platform::Point;
using Platform::Rect;

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(Geometry, StandardisedEdges) {
    // A negative size reaches back from the origin: x runs from 10 - 4 = 6 to 10, and y from 20 -
    // 6 = 14 to 20.
    Rect r(10, 20, -4, -6);
    EXPECT_EQ(r.standardized(), Rect(6, 14, 4, 6));
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.midX(), 8);
    EXPECT_EQ(r.minY(), 14);
    EXPECT_EQ(r.maxY(), 20);
    EXPECT_EQ(r.midY(), 17);
    EXPECT_EQ(r.width(), 4);
    EXPECT_EQ(r.height(), 6);
    EXPECT_TRUE(Rect::null().isNull());
    EXPECT_TRUE(Rect::null().isEmpty());
    EXPECT_TRUE(Rect(0, 0, 0, 5).isEmpty());
    EXPECT_FALSE(Rect(0, 0, 1, 5).isEmpty());
}

TEST(Geometry, Intersections) {
    const Rect screen(0, 0, 100, 100);
    struct Case {
        Rect r;
        bool intersects;
    } cases[] = {
        {Rect(10, 10, 5, 5), true},
        {Rect(50, 50, 0, 20), true},      // a caret: zero width inside
        {Rect(50, 50, 0, 0), true},       // a point inside
        {Rect(90, 90, 50, 50), true},     // overlaps a corner
        {Rect(100, 10, 10, 10), true},    // touches the right edge
        {Rect(101, 10, 10, 10), false},
        {Rect(-20, -20, 10, 10), false},
        {Rect(120, 10, -30, 10), true},   // negative width reaching back in
        {Rect(inf, inf, 10, 10), false},  // null
        {Rect(nan, 10, 10, 10), false},
        {Rect(10, 10, nan, 10), false},
        {Rect(-inf, 10, 10, 10), false},
        {Rect(10, 10, inf, 10), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.r.intersects(screen), c.intersects) << c.r.origin.x << "," << c.r.origin.y << " " << c.r.size.width;
        EXPECT_EQ(screen.intersects(c.r), c.intersects);
        EXPECT_EQ(c.r.intersection(screen).isNull(), !c.intersects);
    }
    EXPECT_EQ(Rect(90, 90, 50, 50).intersection(screen), Rect(90, 90, 10, 10));
    // The second rectangle covers x 15 to 20 and y -5 to 0, so the union covers x 0 to 20 and y -5
    // to 10.
    EXPECT_EQ(Rect(0, 0, 10, 10).unionWith(Rect(20, -5, -5, 5)), Rect(0, -5, 20, 15));
    EXPECT_EQ(Rect::null().unionWith(Rect(1, 2, 3, 4)), Rect(1, 2, 3, 4));
    EXPECT_TRUE(screen.contains(Point{0, 0}));
    // The far edge is outside for a point, although a rectangle that only touches that edge
    // intersects.
    EXPECT_FALSE(screen.contains(Point{100, 50}));
    EXPECT_FALSE(screen.contains(Point{nan, 50}));
}

}  // namespace
