#pragma once

// One WiFi scan: the access points heard, in payload order.

#include "app/radio/WiFiObservationEntry.h"

#include <vector>

struct WiFiObservation {
    std::vector<WiFiObservationEntry> entries;
};
