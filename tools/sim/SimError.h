#pragma once

// Errors of the walk simulator. A SimError is a problem with the building,
// the waypoint sequence or the output (the program ends with status 1); a
// UsageError is a malformed command line (status 2).

#include "tools/common/UsageError.h"

#include <stdexcept>
#include <string>

namespace sim {

class SimError : public std::runtime_error {
public:
    explicit SimError(const std::string& msg) : std::runtime_error(msg) {}
};

using UsageError = toolcli::UsageError;

} // namespace sim
