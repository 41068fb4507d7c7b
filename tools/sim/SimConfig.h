#pragma once

// Everything that shapes one simulated walk besides the building and the
// waypoint sequence: the seed, the phone's clock, the walker's pace and the
// noise of every sensor. The defaults describe an ordinary phone carried in
// the hand by a walker at an ordinary pace.

#include <cstdint>

namespace sim {

struct SimConfig {
    uint64_t seed = 1;

    // Epoch milliseconds of the first log record, as the phone's clock shows it.
    uint64_t start_ms = 1454775984079ull;

    // Mean walking speed on level floors; every leg varies around it, and
    // stairs are taken at roughly half of it.
    double speed_mps = 1.3;

    // The walker's stride on level floors at 1.3 m/s; 0: a stride of the
    // walker's own, drawn from 0.66 to 0.74 m. Each step varies around it.
    double stepLength_m = 0.0;

    // WiFi: spread of the static log-normal shadowing of each access point,
    // and of the fading from one scan to the next.
    double wifiShadowing_dB = 5.0;
    double wifiFading_dB = 1.5;

    // Extra loss of every wall between an access point or beacon and the
    // phone; the total is saturated, a signal finds a way around many walls.
    double wallLoss_dB = 3.0;

    // Beacons: spread of every single sighting.
    double beaconNoise_dB = 6.0;

    // Barometer: white sensor noise, and the largest trend of the weather.
    double baroNoise_hPa = 0.03;
    double baroTrend_hPaPerHour = 0.4;

    // Gyroscope: angle random walk and the spread of its (slowly drifting) bias.
    double gyroNoise_degPerSqrtS = 0.15;
    double gyroDrift_degPerS = 0.02;

    // Gyroscope records as the tilted phone measures them: the turn rate about
    // the vertical spread over the phone's axes the way gravity is. Off, the
    // whole of it lies on the z axis, as for a phone held flat.
    bool tiltedGyro = false;

    // Orientation sensor: noise of the azimuth on top of the local magnetic disturbance.
    double orientationNoise_deg = 1.5;

    // Step detector: share of real steps it misses, and false detections per real step.
    double missedStepRate = 0.03;
    double falseStepRate = 0.015;

    // Sample rates of the phone's sensors.
    double orientation_Hz = 25.0;
    double inertial_Hz = 20.0;
    double barometer_Hz = 8.0;

    // Interval of the turn samples written to the turn file.
    int turnPeriod_ms = 200;
};

} // namespace sim
