#pragma once

// An element holding further elements in document order; it owns them.

#include "Orvel/gfx/svg/SVGElement.h"

#include <memory>
#include <string>
#include <vector>

namespace Orvel {

class SVGLayer;

class SVGComposite : public SVGElement {
protected:
    std::vector<std::unique_ptr<SVGElement>> childs;

public:
    ~SVGComposite() override = default;

    using SVGElement::transform;
    void transform(const SVGTransform& t, double height) override;

    SVGElementType getType() const override { return COMPOSITE; }

    const std::vector<std::unique_ptr<SVGElement>>& getChilds() const { return childs; }

    void addChild(std::unique_ptr<SVGElement> c);

    // Direct children only; the first layer with exactly this label, or null.
    const SVGLayer* getContainedLayerNamed(const std::string& name) const;

    // The first direct child that holds, at any depth, a group labelled
    // name; null when there is none. For messages about a layer that was
    // put inside another one.
    const SVGLayer* getLayerHolding(const std::string& name) const;
};

} // namespace Orvel

// What the layer lookups return, which derives from SVGComposite.
#include "Orvel/gfx/svg/SVGLayer.h"
