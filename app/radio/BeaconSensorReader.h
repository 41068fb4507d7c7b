#pragma once

// Parser of a beacon line (sensor type 9): the beacon address (17
// characters), ';', the RSSI as a decimal integer; characters after the
// number are ignored. For example "48:EF:8D:77:66:DF;-71". The RSSI must be
// plausible (SignalStrength), whether the survey holds the beacon or not.

#include "app/observation/BeaconObservationEntry.h"
#include "app/observation/MACAddress.h"
#include "app/radio/Settings.h"
#include "app/radio/SignalStrength.h"
#include "app/reader/NumberText.h"
#include "app/reader/SensorEntry.h"
#include "app/reader/SensorFileError.h"

#include <string>
#include <string_view>

class BeaconSensorReader {
public:
    // The sighting of one log line when the global survey holds the beacon,
    // else the empty entry. A malformed payload throws SensorFileError naming
    // the line.
    static BeaconObservationEntry getBeacon(const SensorEntry& se) { return getBeacon(se, settings.table()); }

    // The sighting of one log line when `survey` holds the beacon, else the empty entry.
    static BeaconObservationEntry getBeacon(const SensorEntry& se, const SurveyTable& survey) {
        BeaconObservationEntry sighting = readSighting(se);
        if (survey.getBeacon(MACAddress(sighting.mac)) == nullptr) return BeaconObservationEntry();
        return sighting;
    }

    // The sighting of one log line, whether the survey holds the beacon or
    // not. A malformed payload throws SensorFileError naming the line.
    static BeaconObservationEntry readSighting(const SensorEntry& se) {
        std::string_view tmp = se.data;
        auto fail = [&](const std::string& condition) {
            throw SensorFileError::at(se.file, se.line,
                                      "beacon payload \"" + SensorFileError::quote(se.data) + "\"", condition,
                                      tmp);
        };

        if (tmp.size() < 17) fail("the payload needs a 17-character address");
        const std::string mac(tmp.substr(0, 17));
        tmp.remove_prefix(17);
        if (tmp.empty() || tmp[0] != ';') fail("';' must follow the address (tmp[0] == ';')");
        tmp.remove_prefix(1);

        const size_t len = NumberText::integerLength(tmp);
        int rssi = 0;
        if (len == 0 || !NumberText::toInt(tmp.substr(0, len), rssi))
            fail("the RSSI must start with a decimal integer");
        if (!SignalStrength::isPlausible(rssi)) fail("the RSSI must lie " + SignalStrength::range());

        return BeaconObservationEntry(se.ts, mac, rssi);
    }
};
