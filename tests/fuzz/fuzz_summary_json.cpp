// The experiment report's reading of a run folder on arbitrary bytes: the
// input holds the run's summary.json, its run.json and its updates.csv,
// framed as fuzzSplit describes; an empty run.json is replaced by a valid
// one, an empty updates.csv is left out. The folder, with the status "ok",
// is collected and written into a report as `orvel-eval report` does,
// without plots. Reading either gives a run or throws std::runtime_error
// naming the file (nlohmann's own exceptions are findings); a run that
// reads is written into runs.csv and summary.csv files whose every row has
// the header's cells, and the errors of its updates.csv are finite.

#include "app/experiment/Report.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/support/CsvRows.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* RUN_JSON =
    R"({"name": "w--m--seed0", "walk": "w", "method": "m", "sets": ["filter.particles=10"], "seed": 0})";

void checkCsv(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const CsvRows csv = csvRows(text.str());
    fuzzCheck(!csv.open, "every quoted cell ends");
    fuzzCheck(csv.rows.size() >= 2, "a header and a row");
    for (const std::vector<std::string>& row : csv.rows)
        fuzzCheck(row.size() == csv.rows.front().size(), "every row has the header's cells");
}

void write(const std::string& file, const std::string_view content) {
    std::ofstream out(file, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    fuzzCheck(!out.fail(), "the run's file is written");
}

// A run folder and a report folder of this process, emptied for every input.
class Folders {
public:
    Folders() : experiment(FuzzTempDir::get().getPath() + "/experiment"), run(experiment + "/runs/r") {
        std::filesystem::create_directories(run);
    }
    ~Folders() {
        std::error_code ec;
        std::filesystem::remove_all(experiment, ec);
    }
    Folders(const Folders&) = delete;
    Folders& operator=(const Folders&) = delete;

    const std::string experiment;
    const std::string run;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string_view> parts = fuzzSplit(data, size, 3);
    const Folders folders;
    write(folders.run + "/summary.json", parts[0]);
    write(folders.run + "/run.json", parts[1].empty() ? std::string_view(RUN_JSON) : parts[1]);
    write(folders.run + "/status", "ok\n");
    if (!parts[2].empty()) write(folders.run + "/updates.csv", parts[2]);

    try {
        const std::vector<ReportRun> runs = Report::collect({folders.experiment});
        fuzzCheck(runs.size() == 1 && runs.front().ok(), "the one run is collected as complete");
        const std::string out = folders.experiment + "/report";
        Report::write(runs, out, "");
        checkCsv(out + "/runs.csv");
        checkCsv(out + "/summary.csv");
        if (!parts[2].empty()) {
            for (const double e : Report::errors_m(folders.run))
                fuzzCheck(std::isfinite(e), "errors are finite");
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
