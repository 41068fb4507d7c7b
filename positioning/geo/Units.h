#pragma once

// Unit conversions. Positions are kept in centimetres, walked and wall
// distances are judged in metres.

class Units {
public:
    template <typename T>
    static T cmToM(const T cm) {
        return cm / 100;
    }
};
