/*
 * Moves a walker through time in 10 ms ticks. walk() alternates between stand() and walkLeg(),
 * which advance the same clock, heading, speed and step state and store samples through record(),
 * so each continues where the other stopped. One marker is pressed at the start and one after
 * every leg, giving one more marker than there are legs.
 */
#include "tools/sim/Walker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {

WalkTrajectory Walker::walk(const Point3& start, const std::vector<WalkRoute>& legs, const SimConfig& cfg,
                            SimRandom rng) {
    Walker w(cfg, rng);
    w.pos = start;
    w.heading = w.firstDirection(legs, 0).value_or(0.0);

    w.stand(w.rng.uniform(2.5, 4.0), std::nullopt);
    w.traj.markers_s.push_back(w.t);
    for (size_t i = 0; i < legs.size(); ++i) {
        const std::optional<double> nextDir = w.firstDirection(legs, i);
        if (isStanding(legs[i])) {
            w.stand(w.rng.uniform(3.0, 6.0), nextDir);
            w.traj.markers_s.push_back(w.t);
            continue;
        }
        // Speed is zero after a stop. This stand is shorter than the 1.5 s turning window, so the
        // walker turns toward the leg throughout it.
        if (w.speed == 0.0) w.stand(w.rng.uniform(0.5, 1.2), nextDir);
        const bool last = i + 1 == legs.size();
        // The order matters: `last` guards the access to legs[i + 1], and the chance is drawn only
        // when nothing else forces a stop, so reordering would shift all later draws.
        const bool pause = last || isStanding(legs[i + 1]) || w.rng.chance(PAUSE_CHANCE);
        const bool stairsNext = !last && !isStanding(legs[i + 1]) && nearStairs(legs[i + 1], 0, false);
        w.walkLeg(legs[i], pause, stairsNext);
        w.traj.markers_s.push_back(w.t);
        if (last) {
            w.stand(w.rng.uniform(2.0, 4.0), std::nullopt);
        } else if (pause && !isStanding(legs[i + 1])) {
            w.stand(w.rng.uniform(1.0, 4.0), w.firstDirection(legs, i + 1));
        }
    }
    return w.traj;
}

// The stride is drawn even when it is given, so that every later draw stays the same.
Walker::Walker(const SimConfig& cfg, SimRandom& r) : cfg(cfg), rng(r), stride_m(rng.uniform(0.66, 0.74)) {
    if (cfg.stepLength_m > 0) stride_m = cfg.stepLength_m;
}

bool Walker::isStanding(const WalkRoute& leg) {
    return leg.length_m() < 0.05;
}

std::optional<double> Walker::firstDirection(const std::vector<WalkRoute>& legs, const size_t from) const {
    for (size_t i = from; i < legs.size(); ++i) {
        if (isStanding(legs[i])) continue;
        for (double d = 0; d < legs[i].length_m(); d += 0.1) {
            // Looks ahead in 10 cm steps, since a stretch without plan extent has no direction.
            if (const auto dir = legs[i].direction(d)) return dir;
        }
    }
    return std::nullopt;
}

void Walker::record(const bool onStairs) {
    WalkSample s;
    s.t_s = t;
    s.pos = pos;
    s.heading_rad = heading;
    s.speed_mps = speed;
    // After 12 steps, 0.35 m into a 0.7 m step gives 12.5. The cap keeps the phase from reaching
    // the next whole number before the step is counted.
    s.stepPhase = steps + std::min(0.999, sinceStep_m / stepLen_m);
    s.moving = speed > 0.0;
    s.onStairs = onStairs;
    traj.samples.push_back(s);
}

void Walker::turnToward(const double dir, const double tau_s) {
    // The remainder picks the shorter way round and leaves the heading unwrapped: from 350 degrees
    // toward 10 it is +20, so the heading runs on to 370.
    const double diff = std::remainder(dir - heading, 2.0 * std::numbers::pi);
    heading += diff * std::min(1.0, DT_s / tau_s);
}

