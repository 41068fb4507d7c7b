/*
 * Checks that a method and a walk's start give the chosen baseline what it needs, then turns each
 * update's records into one position. make() does the checking and passes on a locator, a
 * reckoning or both, and update() acts on whichever it holds. Within an update the step and turn
 * marks are consumed first, then the reckoning may start, move and take the pressure, and a WiFi
 * fix comes last, so that it corrects a position which already includes the latest walk.
 */
#include "app/baseline/BaselineEstimator.h"

#include "app/motion/HeadingEvaluation.h"
#include "positioning/Exception.h"
#include "positioning/geo/Angle.h"

#include <string>
#include <utility>

namespace {

// These words go into messages as values of baseline.kind, so they must stay spelled as the
// setting is.
const char* kindWord(const Method::BaselineKind kind) {
    switch (kind) {
    case Method::BaselineKind::Off:
        return "off";
    case Method::BaselineKind::Knn:
        return "knn";
    case Method::BaselineKind::Pdr:
        return "pdr";
    case Method::BaselineKind::PdrKnn:
        return "pdr_knn";
    }
    // Only a value outside the enumerators above gets here.
    return "";
}

// Quotes the setting as a user would write it: PdrKnn gives baseline.kind = "pdr_knn".
std::string keyText(const Method::BaselineKind kind) {
    return std::string("baseline.kind = \"") + kindWord(kind) + "\"";
}

constexpr const char* START_FORM = "--start X_CM,Y_CM,STOREY[,HEADING_DEG][@TIME_MS]";

// `storey` is the storey's number, lowest 0, not its name; the point gets that storey's floor
// height as z.
Point3 onStorey(const Site& site, const double x_cm, const double y_cm, const int storey) {
    return Point3(static_cast<float>(x_cm), static_cast<float>(y_cm),
                  static_cast<float>(site.height_cm(storey)));
}

} // namespace

BaselineEstimator::BaselineEstimator(const Method::BaselineKind kind, const double knnGain,
                                     std::unique_ptr<KnnLocator> locator,
                                     std::optional<DeadReckoning> reckoning, const HeadingSource& heading,
                                     const Point3& before, std::optional<Start> start)
    : kind(kind), knnGain(knnGain), locator(std::move(locator)), reckoning(std::move(reckoning)),
      heading(heading), held(before), start(std::move(start)) {}

// Read once, when the reckoning starts; later orientation records do not turn the walker. With
// neither a given heading nor an orientation record so far, 0 sends the walker along the plan's +x
// axis.
double BaselineEstimator::setOutHeading_rad(const MyObservation& obs) const {
    if (heading.given_rad) return *heading.given_rad;
    return obs.orientation.present
               ? HeadingEvaluation::planHeading_rad(obs.orientation.values[0], heading.buildingAzimuth_deg)
               : 0.0;
}

Point3 BaselineEstimator::update(const MyControl& ctrl, MyObservation& obs) {
    // The control repeats the previous distance and turn where nothing was detected.
    const bool stepped = obs.step != nullptr && obs.step->steps > 0;
    const bool turned = obs.turn != nullptr && obs.turn->delta_heading != 0;
    // Zeroing marks the detection as used. If the same observation comes back without a new step,
    // `stepped` is then false and ctrl.walked_m is not walked a second time.
    if (obs.step != nullptr) obs.step->steps = 0;
    if (obs.turn != nullptr) {
        obs.turn->delta_heading = 0;
        obs.turn->delta_motion = 0;
    }
    if (reckoning) {
        // Tested before the move, so the update that reaches the time already walks from the given
        // point. With time_ms = 5000, an update at 4900 leaves the walker unplaced and one at 5100
        // places and then moves it.
        if (start && obs.latestSensorDataTS >= start->time_ms) {
            reckoning->start(start->at.x, start->at.y, start->at.z, setOutHeading_rad(obs));
            start.reset();
        }
        // Turns made before the start are dropped by move(), which loses nothing because start()
        // sets the heading afresh.
        reckoning->move(turned ? ctrl.headingChange_rad : 0.0, stepped ? ctrl.walked_m : 0.0);
        // The same barometer record may be passed again in later updates: its difference to the
        // last pressure is 0, so the height stays.
        if (obs.barometer != nullptr) reckoning->pressure(obs.barometer->hpa);
    }
    // a fix before the given start's time would move a walker not yet there
    const std::optional<KnnFix> fix = locator && !start ? locator->next(obs.wifi) : std::optional<KnnFix>();
    if (kind == Method::BaselineKind::Knn) {
        if (fix) {
            const auto& storeys = locator->storeys();
            held = Point3(static_cast<float>(fix->x_cm), static_cast<float>(fix->y_cm),
                          static_cast<float>(storeys[static_cast<size_t>(fix->storey)].height_cm));
        }
        return held;
    }
    if (fix) {
        const double height = locator->storeys()[static_cast<size_t>(fix->storey)].height_cm;
        if (reckoning->started()) {
            reckoning->pullTowards(fix->x_cm, fix->y_cm, height, knnGain);
        } else {
            // Reached only when no start was given: a waiting start keeps the locator from being
            // asked, and a start already taken has the reckoning running.
            reckoning->start(fix->x_cm, fix->y_cm, height, setOutHeading_rad(obs));
        }
    }
    // With a reckoning, `held` keeps its value from the construction and serves as the estimate
    // until the walker is placed.
    return reckoning->started() ? reckoning->position() : held;
}

