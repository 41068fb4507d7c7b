#pragma once

// Argument checks of the positioning library. A failed check throws an
// Exception whose message names the fixed thrower and the caller's text;
// the checks never log and have no other effect.

#include "positioning/Exception.h"

#include <string>

namespace Assert {

[[noreturn]] inline void doThrow(const char* err) {
    std::string str = "in: ";
    str += "void Assert::doThrow(const char*)";
    str += " error: ";
    str += err;
    throw Exception(str);
}

template <typename T>
inline void isTrue(const T v, const char* err) {
    if (!v) doThrow(err);
}

template <typename T>
inline void isFalse(const T v, const char* err) {
    if (v) doThrow(err);
}

template <typename T>
inline void isNotNull(const T v, const char* err) {
    if (v == nullptr) doThrow(err);
}

// Both bounds inclusive; a NaN value passes since neither comparison holds.
template <typename T>
inline void isBetween(const T v, const T min, const T max, const char* err) {
    if (v < min) doThrow(err);
    if (v > max) doThrow(err);
}

} // namespace Assert
