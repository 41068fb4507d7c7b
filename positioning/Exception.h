#pragma once

// The exception of the positioning library. It is an Orvel::Exception, so
// that one catch of the toolkit's type catches the failures of both layers;
// its message is passed through unchanged, the Assert functions compose it.

#include "Orvel/Exception.h"

#include <string>

class Exception : public Orvel::Exception {
public:
    explicit Exception(const std::string& str) : Orvel::Exception(str) {}
};
