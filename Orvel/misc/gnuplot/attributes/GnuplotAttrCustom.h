#pragma once

// Free gnuplot text placed verbatim into a plot element's header, for styles
// the element has no setter for (e.g. "dashtype 3").

#include <string>

class GnuplotAttrCustom {
protected:
    std::string attrCustom;

public:
    void setCustomAttr(const std::string& attr) { attrCustom = attr; }
    const std::string& getCustomAttr() const { return attrCustom; }
};
