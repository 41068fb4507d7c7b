/*
 * Keeps a plan position, a heading and a height in cm as running sums, and snaps only the reported
 * height to a storey. start() has to come before moves and pressure changes count. The inner
 * height stays continuous, so small climbs add up until another floor is nearer.
 */
#include "app/baseline/DeadReckoning.h"

#include <cmath>
#include <utility>

DeadReckoning::DeadReckoning(std::vector<SiteStorey> storeys, const double hpaPerM)
    : storeys(std::move(storeys)), hpaPerM(hpaPerM) {}

void DeadReckoning::start(const double x_cm, const double y_cm, const double height_cm,
                          const double heading_rad) {
    heading = heading_rad;
    x = x_cm;
    y = y_cm;
    height = height_cm;
    started_ = true;
}

void DeadReckoning::move(const double turn_rad, const double m) {
    if (!started_) return;
    heading += turn_rad;
    // The turn is applied first, so the whole distance runs along the new heading: 2 m at heading
    // 0 adds 200 cm to x.
    x += std::cos(heading) * m * 100.0;
    y += std::sin(heading) * m * 100.0;
}

void DeadReckoning::pressure(const double hpa) {
    // the pressure falls as the walker climbs
    if (started_ && lastHpa) height -= (hpa - *lastHpa) / hpaPerM * 100.0;
    lastHpa = hpa;
}

void DeadReckoning::pullTowards(const double x_cm, const double y_cm, const double height_cm,
                                const double gain) {
    // With gain 0.25, x = 400 and a fix at 800, x becomes 500.
    x += gain * (x_cm - x);
    y += gain * (y_cm - y);
    height += gain * (height_cm - height);
}

Point3 DeadReckoning::position() const {
    const int storey = nearestStorey(storeys, height);
    return Point3(static_cast<float>(x), static_cast<float>(y),
                  static_cast<float>(storeys[static_cast<size_t>(storey)].height_cm));
}

int DeadReckoning::nearestStorey(const std::vector<SiteStorey>& storeys, const double height_cm) {
    int best = 0;
    for (size_t i = 1; i < storeys.size(); ++i) {
        // The strict comparison keeps the lower storey: at 175 cm between floors at 0 and 350,
        // storey 0 stays.
        if (std::abs(storeys[i].height_cm - height_cm) <
            std::abs(storeys[static_cast<size_t>(best)].height_cm - height_cm))
            best = static_cast<int>(i);
    }
    return best;
}
