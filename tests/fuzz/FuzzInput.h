#pragma once

// Shared pieces of the fuzz targets: a sensor-log entry around the fuzzer's
// bytes, and a check that stops the run the way a sanitizer would.

#include "app/reader/SensorEntry.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline SensorEntry fuzzEntry(const uint8_t* data, const size_t size, const int idx) {
    SensorEntry se;
    se.ts = 1000;
    se.idx = idx;
    se.data.assign(reinterpret_cast<const char*>(data), size);
    se.file = "fuzz";
    se.line = 1;
    return se;
}

// A broken invariant is a fault like a crash.
inline void fuzzCheck(const bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}
