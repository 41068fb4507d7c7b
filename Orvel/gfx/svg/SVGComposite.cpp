/*
 * Passes transforms down to the children and searches them for layers by label. The layers
 * returned stay owned by the tree, so a caller must not use them after it is gone.
 */
#include "Orvel/gfx/svg/SVGComposite.h"

#include "Orvel/gfx/svg/SVGLayer.h"

#include <utility>

namespace Orvel {

void SVGComposite::transform(const SVGTransform& t, const double height) {
    for (const auto& child : childs) child->transform(t, height);
}

void SVGComposite::addChild(std::unique_ptr<SVGElement> c) {
    if (c == nullptr) throw "child must not be nullptr!";
    childs.push_back(std::move(c));
}

const SVGLayer* SVGComposite::getContainedLayerNamed(const std::string& name) const {
    for (const auto& child : childs) {
        if (child->getType() != LAYER) continue;
        const SVGLayer* layer = static_cast<const SVGLayer*>(child.get());
        if (layer->getName() == name) return layer;
    }
    return nullptr;
}

const SVGLayer* SVGComposite::getLayerHolding(const std::string& name) const {
    // The lambda is handed itself as self because it cannot name itself while it is being defined.
    // It stops at the first match and descends into layers and plain composites alike.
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
    for (const auto& child : childs) {
        if (child->getType() != LAYER) continue;
        const SVGLayer* layer = static_cast<const SVGLayer*>(child.get());
        // Only what lies inside the layer is searched, so a direct child that bears the name
        // itself does not match by that alone.
        if (holds(*layer, holds)) return layer;
    }
    return nullptr;
}

} // namespace Orvel
