/*
 * Measures, compares and combines rectangles whose stored width or height may be negative: edges
 * are read from a standardized copy, and the stored values stay as given. A null rectangle is told
 * by its origin alone, and intersection and union rule it out before computing with edges.
 */
#include "Platform/Geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Platform {

namespace {

bool hasNaN(const Rect& r) {
    return std::isnan(r.origin.x) || std::isnan(r.origin.y) || std::isnan(r.size.width) || std::isnan(r.size.height);
}

}  // namespace

Rect Rect::null() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return Rect(inf, inf, 0, 0);
}

Rect Rect::standardized() const {
    Rect r = *this;
    if (r.size.width < 0) {
        // The origin moves to the low edge: x 10 with width -4 becomes x 6 with width 4.
        r.origin.x = r.origin.x + r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y = r.origin.y + r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

double Rect::minX() const { return standardized().origin.x; }
double Rect::maxX() const {
    Rect r = standardized();
    return r.origin.x + r.size.width;
}
double Rect::midX() const {
    Rect r = standardized();
    return r.origin.x + r.size.width / 2;
}
double Rect::minY() const { return standardized().origin.y; }
double Rect::maxY() const {
    Rect r = standardized();
    return r.origin.y + r.size.height;
}
double Rect::midY() const {
    Rect r = standardized();
    return r.origin.y + r.size.height / 2;
}
double Rect::width() const { return std::fabs(size.width); }
double Rect::height() const { return std::fabs(size.height); }

bool Rect::isNull() const {
    // One coordinate that is not finite is enough, and the size is not looked at.
    return !std::isfinite(origin.x) || !std::isfinite(origin.y);
}

bool Rect::isEmpty() const {
    return isNull() || size.width == 0 || size.height == 0;
}

bool Rect::intersects(const Rect& other) const {
    // isNull already covers a NaN origin; hasNaN adds a NaN width or height.
    if (isNull() || other.isNull() || hasNaN(*this) || hasNaN(other)) return false;
    Rect a = standardized();
    Rect b = other.standardized();
    // Closed spans on each axis: touching counts.
    return a.minX() <= b.maxX() && b.minX() <= a.maxX() && a.minY() <= b.maxY() && b.minY() <= a.maxY();
}

Rect Rect::intersection(const Rect& other) const {
    if (!intersects(other)) return null();
    double x0 = std::max(minX(), other.minX());
    double x1 = std::min(maxX(), other.maxX());
    double y0 = std::max(minY(), other.minY());
    double y1 = std::min(maxY(), other.maxY());
    // Rectangles that only touch give an empty but not null result: x spans 0 to 10 and 10 to 15
    // give x 10, width 0.
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::unionWith(const Rect& other) const {
    if (isNull()) return other.standardized();
    if (other.isNull()) return standardized();
    double x0 = std::min(minX(), other.minX());
    double x1 = std::max(maxX(), other.maxX());
    double y0 = std::min(minY(), other.minY());
    double y1 = std::max(maxY(), other.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool Rect::contains(Point point) const {
    if (isNull() || hasNaN(*this)) return false;
    // With half-open spans, a point on the edge between two neighbours lies in one only: x 10 is
    // in 10 to 15, not in 0 to 10.
    return point.x >= minX() && point.x < maxX() && point.y >= minY() && point.y < maxY();
}

}  // namespace Platform
