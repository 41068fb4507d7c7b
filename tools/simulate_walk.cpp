// Walk simulator: writes a recording (sensor log, step file, turn file) of a
// phone carried along a waypoint sequence through the building of a drawing.
// See --help for the options; the same seed always gives the same files.

#include "tools/sim/SimulateWalkProgram.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    return sim::SimulateWalkProgram::run(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                         std::cerr);
}
