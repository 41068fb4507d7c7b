#pragma once

// One detected step: its time in milliseconds counted from the first record of
// the sensor log.

struct SensorEntryStep {
    float ts = 0;
};
