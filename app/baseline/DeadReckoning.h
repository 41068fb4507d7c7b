#pragma once

// Pedestrian dead reckoning: a position advanced by each walked distance
// along a heading that each turn changes, and a height that follows the
// barometer's pressure changes (hpaPerM hPa per metre climbed). The
// position's storey is the one whose floor height lies nearest that height,
// the lower of two equally near. Walls and stairs are ignored: what the
// baseline shows is how far the sensors alone carry.

#include "app/site/Site.h"
#include "positioning/geo/Point3.h"

#include <optional>
#include <vector>

class DeadReckoning {
public:
    // `storeys` not empty, `hpaPerM` above 0.
    DeadReckoning(std::vector<SiteStorey> storeys, double hpaPerM);

    // Places the walker, heading `heading_rad`; until then moves change
    // nothing and pressures only set the reference.
    void start(double x_cm, double y_cm, double height_cm, double heading_rad);
    bool started() const { return started_; }

    // Turns by `rad` (counter-clockwise), then walks `m` metres.
    void move(double turn_rad, double m);

    // The relative pressure of the latest barometer record: the height
    // changes by its change since the previous one.
    void pressure(double hpa);

    // Moves the position and the height the share `gain` of the way to
    // (x_cm, y_cm, height_cm).
    void pullTowards(double x_cm, double y_cm, double height_cm, double gain);

    // The plan position at the floor height of the storey nearest the height.
    Point3 position() const;

    double heading_rad() const { return heading; }
    double height_cm() const { return height; }

    // The storey whose floor height lies nearest `height_cm`, the lower of a tie.
    static int nearestStorey(const std::vector<SiteStorey>& storeys, double height_cm);

private:
    std::vector<SiteStorey> storeys;
    double hpaPerM;
    double heading = 0;
    bool started_ = false;
    double x = 0;
    double y = 0;
    double height = 0;
    std::optional<double> lastHpa;
};
