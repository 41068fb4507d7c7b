// The whole replay of a recording on arbitrary bytes: the input holds the
// sensor log, the step file and the turn file, framed as fuzzSplit describes
// ("--" lines between them). They are written to the process's temporary
// folder and replayed as the program does, headless, with the run report
// and its CSV rows, on the two-storey building of tiny_building.svg (its grid
// built once per process) with a small particle count, so that an input takes
// milliseconds. The replay either ends or fails with one of the program's own
// exceptions; when it ends, the counts agree, every estimate lies on the
// building and every scored error is finite.

#include "Orvel/Exception.h"
#include "app/Settings.h"
#include "app/eval/RunReport.h"
#include "app/method/Method.h"
#include "app/reader/RecordingFiles.h"
#include "app/reader/SensorFileError.h"
#include "app/run/Eval1.h"
#include "app/run/MethodFilter.h"
#include "positioning/Exception.h"
#include "positioning/geo/BBox3.h"
#include "positioning/geo/Point3.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzSite.h"

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int NUM_PARTICLES = 50;

// The building's three waypoints, there and back twice: up to 9 markers pair with one.
const std::vector<int> SEQUENCE = {1, 2, 3, 2, 1, 2, 3, 2, 1};

// The evaluation on the small building; its own 7500 particles are replaced
// in every iteration.
Eval1& evaluation() {
    static const std::unique_ptr<Eval1> eval = [] {
        fuzzUseBundledSite(ORVEL_SOURCE_DIR "/tests/fuzz/tiny_building.svg");
        return std::make_unique<Eval1>("");
    }();
    return *eval;
}

// The defined evaluation's filter with the harness's particle count.
std::unique_ptr<MyParticleFilter> smallFilter(Grid<MyGridNode>& grid) {
    Method m;
    m.filter.particles = NUM_PARTICLES;
    return MethodFilter::makeFilter(grid, m);
}

// The readers hold the iteration's files open, the listeners point at its report.
class EndOfIteration {
public:
    explicit EndOfIteration(Eval1& eval) : eval(eval) {}
    ~EndOfIteration() {
        eval.listeners.clear();
        eval.sr.reset();
        eval.srt.reset();
        eval.srs.reset();
    }
    EndOfIteration(const EndOfIteration&) = delete;
    EndOfIteration& operator=(const EndOfIteration&) = delete;

private:
    Eval1& eval;
};

bool within(const Point3& p, const BBox3& bb) {
    // A weighted average of node positions, up to rounding.
    constexpr float SLACK_cm = 1;
    return p.x >= bb.getMin().x - SLACK_cm && p.x <= bb.getMax().x + SLACK_cm &&
           p.y >= bb.getMin().y - SLACK_cm && p.y <= bb.getMax().y + SLACK_cm &&
           p.z >= bb.getMin().z - SLACK_cm && p.z <= bb.getMax().z + SLACK_cm;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzSilenceStdout();
    evaluation();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string_view> parts = fuzzSplit(data, size, 3);
    FuzzFiles files;
    RecordingFiles recording;
    recording.log = files.write("log.csv", parts[0]);
    recording.steps = files.write(RecordingFiles::STEP_FILE, parts[1]);
    recording.turns = files.write(RecordingFiles::TURN_FILE, parts[2]);

    Eval1& eval = evaluation();
    const EndOfIteration end(eval);
    try {
        eval.pf = smallFilter(eval.grid);
        eval.useRecording("fuzz", recording, SEQUENCE);
        eval.replaySettings.drawView = false;
        eval.replaySettings.pause_us = 0;
        eval.replaySettings.hold_s = 0;

        RunReport report(
            {eval.floors.h0().cm(), eval.floors.h1().cm(), eval.floors.h2().cm(), eval.floors.h3().cm()});
        std::ostringstream csv;
        report.writeCsvTo(csv);
        eval.listeners.push_back(&report);

        const ReplayResult result = eval.run();
        std::ostringstream summary;
        report.writeSummary(summary, eval.runName, 0, 0,
                            static_cast<double>(result.lastTS - result.firstTS) / 1000.0);

        fuzzCheck(result.updates == report.getUpdates(), "the report hears of every update");
        fuzzCheck(static_cast<uint64_t>(result.updates) <= result.records, "an update needs a record");
        const int scored =
            result.updates > Replay::UNSCORED_UPDATES ? result.updates - Replay::UNSCORED_UPDATES : 0;
        fuzzCheck(report.getScored().size() == static_cast<size_t>(scored),
                  "all but the first updates are scored");

        const BBox3 building = eval.grid.getBBox();
        for (const ScoredUpdate& s : report.getScored()) {
            fuzzCheck(within(s.est, building), "the estimate lies on the building");
            fuzzCheck(std::isfinite(s.err_cm), "the error is finite");
        }
        size_t rows = 0;
        for (const char c : csv.str()) rows += c == '\n' ? 1 : 0;
        fuzzCheck(rows == report.getScored().size() + 1, "a CSV row per scored update after the header");
    } catch (const SensorFileError&) {
    } catch (const Exception&) {
    } catch (const Orvel::Exception&) {
    } catch (const std::string&) {
    } catch (const char*) {
    }
    return 0;
}
