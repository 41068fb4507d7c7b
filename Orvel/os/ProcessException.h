#pragma once

// Failure of the child-process layer: starting the child or feeding it.

#include <exception>
#include <string>

namespace Orvel {

class ProcessException : public std::exception {
public:
    std::string str;

    explicit ProcessException(const std::string& str) : str(str) {}
    const char* what() const noexcept override { return str.c_str(); }
};

} // namespace Orvel
