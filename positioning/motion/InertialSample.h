#pragma once

// One reading of a three-axis motion sensor (accelerometer in m/s², gyroscope
// in rad/s) in the phone's own frame, with the time the logging app stamped
// it and, where the sensor supplies one, its own clock. The app's time is the
// common clock of all sensors; the sensor's clock gives the accurate interval
// between two readings, which is what integrating a rate needs.

#include <cmath>
#include <limits>

struct InertialSample {
    // Milliseconds on the recording's clock.
    double t_ms = 0;
    double x = 0, y = 0, z = 0;
    // Seconds on the sensor's own clock; NaN when the log has none.
    double sensor_s = std::numeric_limits<double>::quiet_NaN();

    double norm() const { return std::sqrt(x * x + y * y + z * z); }
};
