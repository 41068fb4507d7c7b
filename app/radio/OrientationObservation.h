#pragma once

// The phone's latest three orientation values, in payload order. Kept in the
// observation bundle; no model scores it.

#include <array>

struct OrientationObservation {
    std::array<float, 3> values{};
};