void Walker::stand(const double duration_s, const std::optional<double> nextDir) {
    speed = 0;
    sinceStep_m = 0;
    const double end = t + duration_s;
    // Only the very first stand records its starting moment; later ones begin at a time already
    // sampled.
    if (traj.samples.empty()) record(false);
    while (t + DT_s <= end + 1e-9) {
        t += DT_s;
        if (nextDir && end - t < 1.5) turnToward(*nextDir, 0.4);
        record(false);
    }
}

double Walker::drawStepLength(const bool onStairs) {
    if (onStairs) return std::clamp(rng.normal(0.34, 0.02), 0.28, 0.40);
    // At 1.3 m/s the factor is 1; at 0.6 m/s and below it is about 0.73, taking a 0.7 m stride to
    // 0.51 m before noise and bounds.
    const double paced = stride_m * std::pow(std::max(speed, 0.6) / 1.3, 0.4);
    // The bounds of an ordinary stride of 0.7 m, scaled to a given one.
    const double scale = cfg.stepLength_m > 0 ? cfg.stepLength_m / 0.7 : 1.0;
    return std::clamp(rng.normal(paced, 0.03), 0.55 * scale, 0.85 * scale);
}

bool Walker::nearStairs(const WalkRoute& leg, const double d, const bool stairsNext) {
    for (double ahead = 0; ahead <= STAIR_LOOKAHEAD_m; ahead += 0.25) {
        // Beyond the end of the leg, the caller's knowledge of the next leg decides.
        if (d + ahead > leg.length_m()) return stairsNext;
        if (leg.onStairs(d + ahead)) return true;
    }
    return leg.onStairs(std::max(0.0, d - 1.0));
}

void Walker::walkLeg(const WalkRoute& leg, const bool stopAtEnd, const bool stairsNext) {
    const double cruise =
        std::clamp(rng.normal(cfg.speed_mps, 0.05), 0.5 * cfg.speed_mps, 1.5 * cfg.speed_mps);
    const double len = leg.length_m();
    double d = 0;
    if (speed == 0.0) stepLen_m = drawStepLength(leg.onStairs(0));
    while (d < len) {
        const bool stairs = leg.onStairs(d);
        // The pull back to zero has a 6 s time constant, and the noise is scaled for a long-run
        // spread of 0.04 m/s.
        paceWander_mps +=
            -paceWander_mps * DT_s / 6.0 + 0.04 * std::sqrt(2.0 * DT_s / 6.0) * rng.normal(0, 1);
        double target =
            (cruise + paceWander_mps) * (nearStairs(leg, d, stairsNext && !stopAtEnd) ? STAIR_FACTOR : 1.0);
        // This is the speed from which the walker can still brake in the distance left: 1.0 m/s at
        // 0.5 m. The floor of 0.25 keeps it moving to the end.
        if (stopAtEnd) target = std::min(target, std::max(0.25, std::sqrt(2.0 * DECEL_mps2 * (len - d))));
        if (target > speed) {
            speed = std::min(target, speed + ACCEL_mps2 * DT_s);
        } else {
            speed = std::max(target, speed - DECEL_mps2 * DT_s);
        }
        // a walker starts moving with the first step, not from a creep
        speed = std::max(speed, 0.2);

        const double ds = std::min(speed * DT_s, len - d);
        d += ds;
        sinceStep_m += ds;
        t += DT_s;
        if (sinceStep_m >= stepLen_m) {
            // The excess carries over into the next step, so no distance is lost.
            sinceStep_m -= stepLen_m;
            ++steps;
            traj.steps_s.push_back(t);
            stepLen_m = drawStepLength(stairs);
        }
        pos = leg.at(d);
        if (const auto dir = leg.direction(d)) turnToward(*dir, TURN_TAU_s);
        record(stairs);
    }
    pos = leg.points().back();
    if (stopAtEnd) {
        // the last, shorter step that brings the feet together
        if (sinceStep_m > 0.25) {
            ++steps;
            traj.steps_s.push_back(t);
        }
        speed = 0;
        sinceStep_m = 0;
        // The loop recorded this sample as moving, so it is changed to show the walker at rest
        // when the marker is pressed.
        traj.samples.back().speed_mps = 0;
        traj.samples.back().moving = false;
    }
}

} // namespace sim
