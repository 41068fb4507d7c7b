#pragma once

// Where a walk starts when the command line says so (--start): a plan
// position on a storey and, if given, the heading the walker sets out in.
// Nothing of it comes from the ground truth.

#include <cstdint>
#include <optional>

struct GivenStart {
    float x_cm = 0;
    float y_cm = 0;
    // the storey number, lowest 0
    int storey = 0;
    // In the plan frame, counter-clockwise from +x (the direction (cos, sin)
    // in plan coordinates), as the filter's headings are; none: as the
    // method's heading.initial says.
    std::optional<double> heading_deg;
    // The log time (ms, as the log's records) the walker stands there;
    // none: from the log's first record.
    std::optional<uint64_t> time_ms;
    bool operator==(const GivenStart&) const = default;
};
