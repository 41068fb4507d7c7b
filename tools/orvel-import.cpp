// Converts a log of the Android sensor-logging app of the IPIN competitions
// into a recording folder of the program; see --help and tools/import/.

#include "tools/import/ImportProgram.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    return logimport::ImportProgram::run(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                         std::cerr);
}
