#pragma once

// The walk simulator finds its routes with the grid's own shortest-path
// search, so that the evaluation's route truth and the simulated walker take
// the same way between two waypoints.

#include "positioning/grid/GridShortestPath.h"

namespace sim {

template <typename T>
using RouteFinder = GridShortestPath<T>;

} // namespace sim
