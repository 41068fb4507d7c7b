/*
 * Merges the sensor log with the steps and turns detected beforehand, and drives the filter, or an
 * estimator in its place, in time with the recording. Each log record first refreshes the shared
 * observation, then counts the steps and turns that lie before it, and finally triggers an update
 * if enough recording time has passed. The step and turn accumulators live here but are cleared by
 * whoever makes the estimate, so control values depend on that clearing. Each estimate is compared
 * with the truth, passed to the listeners and, if wanted, drawn. A failed weight sum is rethrown
 * with the log positions that led to it.
 */
#include "app/eval/Replay.h"

#include "Orvel/math/filter/particles/ParticleFilter.h"
#include "Orvel/math/statistics/Statistics.h"
#include "app/Settings.h"
#include "app/baro/BarometerSensorReader.h"
#include "app/eval/ReplayEstimator.h"
#include "app/eval/ReplayListener.h"
#include "app/eval/ReplayUpdate.h"
#include "app/filter/MyEvaluation.h"
#include "app/filter/MyTransition.h"
#include "app/filter/MyWeightCarry.h"
#include "app/motion/WeinbergStepLength.h"
#include "app/observation/BarometerObservation.h"
#include "app/observation/MyObservation.h"
#include "app/observation/StepObservation.h"
#include "app/observation/TurnObservation.h"
#include "app/particles/MyControl.h"
#include "app/particles/MyState.h"
#include "app/radio/BeaconSensorReader.h"
#include "app/radio/OrientationSensorReader.h"
#include "app/radio/SurveyTable.h"
#include "app/radio/WiFiSensorReader.h"
#include "app/reader/SensorEntry.h"
#include "app/reader/SensorReader.h"
#include "app/reader/SensorReaderStep.h"
#include "app/reader/SensorReaderTurn.h"
#include "app/truth/DefinedTruth.h"
#include "app/truth/GroundTruthWay.h"
#include "app/truth/Truth.h"
#include "app/view/Vis.h"
#include "positioning/Exception.h"
#include "positioning/geo/Angle.h"
#include "positioning/geo/Point2.h"
#include "positioning/geo/Point3.h"

#include <cmath>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <queue>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Without a flag the replay cannot be stopped. The flag is read afresh on each call, so a signal
// can show up between two checks within the same record.
bool stopRequested(const ReplaySettings& settings) {
    return settings.stop != nullptr && *settings.stop != 0;
}

// Where a record of the log was read; line 0 while there is none.
struct RecordPlace {
    uint64_t line = 0;
    uint64_t ts = 0;
};

std::string describeFault(const MyEvaluation::WeightSumFault& fault, const SensorEntry& se, const int update,
                          const RecordPlace& wifiRecord, const RecordPlace& beaconRecord,
                          const RecordPlace& barometerRecord) {
    const std::string sum = std::isnan(fault.sum) ? "NaN" : std::isinf(fault.sum) ? "infinity" : "0";
    std::string msg = se.file + ":" + std::to_string(se.line) + ": filter update " + std::to_string(update) +
                      " at " + std::to_string(se.ts) +
                      " ms: the sum of particle weights is NaN! The weights add up to " + sum + ": " +
                      fault.what;
    const RecordPlace* scored = nullptr;
    // the fingerprint model scores the WiFi scans too
    const SensorModel::Record record =
        fault.model != nullptr ? fault.model->scoredRecord() : SensorModel::Record::None;
    const bool scan = record == SensorModel::Record::WiFiScan;
    if (scan) scored = &wifiRecord;
    if (record == SensorModel::Record::Beacon) scored = &beaconRecord;
    if (record == SensorModel::Record::Barometer) scored = &barometerRecord;
    if (scored != nullptr && scored->line > 0) {
        // `scored` is set only if a model reported a record kind, so `fault.model` is not null
        // here. A scan is named "WiFi" rather than by its model, because more than one model
        // scores scans.
        msg += "; the last " + std::string(scan ? "WiFi" : fault.model->name()) + " record it scored is " +
               se.file + ":" + std::to_string(scored->line) + " (" + std::to_string(scored->ts) + " ms)";
    }
    return msg;
}

