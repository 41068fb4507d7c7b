#pragma once

// The absolute pressure learnt for one storey of a site (PressureFile).

#include <cstddef>
#include <cstdint>
#include <string>

struct StoreyPressure {
    std::string storey;
    // the median, hPa; meaningful only with samples
    double hPa = 0;
    size_t samples = 0, walks = 0;
    uint64_t first_ms = 0, last_ms = 0;
};
