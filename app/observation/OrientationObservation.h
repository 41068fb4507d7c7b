#pragma once

// The phone's latest three orientation values, in payload order: azimuth
// (compass degrees, clockwise from north), pitch and roll. Kept in the
// observation bundle; the heading model scores the azimuth.

#include <array>

struct OrientationObservation {
    std::array<float, 3> values{};

    // Whether the values were read from a record. Before the log's first
    // orientation record they are zeros, which would read as north.
    bool present = false;
};
