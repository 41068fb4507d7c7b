#pragma once

// The simulate_walk program as a function, so that its exit statuses can be
// tested: 0 on success, 1 when the walk cannot be simulated or written, 2 on
// a malformed command line. The building's construction log goes to `err`
// (standard error) unless --quiet, as do messages; the summary goes to `out`.

#include <ostream>
#include <string>
#include <vector>

namespace sim {

class SimulateWalkProgram {
public:
    static constexpr const char* PROG = "simulate_walk";

    static int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

} // namespace sim