// Labels 111 and 112 and arrow 999 have fixed numbers, so each frame replaces those of the frame
// before instead of piling up. The barometer label is missing until a first barometer record has
// been read.
void drawFrame(Vis& vis, const MyParticleFilter& pf, const uint64_t ts, const GroundTruthWay& gtw,
               const std::vector<Point3>& pathEst, const Point3& curEst, const Point3& curGT,
               const MyObservation& obs, const MyControl& ctrl, const bool drawParticles) {
    vis.clearStates();
    const auto& particles = pf.getParticles();
    // `drawParticles` stands in the loop condition, so false draws none. Otherwise indices 0, 15,
    // 30 and so on are taken: 1000 particles give 67 points.
    for (size_t i = 0; drawParticles && i < particles.size(); i += Replay::DRAW_EVERY_NTH_PARTICLE)
        vis.addState(particles[i].state.walkState);
    vis.setTimestamp(ts);
    vis.addGroundTruth(gtw);
    vis.addEstPath(pathEst);
    vis.setEstAndShould(curEst, curGT);

    if (obs.barometer != nullptr)
        vis.gp << "set label 112 'baro: " << obs.barometer->hpa << "' at screen 0.1,0.2\n";
    vis.gp << "set label 111 '" << ctrl.walked_m << ":" << ctrl.headingChange_rad << "' at screen 0.1,0.1\n";

    // The heading change as an arrow of 0.05 screen units.
    const Point2 p1(0.1f, 0.1f);
    const Point2 p2 = p1 + Angle::getPointer(ctrl.headingChange_rad) * 0.05f;
    vis.gp << "set arrow 999 from screen " << p1.x << "," << p1.y << " to screen " << p2.x << "," << p2.y
           << "\n";
}

} // namespace

