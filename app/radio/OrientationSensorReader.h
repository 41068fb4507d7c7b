#pragma once

// Parser of an orientation line (sensor type 6): three decimal numbers, each
// followed by ';'; anything after the third ';' is ignored. The values are
// angles in degrees (azimuth 0 to 360, pitch and roll within half a turn
// either way); one beyond a full turn either way is refused.
//
// firstAzimuth looks ahead in a log for the azimuth the walk starts with.

#include "app/observation/OrientationObservation.h"
#include "app/reader/NumberText.h"
#include "app/reader/SensorEntry.h"
#include "app/reader/SensorFileError.h"
#include "app/reader/SensorReader.h"

#include <optional>
#include <string>
#include <string_view>

class OrientationSensorReader {
public:
    static constexpr float MAX_ABS_deg = 360;

    // Sensor type of an orientation record.
    static constexpr int32_t SENSOR_TYPE = 6;

    // The three values of one log line. A missing ';' or a field that does not
    // start with a number throws SensorFileError naming the line.
    static OrientationObservation read(const SensorEntry& se) {
        const std::string_view data = se.data;
        auto fail = [&](const std::string& condition, const std::string_view found) {
            throw SensorFileError::at(se.file, se.line,
                                      "orientation payload \"" + SensorFileError::quote(se.data) + "\"",
                                      condition, found);
        };

        const size_t pos1 = data.find(';');
        if (pos1 == std::string::npos)
            fail("the first value must end with ';' (pos1 != std::string::npos)", data);
        const size_t pos2 = data.find(';', pos1 + 1);
        if (pos2 == std::string::npos)
            fail("the second value must end with ';' (pos2 != std::string::npos)", data.substr(pos1 + 1));
        const size_t pos3 = data.find(';', pos2 + 1);
        if (pos3 == std::string::npos)
            fail("the third value must end with ';' (pos3 != std::string::npos)", data.substr(pos2 + 1));

        const size_t starts[3] = {0, pos1 + 1, pos2 + 1};
        const size_t ends[3] = {pos1, pos2, pos3};
        OrientationObservation obs;
        obs.present = true;
        for (int i = 0; i < 3; ++i) {
            const std::string_view field = data.substr(starts[i], ends[i] - starts[i]);
            // the value is the leading number of its field
            const size_t len = NumberText::decimalLength(field);
            if (len == 0 || !NumberText::toFloat(field.substr(0, len), obs.values[i]))
                fail("value " + std::to_string(i + 1) + " must start with a decimal number", field);
            if (!(obs.values[i] >= -MAX_ABS_deg && obs.values[i] <= MAX_ABS_deg))
                fail("value " + std::to_string(i + 1) + " must lie from " + NumberText::toText(-MAX_ABS_deg) +
                         " to " + NumberText::toText(MAX_ABS_deg) + " degrees",
                     field);
        }
        return obs;
    }

    // The azimuth of the log's first orientation record, degrees; empty for
    // a log without one. The search starts at the log's first record, and
    // the reader is rewound to it afterwards, also when a malformed record
    // ends the search with its error.
    static std::optional<float> firstAzimuth(SensorReader& sr) {
        std::optional<float> azimuth;
        sr.rewind();
        try {
            while (!azimuth && sr.hasNext()) {
                const SensorEntry se = sr.getNext();
                if (se.idx == SENSOR_TYPE) azimuth = read(se).values[0];
            }
        } catch (...) {
            sr.rewind();
            throw;
        }
        sr.rewind();
        return azimuth;
    }
};
