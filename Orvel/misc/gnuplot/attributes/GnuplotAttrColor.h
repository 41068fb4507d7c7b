#pragma once

// The colour of a plot element as a complete gnuplot colour argument ("rgb ..." and the like).

#include "Orvel/misc/gnuplot/GnuplotString.h"

#include <string>

class GnuplotAttrColor {
protected:
    std::string color = "rgb '#000000'";

public:
    /// `hex` as in "#0000ff".
    void setColorHex(const std::string& hex);
};
