/*
 * Sets up one run of a method on a recording and replays it. The constructor goes from building to
 * filter to readers, then fits the filter to the recording and prepares truth and baseline; replay
 * feeds all of these to the replay loop.
 */
#include "app/run/Run.h"

#include "Orvel/os/Parallel.h"
#include "app/Settings.h"
#include "app/baseline/BaselineEstimator.h"
#include "app/building/HelperGrid.h"
#include "app/eval/Replay.h"
#include "app/filter/MyTransition.h"
#include "app/reader/SensorReader.h"
#include "app/reader/SensorReaderStep.h"
#include "app/reader/SensorReaderTurn.h"
#include "app/run/MethodFilter.h"
#include "app/run/RecordingReaders.h"
#include "app/smoothing/Smoother.h"
#include "app/truth/Truth.h"
#include "positioning/grid/walk/GridWalkSimpleControl.h"

#include <utility>

Run::Run(const Site& site, const Method& method, const RunRecording& recording, const RunOptions& options,
         const TruthChoice& truth, const std::optional<TruthFile>& truthFile)
    : site(site), method_(method), recording(recording), floors_(Helper::readFloors(site, site.drawing)),
      grid_(MiscSettings::gridSize_cm), vis(options.gnuplotProgram), survey(site) {
    // The grid is filled before makeFilter, which places particles on its nodes.
    Helper::buildSiteGrid(grid_, floors_, site, options.maxGridNodes);
    showBuilding(vis, floors_);

    parallel = std::make_unique<Orvel::Parallel>(method.filter.threads);
    pf = MethodFilter::makeFilter(grid_, method, parallel.get(), site);

    RecordingReaders readers = RecordingReaders::open(recording.files, floors_.gtwp, recording.ids);
    sr = std::move(readers.log);
    srt = std::move(readers.turns);
    srs = std::move(readers.steps);
    gtw = std::move(readers.gtw);

    // makeFilter sets no transition. This default one remains for the defined method without extra
    // models, where applyVariants returns early, and is replaced otherwise.
    pf->setTransition(
        std::make_unique<MyTransition>(grid_, std::make_unique<GridWalkSimpleControl<MyGridNode>>()));
    const MethodFilter::Ground ground{grid_, floors_, site, *parallel};
    smoother_ = MethodFilter::applyVariants(method, ground, *pf, *sr, methodReplay, options.models).smoother;
    // With a baseline switched on, the given start goes to the baseline estimator below and the
    // filter's particles are not moved to it.
    if (options.start && method.baseline.kind == Method::BaselineKind::Off)
        MethodFilter::startAt(method, ground, *pf, *sr, *options.start);

    truth_ = truth.make(grid_, gtw, recording.ids, site.drawing, truthFile);
    baseline = BaselineEstimator::make(method, site, options.start);
}

Run::~Run() = default;

void Run::showBuilding(Vis& vis, const Helper::VordaFloors& floors) {
    for (int i = 0; i < floors.numStoreys(); ++i) vis.addFloor(floors.storey(i), floors.height(i));
    vis.floors.setColorHex("#666666");
    vis.groundTruth.setCustomAttr("dashtype 3");
    vis.groundTruth.setColorHex("#009900");
    vis.gp << "unset cbrange\n";
}

ReplayResult Run::replay(ReplaySettings settings, const std::vector<ReplayListener*>& listeners) {
    // The settings are a copy, so the caller's object is unchanged. The values the method
    // determines overwrite whatever the caller put there. Truth, survey and estimator are lent as
    // plain pointers to objects this run holds.
    settings.stepLength_m = methodReplay.stepLength_m;
    settings.weinbergK = methodReplay.weinbergK;
    settings.clearControl = methodReplay.clearControl;
    settings.truth = truth_.get();
    settings.survey = &survey;
    settings.estimator = baseline.get();
    return Replay::run(*pf, *sr, *srt, *srs, gtw, vis, settings, listeners);
}
