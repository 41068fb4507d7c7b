#pragma once

// The main of a benchmark that reads the project's files by their paths
// relative to the project root, as the program does from there.

#include <benchmark/benchmark.h>

#include <iostream>

#include <unistd.h>

inline int runBenchmarksInProjectRoot(int argc, char** argv) {
    if (chdir(ORVEL_SOURCE_DIR) != 0) {
        std::cerr << "cannot change to the project root " << ORVEL_SOURCE_DIR << "\n";
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
