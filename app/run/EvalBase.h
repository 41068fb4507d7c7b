#pragma once

// The defined evaluation object: owns the building, its walkable grid, the
// live view, the particle filter, the walker, the three readers of the
// recording being replayed and its ground truth, and runs the replay. A
// concrete evaluation (Eval1) wires the filter and selects the recording.
// Runs of any method are assembled by Run; this keeps the defined
// evaluation's members for whoever drives it member by member.
//
// Members are released in reverse order of declaration: the filter, whose
// initializer and transition refer to the grid and the walker, goes first.

#include "Orvel/misc/gnuplot/Gnuplot.h"
#include "Orvel/os/Parallel.h"
#include "app/Settings.h"
#include "app/building/Helper.h"
#include "app/building/HelperGrid.h"
#include "app/building/MyGridNode.h"
#include "app/eval/Replay.h"
#include "app/eval/ReplayListener.h"
#include "app/eval/WalkedPaths.h"
#include "app/radio/WallCounter.h"
#include "app/reader/SensorReader.h"
#include "app/reader/SensorReaderStep.h"
#include "app/reader/SensorReaderTurn.h"
#include "app/run/Run.h"
#include "app/smoothing/Smoother.h"
#include "app/truth/GroundTruthWay.h"
#include "app/view/Vis.h"
#include "positioning/Exception.h"
#include "positioning/geo/Point3.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/walk/GridWalkSimpleControl.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class EvalBase {
public:
    Grid<MyGridNode> grid;
    Helper::VordaFloors floors;
    Vis vis;

    // The threads of the filter's components; declared before the filter,
    // whose components run on it.
    std::unique_ptr<Orvel::Parallel> parallel = std::make_unique<Orvel::Parallel>();

    // Declared before the filter, so that it outlives the transition that walks with it.
    std::unique_ptr<GridWalkSimpleControl<MyGridNode>> walker;

    // A method's wall counts and smoother, when it asks for them, shared
    // with the filter's evaluation and estimation that use them.
    std::shared_ptr<WallCounter> walls;
    std::shared_ptr<Smoother> smoother;

    std::unique_ptr<MyParticleFilter> pf;
    std::unique_ptr<SensorReader> sr;
    std::unique_ptr<SensorReaderTurn> srt;
    std::unique_ptr<SensorReaderStep> srs;
    std::string runName;
    GroundTruthWay gtw;

    // The loaded site's sequences of these names, kept for the defined
    // evaluation's API; sequence("path1dbl") (WalkedPaths::find) answers for
    // any name, a walk's own is SiteWalk::ids.
    std::vector<int> path1;
    std::vector<int> path1dbl;
    std::vector<int> path2;
    std::vector<int> path2dbl;
    std::vector<int> path3;
    std::vector<int> path3dbl;
    std::vector<int> path4;
    std::vector<int> path4dbl;

    // How run() replays; the defaults show the view and pace it for a viewer.
    ReplaySettings replaySettings;

    // Told about every update of run(); not owned.
    std::vector<ReplayListener*> listeners;

    // Reads the building from the loaded site's drawing, starts the view's
    // gnuplot at `gnuplotProgram` (none when empty) and builds the grid. The
    // pathN members hold the site's sequences of those names; empty where it
    // has none.
    explicit EvalBase(const std::string& gnuplotProgram = Orvel::Gnuplot::DEFAULT_PROGRAM)
        : grid(MiscSettings::gridSize_cm), floors(Helper::getFloors()), vis(gnuplotProgram),
          path1(sequence("path1")), path1dbl(sequence("path1dbl")), path2(sequence("path2")),
          path2dbl(sequence("path2dbl")), path3(sequence("path3")), path3dbl(sequence("path3dbl")),
          path4(sequence("path4")), path4dbl(sequence("path4dbl")) {
        Helper::buildTheGrid(grid, floors);
        Run::showBuilding(vis, floors);
    }

    virtual ~EvalBase() = default;

    EvalBase(const EvalBase&) = delete;
    EvalBase& operator=(const EvalBase&) = delete;

    // The ground truth of the log `sr` for the walked sequence `ids`; reads
    // the log once and rewinds it.
    static GroundTruthWay getGroundTruthWay(SensorReader& sr,
                                            const std::unordered_map<int, Point3>& waypoints,
                                            const std::vector<int> ids) {
        return makeGroundTruthWay(sr, waypoints, ids);
    }

    static std::vector<int> sequence(const std::string& name) {
        const std::vector<int>* ids = WalkedPaths::find(name);
        return ids == nullptr ? std::vector<int>() : *ids;
    }

    // Replays the selected recording; a data-set method must have run first.
    ReplayResult run() {
        if (!pf || !sr || !srt || !srs) {
            throw Exception("no recording selected: a data-set method must be called before run()");
        }
        return Replay::run(*pf, *sr, *srt, *srs, gtw, vis, replaySettings, listeners);
    }
};
