#pragma once

// Something that writes complete gnuplot command text.

#include <sstream>

namespace Orvel {

class GnuplotDrawable {
public:
    virtual ~GnuplotDrawable() = default;
    virtual void addTo(std::stringstream& ss) const = 0;
};

} // namespace Orvel
