#pragma once
// Points, sizes and rectangles in double precision, read the way the platform's
// geometry functions read them: edges, width and height come from the standardised
// rectangle (a negative width or height counts by its size), and a rectangle whose
// origin is infinite is the null rectangle, which intersects nothing.
#include "Platform/Export.hpp"

ORVO_EXPORT_BEGIN

namespace Platform {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point origin_, Size size_) : origin(origin_), size(size_) {}
    Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

    // The null rectangle: what an intersection of rectangles that do not meet gives.
    static Rect null();

    // The same rectangle with a non-negative width and height.
    Rect standardized() const;

    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;
    double width() const;   // never negative
    double height() const;  // never negative

    // An origin that is infinite or not a number.
    bool isNull() const;
    // Null, or no width or no height.
    bool isEmpty() const;

    // True when the two rectangles share at least one point, edges included: a
    // zero-width rectangle inside another intersects it, and so do rectangles that
    // touch along an edge. A null rectangle, or one with a coordinate that is not a
    // number, intersects nothing.
    bool intersects(const Rect& other) const;
    // The common part, or the null rectangle when they do not intersect.
    Rect intersection(const Rect& other) const;
    // The smallest rectangle holding both; a null rectangle adds nothing.
    Rect unionWith(const Rect& other) const;
    // True when the point lies inside, the low edges included and the high edges not.
    bool contains(Point point) const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace Platform

ORVO_EXPORT_END
