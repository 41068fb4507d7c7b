#pragma once

// Parser of a WiFi scan line (sensor type 8). The payload is a sequence of
// groups without separator between them, each
//   address (17 characters) ';' frequency (4 characters) ';' RSSI ';'
// for example "00:04:96:6b:64:99;2437;-67;00:04:96:6b:70:c9;5180;-80;".
// Every group, the last one included, ends with ';'. The frequency is in MHz
// and must be positive; the RSSI must be plausible (SignalStrength).

#include "app/observation/WiFiObservation.h"
#include "app/radio/SignalStrength.h"
#include "app/reader/NumberText.h"
#include "app/reader/SensorEntry.h"
#include "app/reader/SensorFileError.h"

#include <string>
#include <string_view>

class WiFiSensorReader {
public:
    // The scan of one log line, stamped with the line's timestamp. A payload
    // that breaks the grammar throws SensorFileError naming the line and the
    // place in the payload; no partial scan is returned.
    static WiFiObservation readWifi(const SensorEntry& se) {
        WiFiObservation obs;
        const std::string_view data = se.data;
        std::string_view tmp = data;
        // `found` is a view into the payload: the text at which `condition` failed
        auto fail = [&](const std::string& condition, const std::string_view found) {
            const size_t at = static_cast<size_t>(found.data() - data.data());
            throw SensorFileError::at(se.file, se.line,
                                      "WiFi payload \"" + SensorFileError::quote(data) + "\" at character " +
                                          std::to_string(at + 1),
                                      condition, found);
        };
        auto cut = [&](const size_t len, const char* what) {
            if (tmp.size() < len) fail(std::string("a group needs ") + what, tmp);
            const std::string_view res = tmp.substr(0, len);
            tmp.remove_prefix(len);
            return res;
        };
        auto dropSeparator = [&](const char* after) {
            if (tmp.empty() || tmp[0] != ';')
                fail(std::string("';' must follow the ") + after + " (tmp[0] == ';')", tmp);
            tmp.remove_prefix(1);
        };
        auto toInt = [&](const std::string_view text, const char* what) {
            int v = 0;
            if (!NumberText::toInt(text, v))
                fail(std::string("the ") + what + " must be a decimal integer", text);
            return v;
        };

        while (!tmp.empty()) {
            const std::string_view mac = cut(17, "a 17-character address");
            dropSeparator("address");
            const std::string_view freq = cut(4, "a 4-character frequency");
            dropSeparator("frequency");
            const size_t end = tmp.find(';');
            if (end == std::string_view::npos) fail("';' must follow the RSSI (tmp[0] == ';')", tmp);
            const std::string_view rssi = tmp.substr(0, end);
            tmp.remove_prefix(end + 1);
            const int frequency = toInt(freq, "frequency");
            if (frequency <= 0) fail("the frequency must be a positive number of MHz (1 to 9999)", freq);
            const int rssiValue = toInt(rssi, "RSSI");
            if (!SignalStrength::isPlausible(rssiValue))
                fail("the RSSI must lie " + SignalStrength::range(), rssi);
            obs.entries.emplace_back(se.ts, std::string(mac), frequency, rssiValue);
        }
        return obs;
    }
};
