/*
 * Entries are matched by the numeric form of their address, searched linearly among the readings
 * kept so far, and sorted once at the end.
 */
#include "app/site/Fingerprint.h"

#include "app/observation/MACAddress.h"

#include <algorithm>

std::vector<FingerprintReading> readingsOf(const WiFiObservation& scan) {
    std::vector<FingerprintReading> res;
    for (const WiFiObservationEntry& e : scan.entries) {
        const uint64_t mac = MACAddress(e.mac).asLong();
        const auto same =
            std::find_if(res.begin(), res.end(), [mac](const FingerprintReading& r) { return r.mac == mac; });
        // Two entries of -70 and -64 for one address leave -64.
        if (same == res.end())
            res.push_back(FingerprintReading{mac, static_cast<float>(e.rssi)});
        else
            same->rssi_dBm = std::max(same->rssi_dBm, static_cast<float>(e.rssi));
    }
    std::sort(res.begin(), res.end(), byMac);
    return res;
}
