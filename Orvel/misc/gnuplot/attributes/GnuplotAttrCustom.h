#pragma once

// Free gnuplot text placed verbatim into a plot element's header, for styles
// the element has no setter for (e.g. "dashtype 3"). It is command text on
// purpose, but it must not end the command it stands in: a line break is refused.

#include "Orvel/misc/gnuplot/GnuplotString.h"

#include <string>

class GnuplotAttrCustom {
protected:
    std::string attrCustom;

public:
    void setCustomAttr(const std::string& attr);
    const std::string& getCustomAttr() const { return attrCustom; }
};
