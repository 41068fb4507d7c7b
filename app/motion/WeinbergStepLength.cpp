/*
 * Turns accelerometer records into step lengths. Each payload is parsed to a magnitude, add queues
 * it with its time and drops what has left the window, and step takes the spread of the queued
 * magnitudes, from which length computes the metres. The previous step's time is shared: step sets
 * it, and both trimming and the next window start from it.
 */
#include "app/motion/WeinbergStepLength.h"

#include "app/reader/NumberText.h"
#include "app/reader/SensorFileError.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

double WeinbergStepLength::magnitude(const SensorEntry& se) {
    const std::string_view data = se.data;
    size_t start = 0;
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t end = data.find(';', start);
        const std::string_view rest = data.substr(std::min(start, data.size()));
        const auto fail = [&](const std::string& condition) {
            throw SensorFileError::at(se.file, se.line,
                                      "accelerometer payload \"" + SensorFileError::quote(se.data) + "\"",
                                      condition, rest);
        };
        if (end == std::string_view::npos) fail("value " + std::to_string(i + 1) + " must end with ';'");
        const std::string_view field = data.substr(start, end - start);
        float v = 0;
        const size_t len = NumberText::decimalLength(field);
        if (len == 0 || len != field.size() || !NumberText::toFloat(field, v) || !std::isfinite(v))
            fail("value " + std::to_string(i + 1) + " must be a decimal number");
        // Widened before multiplying, so that the square of a large float does not overflow.
        sum += static_cast<double>(v) * v;
        start = end + 1;
    }
    return std::sqrt(sum);
}

bool WeinbergStepLength::inLog(SensorReader& sr) {
    return sr.holds(SENSOR_TYPE);
}

void WeinbergStepLength::add(const double time_ms, const double magnitude_mps2) {
    samples.push_back({time_ms, magnitude_mps2});
    seen = true;
    // only the window of the next step is kept
    const double from = previousStep_ms.value_or(time_ms - MAX_WINDOW_ms);
    while (samples.size() > 1 && samples.front().time_ms < std::max(from, time_ms - MAX_WINDOW_ms))
        samples.pop_front();
}

std::optional<double> WeinbergStepLength::step(const double time_ms) {
    // The later of the two starts wins: after a step at 1600 ms, one at 2200 looks back to 1600,
    // but one at 4000 only to 2500.
    const double from = std::max(previousStep_ms.value_or(time_ms - MAX_WINDOW_ms), time_ms - MAX_WINDOW_ms);
    previousStep_ms = time_ms;
    double lo = 0;
    double hi = 0;
    int n = 0;
    for (const Sample& s : samples) {
        // Samples later than the step may already be queued; they stay for the next step.
        if (s.time_ms < from || s.time_ms > time_ms) continue;
        lo = n == 0 ? s.magnitude : std::min(lo, s.magnitude);
        hi = n == 0 ? s.magnitude : std::max(hi, s.magnitude);
        ++n;
    }
    if (n < 2) return std::nullopt;
    return length(hi - lo);
}

// Two square roots give the fourth root: a range of 16 yields 2k. The range must not be negative.
double WeinbergStepLength::length(const double range_mps2) const {
    return k * std::sqrt(std::sqrt(range_mps2));
}
