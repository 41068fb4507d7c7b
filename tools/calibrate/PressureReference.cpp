/*
 * Computes one median pressure for each storey height by replaying recorded walks against their
 * truth. Each recording's log is read once, and a barometer reading that passes the settling,
 * coverage and standing checks is added to the list of every storey whose height matches the truth
 * there. The lists and the results share one index, the storey's place in heights_cm, and gather
 * over all recordings; the medians are taken only after the last one.
 */
#include "tools/calibrate/PressureReference.h"

#include "app/baro/BarometerSensorReader.h"
#include "app/reader/SensorReader.h"
#include "app/truth/TruthFile.h"

#include <algorithm>
#include <cmath>

namespace calibrate {

namespace {

// Takes a copy because nth_element reorders it. For an even count the lower half then holds
// nothing above v[mid], so its maximum is the other middle value: {1, 4, 2, 3} gives 0.5 * (3 + 2)
// = 2.5. The list must not be empty.
double median(std::vector<double> v) {
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(mid), v.end());
    if (v.size() % 2 == 1) return v[mid];
    return 0.5 * (v[mid] + *std::max_element(v.begin(), v.begin() + static_cast<long>(mid)));
}

} // namespace

std::vector<StoreyPressure> PressureReference::learn(const std::vector<calibration::RecordingFolder>& recs,
                                                     const SurveyStoreys& storeys) {
    const size_t n = storeys.heights_cm.size();
    std::vector<std::vector<double>> values(n);
    std::vector<StoreyPressure> res(n);
    for (size_t k = 0; k < n; ++k) {
        res[k].storey = k < storeys.named.size() ? storeys.named[k].name : std::to_string(k);
    }
    for (const calibration::RecordingFolder& rec : recs) {
        const TruthFile truth = TruthFile::read(rec.truth);
        std::vector<bool> seen(n, false);
        SensorReader log(rec.log);
        bool started = false;
        uint64_t first_ms = 0;
        while (log.hasNext()) {
            const SensorEntry se = log.getNext();
            if (se.idx != 5) continue;
            const double hPa = BarometerSensorReader::parsePressure(se);
            if (!started) first_ms = se.ts, started = true;
            const double t_ms = static_cast<double>(se.ts);
            // The difference is unsigned, so it relies on no reading being earlier than the first
            // one.
            if (se.ts - first_ms < SETTLE_ms || !truth.covers(t_ms)) continue;
            if (!calibration::Standing::level(truth, t_ms)) continue;
            const double z_cm = truth.at(t_ms).z;
            for (size_t k = 0; k < n; ++k) {
                if (!calibration::Standing::on(z_cm, storeys.heights_cm[k])) continue;
                StoreyPressure& p = res[k];
                // The emptiness test marks the storey's first sample, so it has to run before the
                // push_back below.
                if (values[k].empty() || se.ts < p.first_ms) p.first_ms = se.ts;
                p.last_ms = std::max(p.last_ms, se.ts);
                values[k].push_back(hPa);
                // `seen` starts afresh with each recording, so a walk that returns to a storey
                // counts once.
                if (!seen[k]) ++p.walks, seen[k] = true;
            }
        }
    }
    for (size_t k = 0; k < n; ++k) {
        res[k].samples = values[k].size();
        if (!values[k].empty()) res[k].hPa = median(values[k]);
    }
    return res;
}

} // namespace calibrate
