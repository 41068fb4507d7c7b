#pragma once

// The baselines a method may replay instead of the particle filter
// (baseline.kind), each one estimate per update from the same records:
//
// - knn: the kNN fix of the latest scan that matched a fingerprint
//   (KnnLocator), held until the next one;
// - pdr: dead reckoning (DeadReckoning) from the given start, advanced by
//   the update's walked distance and turned by its heading change;
// - pdr_knn: dead reckoning pulled the share knn_gain of the way to each
//   new kNN fix, placed at the first fix when no start is given.
//
// The walker sets out in the heading the start gives, else along the
// azimuth of the latest orientation record when heading.initial =
// "azimuth". Until a position is known the estimate is the given start,
// else the site's start. A start given at a log time holds until then and
// sets the heading then: a walk's log often begins well before its walker
// reaches the point the walk starts from.

#include "app/baseline/DeadReckoning.h"
#include "app/baseline/KnnLocator.h"
#include "app/eval/ReplayEstimator.h"
#include "app/method/Method.h"
#include "app/site/GivenStart.h"
#include "app/site/Site.h"

#include <cstdint>
#include <memory>
#include <optional>

class BaselineEstimator : public ReplayEstimator {
public:
    struct Start {
        // the estimate until the reckoning starts, and where it starts
        Point3 at;
        // the reckoning starts in the first update of this log time or later
        uint64_t time_ms = 0;
    };

    // How the walker's heading is set when the reckoning starts: as given,
    // else the plan heading of the latest orientation record's azimuth
    // with the drawing's +x axis at building_azimuth_deg.
    struct HeadingSource {
        std::optional<double> given_rad;
        double buildingAzimuth_deg = 0;
    };

    // `locator` for knn and pdr_knn, `reckoning` for pdr and pdr_knn;
    // `before` is the estimate until a position is known; `start`, if any,
    // where and when the reckoning starts (pdr_knn otherwise starts at its
    // first fix).
    BaselineEstimator(Method::BaselineKind kind, double knnGain, std::unique_ptr<KnnLocator> locator,
                      std::optional<DeadReckoning> reckoning, const HeadingSource& heading,
                      const Point3& before, std::optional<Start> start);

    Point3 update(const MyControl& ctrl, MyObservation& obs) override;

    // The baseline `m` selects, for the site and the start given; null for
    // baseline.kind = "off". A baseline that needs what is missing
    // (fingerprints, a start, a heading) or a smoother it cannot feed is an
    // Exception saying what to give.
    static std::unique_ptr<BaselineEstimator> make(const Method& m, const Site& site,
                                                   const std::optional<GivenStart>& start);

private:
    double setOutHeading_rad(const MyObservation& obs) const;

    Method::BaselineKind kind;
    double knnGain;
    std::unique_ptr<KnnLocator> locator;
    std::optional<DeadReckoning> reckoning;
    HeadingSource heading;
    Point3 held;
    std::optional<Start> start;
};
