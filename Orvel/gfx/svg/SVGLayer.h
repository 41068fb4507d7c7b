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

inline const SVGLayer* SVGComposite::getContainedLayerNamed(const std::string& name) const {
    for (const auto& child : childs) {
        if (child->getType() != LAYER) continue;
        const SVGLayer* layer = static_cast<const SVGLayer*>(child.get());
        if (layer->getName() == name) return layer;
    }
    return nullptr;
}

} // namespace Orvel
