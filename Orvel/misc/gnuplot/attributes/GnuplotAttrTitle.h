#pragma once

// The title of a plot element, shown in gnuplot's key.

#include "Orvel/misc/gnuplot/GnuplotString.h"

#include <string>

class GnuplotAttrTitle {
protected:
    std::string title;

    /// The title as gnuplot text; control characters are shown as '?'.
    std::string titleLiteral() const { return Orvel::GnuplotString::title(title); }

public:
    void setTitle(const std::string& title) { this->title = title; }
};