ReplayResult Replay::run(MyParticleFilter& pf, SensorReader& sr, SensorReaderTurn& srt, SensorReaderStep& srs,
                         const GroundTruthWay& gtw, Vis& vis, const ReplaySettings& settings,
                         const std::vector<ReplayListener*>& listeners, std::ostream& out) {
    // Built even if the settings bring their own truth, because the reference below may bind to it
    // and needs it for the whole replay.
    const DefinedTruth defined(gtw);
    const Truth& truth = settings.truth != nullptr ? *settings.truth : defined;

    // The `idx` values of the records that feed the observation. Records of other kinds still
    // advance the time, and can release steps and turns or trigger an update.
    const int s_wifi = 8;
    const int s_beacons = 9;
    const int s_barometer = 5;
    const int s_orientation = 6;

    // Steps and turns are detected off-line, so both files are read whole up front.
    std::queue<TurnObservation> turn_observations;
    // The loop below looks only at the front of each queue, so entries have to come in ascending
    // time: a late one at the front would hold back those behind it.
    while (srt.hasNext()) {
        const SensorEntryTurn t = srt.getNext();
        turn_observations.emplace(t.ts, t.delta_heading, t.delta_motion);
    }
    std::queue<StepObservation> step_observations;
    while (srs.hasNext()) step_observations.emplace(srs.getNext());

    BarometerSensorReader baroSensorReader;

    // The observation points at these three for the whole replay.
    StepObservation stepAccumulator;
    TurnObservation turnAccumulator;
    std::unique_ptr<BarometerObservation> barometer;

    // The observation holds plain pointers to the locals above and owns none of them, so it must
    // not outlive this call.
    MyObservation obs;
    obs.step = &stepAccumulator;
    obs.turn = &turnAccumulator;
    obs.barometer = nullptr;

    std::optional<WeinbergStepLength> weinberg;
    if (settings.weinbergK) weinberg.emplace(*settings.weinbergK);
    // The metres of the steps counted into the step accumulator.
    double stepsWalked_m = 0;

    MyControl ctrl;
    std::vector<Point3> pathEst;
    // Starting from 0 lets the first record trigger an update at once if its timestamp is larger
    // than the interval.
    uint64_t lastTransitionTS = 0;
    // -1 means that no record has been read yet; 0 would not do, as a log may start at timestamp
    // 0.
    int64_t start_time = -1;
    Orvel::Statistics<double> stats;
    int cnt = 0;

    ReplayResult result;

    // The records the radio and barometer observations come from, for
    // the message of a failed update.
    RecordPlace wifiRecord;
    RecordPlace beaconRecord;
    RecordPlace barometerRecord;

    while (sr.hasNext()) {
        if (stopRequested(settings)) {
            result.stopped = true;
            break;
        }
        // Read only after the stop check, so a record that is counted is also processed to its
        // end.
        const SensorEntry se = sr.getNext();
        obs.latestSensorDataTS = se.ts;
        if (start_time == -1) {
            start_time = static_cast<int64_t>(se.ts);
            result.firstTS = se.ts;
        }
        result.lastTS = se.ts;
        ++result.records;
        const int64_t current_time = static_cast<int64_t>(se.ts) - start_time;

        if (se.idx == s_wifi) {
            // Each scan replaces the previous one, even if it is empty. The place is kept only for
            // scans with entries, so that a fault message points to one that had something to
            // score.
            obs.wifi = WiFiSensorReader::readWifi(se);
            if (!obs.wifi.entries.empty()) wifiRecord = {se.line, se.ts};
        } else if (se.idx == s_beacons) {
            const BeaconObservationEntry e = settings.survey != nullptr
                                                 ? BeaconSensorReader::getBeacon(se, *settings.survey)
                                                 : BeaconSensorReader::getBeacon(se);
            // An entry without a MAC is not kept as a sighting. The ageing below runs for it all
            // the same, measured against this record's time.
            if (!e.mac.empty()) {
                obs.beacons.entries.push_back(e);
                beaconRecord = {se.line, se.ts};
            }
            obs.beacons.removeOld(obs.latestSensorDataTS);
        } else if (se.idx == s_barometer) {
            // The assignment frees the previous observation, so `obs.barometer` has to be pointed
            // at the new one straight away.
            barometer = baroSensorReader.readBarometer(se);
            obs.barometer = barometer.get();
            barometerRecord = {se.line, se.ts};
        } else if (se.idx == s_orientation) {
            obs.orientation = OrientationSensorReader::read(se);
        }
        if (weinberg && se.idx == WeinbergStepLength::SENSOR_TYPE)
            weinberg->add(static_cast<double>(current_time), WeinbergStepLength::magnitude(se));

        // Step and turn times count from the log's first record, in single precision.
        const float now = static_cast<float>(current_time);
        // A step counts at the first record strictly later than it: a step at 1200 ms is still
        // waiting at a record of 1200 ms and is taken at one of 1210 ms. This happens before the
        // update check, so that record's update already includes it.
        while (!step_observations.empty() && now > step_observations.front().ts) {
            const float stepTime = step_observations.front().ts;
            step_observations.pop();
            if (!weinberg) {
                ++obs.step->steps;
                // Computed from the count, not added up: two steps of 0.71 m since the last
                // clearing give 1.42 m, and after a clearing the distance starts again at one
                // step.
                ctrl.walked_m = static_cast<float>(obs.step->steps * settings.stepLength_m);
                continue;
            }
            // the evaluation clears the accumulator after every update
            if (obs.step->steps == 0) stepsWalked_m = 0;
            ++obs.step->steps;
            // Where no Weinberg length is available for this step, the fixed step length takes its
            // place, so that no detected step is lost.
            stepsWalked_m += weinberg->step(stepTime).value_or(settings.stepLength_m);
            ctrl.walked_m = static_cast<float>(stepsWalked_m);
        }
        // Turns are summed in degrees and the sum is converted, so opposite turns within one
        // interval cancel out. The control changes only when a turn is taken from the queue.
        while (!turn_observations.empty() && now > turn_observations.front().ts) {
            const TurnObservation& t = turn_observations.front();
            obs.turn->delta_heading += t.delta_heading;
            obs.turn->delta_motion += t.delta_motion;
            turn_observations.pop();
            // A quick spin or a long gap in the log may sum beyond what the walker turns.
            ctrl.headingChange_rad = Angle::reduceLargeTurn(Angle::degToRad(obs.turn->delta_heading));
        }
        // Unless cleared the control keeps its values: an interval without
        // steps (turns) repeats the previous distance (heading change).

        if (se.ts - lastTransitionTS > static_cast<uint64_t>(MiscSettings::timeSteps)) {
            // The next interval counts from this record, not from a fixed raster. With an interval
            // of 500 ms and an update at 10000 ms, a record at 10500 ms triggers nothing, one at
            // 10501 ms does. The difference is unsigned, so timestamps must not run backwards.
            lastTransitionTS = se.ts;
            // The accumulators hold what was detected since the previous
            // update (the evaluation clears them); with a step or turn in
            // the interval the control already holds its sum.
            if (settings.clearControl) {
                // This has to come before the update, which clears the accumulators: afterwards
                // they would be 0 even for an interval with steps.
                if (obs.step->steps == 0) ctrl.walked_m = 0;
                if (obs.turn->delta_heading == 0) ctrl.headingChange_rad = 0;
            }
            // Any other transition does not keep time.
            if (auto* transition = dynamic_cast<MyTransition*>(pf.getTransition()))
                transition->setCurrentTime(lastTransitionTS);

            MyState est;
            if (settings.estimator != nullptr) {
                // Only the position is filled in. The filter is not updated in this mode, which is
                // why its particles are not drawn further down.
                est.pCur = settings.estimator->update(ctrl, obs);
            } else {
                try {
                    est = pf.update(&ctrl, obs);
                } catch (const Orvel::Exception&) {
                    const MyEvaluation* eval = findMyEvaluation(pf.getEvaluation());
                    const MyEvaluation::WeightSumFault* fault = eval ? eval->weightSumFault() : nullptr;
                    // An exception without a recorded weight fault has another cause and passes on
                    // unchanged.
                    if (fault == nullptr) throw;
                    // `cnt` is raised only after a successful update, so the failed one has the
                    // number `cnt + 1`.
                    throw Exception(
                        describeFault(*fault, se, cnt + 1, wifiRecord, beaconRecord, barometerRecord));
                }
            }
            const Point3 curEst = est.pCur;

            // The truth decides which moment an estimate is compared with. The same time serves
            // the lookup, the `knows()` test and the report, so they cannot drift apart.
            const double gtTime_ms = truth.scoredTime_ms(se.ts);
            const Point3 curGT = truth.at(gtTime_ms);
            const Point3 diff = curEst - curGT;

            ++cnt;
            ReplayUpdate update;
            update.cnt = cnt;
            update.ts = se.ts;
            update.time_ms = current_time;
            update.ctrl = ctrl;
            update.est = curEst;
            update.gt = curGT;
            update.gtTime_ms = gtTime_ms;
            // With 10 unscored updates, number 11 is the first that can count. An unscored update
            // still reaches the listeners, with an error of 0 and `scored` false, but stays out of
            // the statistics and the drawn path.
            if (cnt > UNSCORED_UPDATES && truth.knows(gtTime_ms)) {
                pathEst.push_back(curEst);
                const float err = diff.length();
                stats.add(err);
                out << stats.asString() << std::endl;
                update.err_cm = err;
                update.scored = true;
            }
            for (ReplayListener* l : listeners) l->onUpdate(update);

            // Once stopped, a frame and a pause would only delay the end.
            if (stopRequested(settings)) continue;
            if (settings.drawView) {
                drawFrame(vis, pf, se.ts, gtw, pathEst, curEst, curGT, obs, ctrl,
                          settings.estimator == nullptr);
                vis.show();
            }
            // A signal ends the pause early.
            if (settings.pause_us > 0) usleep(static_cast<useconds_t>(settings.pause_us));
        }
    }
    // A stop that arrives during the last record leaves `result.stopped` false, since no record
    // was skipped. The hold below therefore tests the flag as well.
    result.updates = cnt;

    // A signal ends the hold early.
    if (settings.hold_s > 0 && !result.stopped && !stopRequested(settings)) sleep(settings.hold_s);
    return result;
}
