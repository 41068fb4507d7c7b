// Learns the radio survey (access-point positions and radio parameters) from
// recordings with known positions. See --help for the options.

#include "tools/calibrate/CalibrateProgram.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    return calibrate::CalibrateProgram::run(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                            std::cerr);
}
