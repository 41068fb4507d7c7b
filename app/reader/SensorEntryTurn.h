#pragma once

// One turn sample of the turn file. Times are milliseconds counted from the
// first record of the sensor log; the heading change is in degrees since the
// previous sample.

struct SensorEntryTurn {
    float ts = 0;
    float delta_heading = 0;
    float delta_motion = 0;
};
