#pragma once

// The one exception type of the positioning library. Its message is passed
// through unchanged; the Assert functions compose it.

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    std::string str;

    explicit Exception(const std::string& str) : str(str) {}
    ~Exception() override = default;
    const char* what() const noexcept override { return str.c_str(); }
};
