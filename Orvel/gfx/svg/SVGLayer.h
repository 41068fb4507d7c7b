#pragma once

// A top-level group of the drawing, told apart from the others by its label.

#include "Orvel/gfx/svg/SVGComposite.h"

#include <string>

namespace Orvel {

class SVGLayer : public SVGComposite {
private:
    std::string name;

public:
    explicit SVGLayer(const std::string& name) : name(name) {}
    ~SVGLayer() override = default;

    SVGElementType getType() const override { return LAYER; }

    const std::string& getName() const { return name; }
};

} // namespace Orvel
