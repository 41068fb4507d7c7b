#pragma once

// Everything observed up to the moment of a filter update. The scan, the
// orientation and the beacon window are held by value; the barometer, step
// and turn records belong to the replay loop, which keeps them alive for the
// whole replay. The step and turn records stay writable through the pointers
// even from a const observation: the combined evaluation resets them after
// weighting.

#include "app/observation/BarometerObservation.h"
#include "app/observation/BeaconObservation.h"
#include "app/observation/OrientationObservation.h"
#include "app/observation/StepObservation.h"
#include "app/observation/TurnObservation.h"
#include "app/observation/WiFiObservation.h"

#include <cstdint>

struct MyObservation {
    // The latest WiFi scan.
    WiFiObservation wifi;

    OrientationObservation orientation;

    // The latest relative pressure observation; null until the barometer
    // reader has produced one. Not owned.
    BarometerObservation* barometer = nullptr;

    // Beacon sightings of the last few seconds.
    BeaconObservation beacons;

    // Steps counted since the last update. Not owned.
    StepObservation* step = nullptr;

    // Heading change (degrees) and motion value summed since the last update. Not owned.
    TurnObservation* turn = nullptr;

    // Timestamp of the newest log record applied, ms; sighting ages are measured against it.
    uint64_t latestSensorDataTS = 0;
};
