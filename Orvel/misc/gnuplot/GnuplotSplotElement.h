#pragma once

// One entry of a splot command: a header in the command line and a block of
// inline data ('-') after it.

#include "Orvel/misc/gnuplot/attributes/GnuplotAttrCustom.h"
#include "Orvel/misc/gnuplot/attributes/GnuplotAttrTitle.h"

#include <sstream>

namespace Orvel {

class GnuplotSplotElement : public GnuplotAttrTitle, public GnuplotAttrCustom {
public:
    virtual ~GnuplotSplotElement() = default;
    virtual void addHeaderTo(std::stringstream& ss) const = 0;
    virtual void addDataTo(std::stringstream& ss) const = 0;
};

} // namespace Orvel
