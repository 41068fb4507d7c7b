#pragma once

// The defined evaluation's name of the waypoint reader, kept for its API;
// new code uses WaypointReader (app/truth/WaypointReader.h).

#include "app/truth/WaypointReader.h"

using OldGroundTruth = WaypointReader;
