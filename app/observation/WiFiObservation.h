#pragma once

// One WiFi scan: the access points heard, in payload order.

#include "app/observation/WiFiObservationEntry.h"

#include <vector>

struct WiFiObservation {
    std::vector<WiFiObservationEntry> entries;
};
