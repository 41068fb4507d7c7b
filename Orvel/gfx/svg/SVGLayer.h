/*
 * Labels a group and searches the element tree by label, one search staying with direct children,
 * the other descending through labelled and plain groups alike.
 */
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
        // Must precede the cast: a plain group reports COMPOSITE and has no name to read.
        if (child->getType() != LAYER) continue;
        const SVGLayer* layer = static_cast<const SVGLayer*>(child.get());
        if (layer->getName() == name) return layer;
    }
    return nullptr;
}

inline const SVGLayer* SVGComposite::getLayerHolding(const std::string& name) const {
    // The lambda receives itself as self, since it cannot use its own name while its return type
    // and closure are being defined.
    const auto holds = [&name](const SVGComposite& c, const auto& self) -> bool {
        for (const auto& child : c.getChilds()) {
            if (child->getType() == LAYER && static_cast<const SVGLayer&>(*child).getName() == name)
                return true;
            if ((child->getType() == LAYER || child->getType() == COMPOSITE) &&
                self(static_cast<const SVGComposite&>(*child), self)) {
                return true;
            }
        }
        return false;
    };
    // A direct layer's own label is not compared: if layer A holds only B, searching B gives A,
    // searching A gives null.
    for (const auto& child : childs) {
        if (child->getType() != LAYER) continue;
        const SVGLayer* layer = static_cast<const SVGLayer*>(child.get());
        if (holds(*layer, holds)) return layer;
    }
    return nullptr;
}

} // namespace Orvel
