#pragma once

// Errors of the log import. An ImportError is a problem with the log, the
// waypoint file or the output folder (the program ends with status 1); a
// UsageError is a malformed command line (status 2).

#include "tools/common/UsageError.h"

#include <stdexcept>
#include <string>

namespace logimport {

class ImportError : public std::runtime_error {
public:
    explicit ImportError(const std::string& msg) : std::runtime_error(msg) {}
};

using UsageError = toolcli::UsageError;

} // namespace logimport
