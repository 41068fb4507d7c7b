#pragma once

// The offline turn detection: the phone's heading change about the vertical
// axis integrated from the gyroscope, written as one sample every few hundred
// milliseconds. It carries the sway of the hand, the gyroscope's noise and
// the slow drift of its bias. The second value is the change of the walking
// direction, the same integration smoothed over the sway of the steps.

#include "tools/sim/GyroBias.h"
#include "tools/sim/PhoneAttitude.h"
#include "tools/sim/SimConfig.h"
#include "tools/sim/SimRandom.h"
#include "tools/sim/SimRecording.h"
#include "tools/sim/WalkTrajectory.h"

#include <vector>

namespace sim {

class TurnDetector {
public:
    static std::vector<TurnSample> detect(const WalkTrajectory& traj, const PhoneAttitude& attitude,
                                          const GyroBias& bias, const SimConfig& cfg, SimRandom rng);
};

} // namespace sim
