#pragma once

// `part` written `times` times in a row, for texts nested or repeated far
// beyond a bound.

#include <cstddef>
#include <string>

inline std::string repeated(const std::string& part, const size_t times) {
    std::string s;
    s.reserve(part.size() * times);
    for (size_t k = 0; k < times; ++k) s += part;
    return s;
}
