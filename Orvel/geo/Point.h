#pragma once

// A point of the toolkit in double precision, used for SVG drawing units
// before they are scaled into the positioning library's float centimetres.

namespace Orvel {

struct Point {
    double x;
    double y;

    Point() : x(0), y(0) {}
    Point(const double x, const double y) : x(x), y(y) {}

    void set(const double x, const double y) {
        this->x = x;
        this->y = y;
    }
};

} // namespace Orvel
