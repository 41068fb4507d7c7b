#pragma once

// A loaded drawing: its size in drawing units and its layers in document
// order. The file owns the whole element tree.

#include "Orvel/gfx/svg/SVGComposite.h"

#include <memory>

namespace Orvel {

class SVGFile {
private:
    double width = 0;
    double height = 0;
    std::unique_ptr<SVGComposite> layers = std::make_unique<SVGComposite>();

public:
    SVGComposite* getLayers() { return layers.get(); }
    const SVGComposite* getLayers() const { return layers.get(); }

    double getWidth() const { return width; }
    double getHeight() const { return height; }

    void setWidth(const double w) { width = w; }
    void setHeight(const double h) { height = h; }
};

} // namespace Orvel
