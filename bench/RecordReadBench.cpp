// Cost of reading one WiFi scan line of the sensor log and parsing its
// groups, for lines from 4 KiB to the 1 MiB a record may hold. Both must
// grow linearly with the line: the reported complexity should be O(N), and
// the time per byte about the same at every length.

#include "app/radio/WiFiSensorReader.h"
#include "app/reader/SensorReader.h"
#include "bench/BenchSite.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A scan payload of about `bytes` characters, distinct addresses.
std::string scanOf(const size_t bytes) {
    std::string data;
    char group[32];
    for (size_t i = 0; data.size() + 27 <= bytes; ++i) {
        std::snprintf(group, sizeof(group), "%02zx:%02zx:%02zx:00:00:00;2437;-%zu;", (i >> 16) & 0xFF,
                      (i >> 8) & 0xFF, i & 0xFF, 30 + i % 70);
        data += group;
    }
    return data;
}

void BM_ReadScanLine(benchmark::State& state) {
    const std::string scan = scanOf(static_cast<size_t>(state.range(0)));
    const std::string path =
        (std::filesystem::temp_directory_path() / ("record-read-bench." + std::to_string(getpid()))).string();
    std::ofstream(path, std::ios::binary) << "1000;8;" << scan << "\n";
    SensorReader sr(path);
    for (auto _ : state) {
        sr.rewind();
        const SensorEntry se = sr.getNext();
        benchmark::DoNotOptimize(se.data.data());
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(scan.size()));
    state.SetComplexityN(static_cast<int64_t>(scan.size()));
}

void BM_ParseScan(benchmark::State& state) {
    SensorEntry se;
    se.ts = 1000;
    se.idx = 8;
    se.data = scanOf(static_cast<size_t>(state.range(0)));
    se.file = "bench";
    se.line = 1;
    for (auto _ : state) {
        const WiFiObservation obs = WiFiSensorReader::readWifi(se);
        benchmark::DoNotOptimize(obs.entries.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(se.data.size()));
    state.SetComplexityN(static_cast<int64_t>(se.data.size()));
}

} // namespace

BENCHMARK(BM_ReadScanLine)->RangeMultiplier(4)->Range(4 << 10, 1 << 20)->Complexity(benchmark::oN);
BENCHMARK(BM_ParseScan)->RangeMultiplier(4)->Range(4 << 10, 1 << 20)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
