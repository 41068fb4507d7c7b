#pragma once

// All flights of stairs between one pair of levels.

#include "positioning/floorplan/Stair.h"

#include <vector>

using Stairs = std::vector<Stair>;
