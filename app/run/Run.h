#pragma once

// One run, assembled in one place: given the site, the method and the
// recording, the constructor builds every part once, in this order, and owns
// it: the building's floors and its walkable grid, the live view, the
// filter's threads, the filter (initial particles, sensor models, resampling,
// estimation), the recording's three readers and its ground-truth way, the
// transition with its walker, what the method changes beside the defined
// components, and the truth the estimates are scored against. replay() then
// runs the pipeline (Replay::run): record by record the observation, every
// 500 ms of recording one filter update, the estimate scored, the listeners
// told.
//
// The grid and the threads are built before the filter and released after
// it; everything else a component refers to it owns or shares. The default
// Method gives exactly the defined evaluation (Eval1) on the same site.

#include "app/Settings.h"
#include "app/building/Helper.h"
#include "app/building/MyGridNode.h"
#include "app/eval/ReplayListener.h"
#include "app/eval/ReplaySettings.h"
#include "app/method/Method.h"
#include "app/radio/SurveyTable.h"
#include "app/reader/RecordingFiles.h"
#include "app/run/MethodFilter.h"
#include "app/site/GivenStart.h"
#include "app/site/Site.h"
#include "app/truth/GroundTruthWay.h"
#include "app/truth/TruthChoice.h"
#include "app/truth/TruthFile.h"
#include "app/view/Vis.h"
#include "positioning/grid/Grid.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Orvel {
class Parallel;
}
class SensorReader;
class SensorReaderStep;
class SensorReaderTurn;
class ReplayEstimator;
class Smoother;
class Truth;

// What a run replays: a recording's three files and the waypoint sequence
// walked in it, under the name its reports carry.
struct RunRecording {
    std::string name;
    RecordingFiles files;
    std::vector<int> ids;
};

// How a run is built beside its method.
struct RunOptions {
    // The live view's gnuplot; empty: no view.
    std::string gnuplotProgram;
    // The largest walkable grid to build, in raster positions of all storeys.
    std::uint64_t maxGridNodes = MiscSettings::defaultMaxGridNodes;
    // Sensor models beside the method's, last in its list.
    std::vector<MethodFilter::ModelFactory> models;
    // Where the walk starts, from --start; none: the method's own start.
    std::optional<GivenStart> start;
};

class Run {
public:
    // `site` must outlive the run. `truthFile` is the file `truth` chose, read.
    Run(const Site& site, const Method& method, const RunRecording& recording, const RunOptions& options,
        const TruthChoice& truth, const std::optional<TruthFile>& truthFile);
    ~Run();

    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Replays the recording once, from its first record, telling `listeners`
    // of every update; the parts of `settings` a method sets (step length,
    // control), the truth and the survey are the run's own.
    ReplayResult replay(ReplaySettings settings, const std::vector<ReplayListener*>& listeners);

    const std::string& name() const { return recording.name; }
    const Method& method() const { return method_; }
    const Grid<MyGridNode>& grid() const { return grid_; }
    const Helper::VordaFloors& floors() const { return floors_; }
    const Truth& truth() const { return *truth_; }
    const GroundTruthWay& groundTruthWay() const { return gtw; }
    // The sensor log being replayed, for progress figures.
    SensorReader& log() { return *sr; }
    // The method's smoother; null when it has none.
    Smoother* smoother() const { return smoother_.get(); }

    MyParticleFilter& filter() { return *pf; }

    // Draws the storeys of `floors` in `vis`, styled for a replay.
    static void showBuilding(Vis& vis, const Helper::VordaFloors& floors);

private:
    const Site& site;
    const Method method_;
    const RunRecording recording;

    Helper::VordaFloors floors_;
    Grid<MyGridNode> grid_;
    Vis vis;
    SurveyTable survey;
    std::unique_ptr<Orvel::Parallel> parallel;

    std::unique_ptr<MyParticleFilter> pf;
    std::unique_ptr<SensorReader> sr;
    std::unique_ptr<SensorReaderTurn> srt;
    std::unique_ptr<SensorReaderStep> srs;
    GroundTruthWay gtw;
    std::shared_ptr<Smoother> smoother_;
    std::unique_ptr<Truth> truth_;
    // The baseline the method replays instead of the filter; null: the filter.
    std::unique_ptr<ReplayEstimator> baseline;
    // What the method sets of the replay: step length and control.
    ReplaySettings methodReplay;
};
