#pragma once

// The absolute pressure of each storey, learnt from walks with truth: the
// median of every barometer reading taken while the truth has the walker
// standing on the storey (calibration::Standing), the truth interpolated
// between its rows as for the scans. Readings while the walker is on the
// stairs lie between two storeys and count to none; the first SETTLE_ms of a log's
// barometer readings are skipped, as the replay skips them. The reference
// holds for the weather of the walks it was learnt from: a run that scores
// against it has to allow for the drift of the weather since.

#include "tools/calibrate/CalibrateProgram.h"

#include "app/radio/calibration/Calibration.h"
#include "app/site/PressureFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace calibrate {

class PressureReference {
public:
    static constexpr uint64_t SETTLE_ms = 3000;

    // One entry per storey height of `storeys`, in its order, named as the
    // survey names it (else by its number); a storey no walk stood on has no
    // samples. PressureFile::format writes it.
    static std::vector<StoreyPressure> learn(const std::vector<calibration::RecordingFolder>& recs,
                                             const SurveyStoreys& storeys);
};

} // namespace calibrate