std::unique_ptr<BaselineEstimator> BaselineEstimator::make(const Method& m, const Site& site,
                                                           const std::optional<GivenStart>& start) {
    const Method::BaselineKind kind = m.baseline.kind;
    if (kind == Method::BaselineKind::Off) return nullptr;
    // Off has already returned, so a smoother stays allowed with the particle filter.
    if (m.smoothing.kind != Method::Smoothing::Off) {
        throw Exception(keyText(kind) + " has no particles to smooth; use smoothing.kind = \"off\"");
    }
    std::unique_ptr<KnnLocator> locator;
    if (kind == Method::BaselineKind::Knn || kind == Method::BaselineKind::PdrKnn) {
        if (site.fingerprints.empty()) {
            throw Exception(site.missingFingerprints(keyText(kind)));
        }
        FingerprintEvaluation::Model match;
        match.neighbours = m.fingerprints.neighbours;
        match.maxDistance_dB = m.fingerprints.max_distance_db;
        match.missing_dBm = m.fingerprints.missing_dbm;
        // The locator takes both lists by value and so keeps its own copies, independent of how
        // long `site` lives.
        locator = std::make_unique<KnnLocator>(site.fingerprints, site.storeys, match);
    }
    // pdr_knn passes without a start, since its first fix can place the walker.
    if (kind == Method::BaselineKind::Pdr && !start) {
        throw Exception(keyText(kind) + " needs the walk's start: give it with " + START_FORM +
                        ", the storey by its name in the site '" + site.name + "' (" + site.file + ")");
    }
    HeadingSource heading;
    heading.buildingAzimuth_deg = m.heading.building_azimuth_deg;
    // An absent heading leaves given_rad empty, which is what makes setOutHeading_rad() turn to
    // the azimuth.
    if (start && start->heading_deg) heading.given_rad = Angle::degToRad(*start->heading_deg);
    std::optional<DeadReckoning> reckoning;
    if (kind == Method::BaselineKind::Pdr || kind == Method::BaselineKind::PdrKnn) {
        if (!heading.given_rad && m.heading.initial != Method::InitialHeading::Azimuth) {
            throw Exception(keyText(kind) +
                            " needs the heading the walker sets out in: give it as the fourth value of " +
                            START_FORM +
                            " (degrees counter-clockwise from the plan's +x axis) or set heading.initial = "
                            "\"azimuth\"");
        }
        // hpa_per_m becomes the divisor in DeadReckoning::pressure(), so it must not be 0.
        reckoning.emplace(site.storeys, m.barometer.hpa_per_m);
    }
    const Point3 before = start ? onStorey(site, start->x_cm, start->y_cm, start->storey)
                                : onStorey(site, site.startX_cm, site.startY_cm, site.startStorey);
    // The start reuses `before`, so the estimate does not jump when the reckoning begins.
    std::optional<Start> from;
    // Without a time the start counts from 0, which any log time reaches, so the reckoning begins
    // in the first update.
    if (start) from = Start{before, start->time_ms.value_or(0)};
    return std::make_unique<BaselineEstimator>(kind, m.baseline.knn_gain, std::move(locator),
                                               std::move(reckoning), heading, before, from);
}
