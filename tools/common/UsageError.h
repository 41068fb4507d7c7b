#pragma once

// A malformed command line of a tool program: it ends with status 2.

#include <stdexcept>
#include <string>

namespace toolcli {

class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& msg) : std::runtime_error(msg) {}
};

} // namespace toolcli
