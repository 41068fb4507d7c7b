#pragma once

// The defined evaluation object: by default the defined evaluation, 7500
// particles spread over the grid, all five sensor models, resampling in every
// update whose weights differ, the weighted-average estimate, and the
// control-driven walker; another Method changes what it describes
// (MethodFilter). A data-set method selects the recording and completes the
// filter with its transition; it must be called once, after construction and
// before run(). The program assembles its runs with Run, which gives the same
// results; this stays for the defined evaluation's API.

#include "Orvel/misc/gnuplot/Gnuplot.h"
#include "app/Settings.h"
#include "app/baro/BarometerEvaluation.h"
#include "app/building/MyGridNode.h"
#include "app/eval/BundledWalks.h"
#include "app/eval/WalkedPaths.h"
#include "app/filter/MyEvaluation.h"
#include "app/filter/MyInitializer.h"
#include "app/filter/MyTransition.h"
#include "app/method/Method.h"
#include "app/particles/MyState.h"
#include "app/reader/RecordingFiles.h"
#include "app/reader/SensorReader.h"
#include "app/reader/SensorReaderStep.h"
#include "app/reader/SensorReaderTurn.h"
#include "app/run/EvalBase.h"
#include "app/run/MethodFilter.h"
#include "app/run/RecordingReaders.h"
#include "positioning/grid/walk/GridWalkSimpleControl.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Eval1 : public EvalBase {
public:
    // What this evaluation runs.
    const Method method;

    // The particles are placed on the finished grid before this returns.
    explicit Eval1(const std::string& gnuplotProgram = Orvel::Gnuplot::DEFAULT_PROGRAM,
                   const Method& method = Method())
        : EvalBase(gnuplotProgram), method(method) {
        parallel = std::make_unique<Orvel::Parallel>(method.filter.threads);
        pf = MethodFilter::makeFilter(grid, method, parallel.get());
    }

    // The data-set methods of the bundled walks, kept for the defined
    // evaluation's API: each selects the walk as useSiteWalk() does with the
    // loaded site's walk of that name (BundledWalks::find("path1")).

    // Walk 1 (waypoints 29 to 20), recorded with the Nexus phone.
    void bergwerk_path1_nexus_simple() { useBundledWalk("path1", path1dbl); }

    // Walk 2 (waypoints 19 to 6).
    void bergwerk_path2_nexus_simple() { useBundledWalk("path2", path2dbl); }

    // Walk 3 (waypoints 5 to 31).
    void bergwerk_path3_nexus_simple() { useBundledWalk("path3", path3dbl); }

    // Walk 4 (waypoints 29 to 44).
    void bergwerk_path4_nexus_simple() { useBundledWalk("path4", path4dbl); }

    // Any recording: opens its three files, derives its ground truth for the
    // walked sequence `ids` and sets the filter's transition. File paths are
    // relative to the working directory. Step and turn times outside the
    // log's span are refused when the replay reads them.
    void useRecording(const std::string& name, const RecordingFiles& files, const std::vector<int>& ids) {
        runName = name;

        RecordingReaders readers = RecordingReaders::open(files, floors.gtwp, ids);
        sr = std::move(readers.log);
        srt = std::move(readers.turns);
        srs = std::move(readers.steps);
        gtw = std::move(readers.gtw);

        // The old transition, if any, goes before the walker it refers to.
        auto newWalker = std::make_unique<GridWalkSimpleControl<MyGridNode>>();
        pf->setTransition(std::make_unique<MyTransition>(grid, *newWalker));
        walker = std::move(newWalker);

        MethodFilter::applyVariants(method, *this);
    }

    // A walk of the loaded site, with its own files and sequence.
    void useSiteWalk(const SiteWalk& walk) { useRecording(walk.runName, bundledWalkFiles(walk), walk.ids); }

    // The files the data-set method of the bundled walk `name` reads.
    static RecordingFiles bundledWalkFiles(const BundledWalk& walk) {
        return RecordingFiles::inFolder(walk.folder, walk.logName);
    }

private:
    void useBundledWalk(const std::string& name, const std::vector<int>& ids) {
        const BundledWalk* walk = BundledWalks::find(name);
        if (walk == nullptr || ids.empty()) {
            const Site& site = Site::current();
            throw Exception("the site '" + site.name + "' (" + site.file + ") has no walk '" + name +
                            "' with its sequence; expected the bundled site for this data-set method");
        }
        useRecording(walk->runName, bundledWalkFiles(*walk), ids);
    }
};
