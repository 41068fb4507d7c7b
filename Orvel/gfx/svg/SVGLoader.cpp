/*
 * Builds the element tree of one drawing from its XML. load reads the file, stores the size and
 * hands each top-level group to loadEntries, whose loadChildren sends paths and texts to their own
 * readers and nested groups back through addGroup. Each of these fills its element first and
 * applies that element's transform last, so inner transforms act before outer ones. The height
 * must be stored before the groups are read, because mirroring y depends on it. Layers join the
 * SVGFile one at a time, so a failure can leave it holding the earlier ones.
 */
#include "Orvel/gfx/svg/SVGLoader.h"

#include "Orvel/fs/BoundedRead.h"
#include "Orvel/gfx/svg/SVGPathData.h"
#include "Orvel/gfx/svg/SVGSyntax.h"
#include "Orvel/gfx/svg/SVGTransform.h"
#include "Orvel/string/String.h"

#include <tinyxml2.h>

#include <cctype>
#include <cmath>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <vector>

namespace Orvel {

namespace {

// Elements that draw something but are not read: a wall or label in one
// of them would be lost.
bool isUnreadShape(const std::string& name) {
    // The match is exact and case-sensitive. A name that is neither here nor path, text or g, such
    // as title or defs, is passed over by loadChildren together with its content.
    for (const char* shape : {"rect", "circle", "ellipse", "line", "polyline", "polygon", "use", "image", "a",
                              "switch", "foreignObject", "flowRoot"}) {
        if (name == shape) return true;
    }
    return false;
}

// Keeps a quoted value to 60 characters inside the quotes: one of 61 is cut to its first 57 plus
// three dots.
std::string quoted(const std::string& value) {
    if (value.size() <= 60) return "'" + value + "'";
    return "'" + value.substr(0, 57) + "...'";
}

// The result starts with a space because it is appended to the end of a message.
std::string where(const std::string& fileName, const tinyxml2::XMLElement* el) {
    const char* id = el->Attribute("id");
    return " in '" + fileName + "', line " + std::to_string(el->GetLineNum()) + ", element '" + el->Name() +
           "'" + (id != nullptr ? " (id '" + std::string(id) + "')" : "");
}

// Only an absent attribute throws. One that is present but empty comes back as an empty string, so
// each caller decides what that means.
std::string attribute(const std::string& fileName, const tinyxml2::XMLElement* el, const char* name) {
    const char* value = el->Attribute(name);
    if (value == nullptr) throw std::string("attribute '") + name + "' is missing" + where(fileName, el);
    return value;
}

// The whole value must be one SVG number (white space around it is
// allowed); "12abc", "nan", "inf" and "0x10" are not.
float toFloat(const std::string& fileName, const tinyxml2::XMLElement* el, const char* name,
              const std::string& text) {
    // The form is checked first because stof alone would read "12abc" as 12 and accept "nan" and
    // "0x10". A well-formed number can still be too large for a float: 1e39 passes the check,
    // makes stof throw, and ends in the message below.
    if (SVGScanner::isNumber(text)) {
        try {
            return std::stof(text);
        } catch (const std::invalid_argument&) {
        } catch (const std::out_of_range&) {
        }
    }
    throw std::string("attribute '") + name + "' is '" + text + "' but a number was expected" +
        where(fileName, el);
}

// CSS white space around a text removed.
std::string trimmed(const std::string& text) {
    // The form feed is included here, while SVGScanner::isWsp leaves it out.
    const char* const space = " \t\r\n\f";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return "";
    // Both ends are inclusive, hence the 1: for " red " first is 1, the last kept character is at
    // 3, and the length is 3.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes of non-ASCII text can be.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A missing id is stored as an empty string, which makes describe leave the id out.
void setSource(SVGElement& dst, const tinyxml2::XMLElement* el) {
    const char* id = el->Attribute("id");
    dst.setSource(el->GetLineNum(), id != nullptr ? id : "");
}

// Transforms may carry finite coordinates past double precision.
void assertFinite(const std::string& fileName, const SVGElement& el) {
    // Run on a finished layer, after its own and all nested transforms. Each number can be finite
    // as written and still overflow: a coordinate of 1e308 under scale(10) becomes infinite.
    const auto finite = [](const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    bool ok = true;
    const char* kind = "path";
    switch (el.getType()) {
    case COMPOSITE:
    case LAYER:
        // The casts in this switch are unchecked and rely on getType naming the real class. A
        // LAYER may be read as SVGComposite because SVGLayer derives from it.
        for (const auto& child : static_cast<const SVGComposite&>(el).getChilds()) {
            assertFinite(fileName, *child);
        }
        return;
    case PATH:
        for (const Line& l : static_cast<const SVGPath&>(el).getLines())
            ok = ok && finite(l.p1) && finite(l.p2);
        break;
    case TEXT:
        kind = "text";
        ok = finite(static_cast<const SVGText&>(el).getPosition());
        break;
    default:
        return;
    }
    if (!ok) {
        throw "the coordinates of " + el.describe(kind) + " in '" + fileName +
            "' leave the range of double precision once its transforms are applied; expected finite "
            "coordinates";
    }
}

// The style is not read: a wall is a wall whatever its colour, width or
// visibility, however SVG gives them (#000, black, rgb(), the stroke
// attribute, ...). What a style property would move is refused: the CSS
// forms of the transform and of a path's d, which the drawing's
// attributes would not show.
void refuseStyledGeometry(const std::string& fileName, const tinyxml2::XMLElement* el,
                          const std::initializer_list<const char*> properties) {
    // The names in properties must be lower case, since the declared name is lowered before it is
    // compared.
    const char* style = el->Attribute("style");
    if (style == nullptr) return;
    std::vector<std::string> declarations;
    String::split(style, declarations, ';');
    for (const std::string& declaration : declarations) {
        // Splits at the first colon only, so later colons stay in the value. Pieces without a
        // colon, such as the blank one after a final semicolon, are skipped.
        const size_t colon = declaration.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = lower(trimmed(declaration.substr(0, colon)));
        const std::string value = trimmed(declaration.substr(colon + 1));
        // A lowered copy is used for the comparison, so the message can show the value as written.
        // "NONE !important" becomes "none !important", loses its last 10 characters and is trimmed
        // to "none", which is accepted.
        std::string bare = lower(value);
        if (bare.ends_with("!important")) bare = trimmed(bare.substr(0, bare.size() - 10));
        for (const char* property : properties) {
            if (name != property || bare == "none") continue;
            throw "the style sets '" + name + "' to " + quoted(value) + ", which is not read; expected the " +
                name + " attribute instead" + where(fileName, el);
        }
    }
}

// A group holds children, which may be groups.
void addGroup(const std::string& fileName, const SVGFile* svgFile, SVGComposite* parent,
              const tinyxml2::XMLElement* g);

// Adds the children to dst in document order. It and addGroup call each other, so groups may nest
// to any depth the XML parser accepts. Text and comments between the elements are not visited.
void loadChildren(const std::string& fileName, const SVGFile* svgFile, const tinyxml2::XMLElement* g,
                  SVGComposite* dst) {
    for (const tinyxml2::XMLElement* el = g->FirstChildElement(); el != nullptr;
         el = el->NextSiblingElement()) {
        const std::string name = el->Name();
        if (name == "path") {
            SVGLoader::addPathToLayer(fileName, svgFile, dst, el);
        } else if (name == "text") {
            SVGLoader::addTextToLayer(fileName, svgFile, dst, el);
        } else if (name == "g") {
            addGroup(fileName, svgFile, dst, el);
        } else if (isUnreadShape(name)) {
            throw "element '" + name +
                "' is not read: walls and stairs must be paths and waypoints texts (Inkscape's "
                "Path > Object to Path converts shapes)" +
                where(fileName, el);
        }
    }
}

// A group inside a layer keeps its children as one element, with its own
// transform; a labelled one (an Inkscape sublayer) stays a layer, so that
// a misplaced building layer can be told apart.
void addGroup(const std::string& fileName, const SVGFile* svgFile, SVGComposite* parent,
              const tinyxml2::XMLElement* g) {
    // Returns before the style and transform are looked at, so a group without child elements is
    // dropped even if its transform could not be parsed.
    if (g->FirstChildElement() == nullptr) return;
    refuseStyledGeometry(fileName, g, {"transform"});
    const char* label = g->Attribute("inkscape:label");
    std::unique_ptr<SVGComposite> group;
    if (label != nullptr) {
        group = std::make_unique<SVGLayer>(label);
    } else {
        group = std::make_unique<SVGComposite>();
    }
    setSource(*group, g);
    loadChildren(fileName, svgFile, g, group.get());
    // Must follow loadChildren, for the children have to carry their own transforms first. A path
    // point at x = 3 with scale(2), inside a group with translate(10 0), goes to 6 and then 16;
    // the other order would give 26.
    SVGLoader::applyTransform(fileName, g, group.get(), svgFile->getHeight());
    parent->addChild(std::move(group));
}

} // namespace

void SVGLoader::load(const File& f, SVGFile* svgFile) {
    const std::string& fileName = f.getAbsolutePath();
    if (!f.exists()) throw std::string("error while loading file '") + fileName + "'";

    std::string text;
    try {
        text =
            readWholeFile<ReadError>(fileName, "drawing", "an SVG file", ReadBounds::MAX_DRAWING_LINE_BYTES);
    } catch (const ReadError& e) {
        throw "error while loading file '" + fileName + "': " + e.what();
    }
    // Entities are decoded and white space in text is preserved, so runs of spaces inside a label
    // survive.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        throw "error while loading file '" + fileName + "': not readable as XML: " + doc.ErrorStr();
    }

    const tinyxml2::XMLElement* root = doc.FirstChildElement("svg");
    if (root == nullptr) throw "error while loading file '" + fileName + "': it has no root element 'svg'";

    const std::string width = attribute(fileName, root, "width");
    // This check catches units, as in "210mm", with a message of its own. It lets an empty value
    // and "1.2.3" through; toFloat refuses those below.
    assertFloat(width, "width is not given in px: '" + width + "'" + where(fileName, root));
    const std::string height = attribute(fileName, root, "height");
    assertFloat(height, "height is not given in px: '" + height + "'" + where(fileName, root));
    svgFile->setWidth(toFloat(fileName, root, "width", width));
    svgFile->setHeight(toFloat(fileName, root, "height", height));

    // Layers are found by label: a second one of the same label would be
    // hidden behind the first.
    std::map<std::string, int> labelLines;
    // Only groups directly under the root become layers. Other elements at that level are stepped
    // over.
    for (const tinyxml2::XMLElement* g = root->FirstChildElement("g"); g != nullptr;
         g = g->NextSiblingElement("g")) {
        // The label is required and recorded before the group's content is examined. A group
        // without children therefore still needs a label and still occupies it, although no layer
        // results.
        const std::string label = attribute(fileName, g, "inkscape:label");
        // emplace keeps an existing entry, so on a duplicate it->second is the line of the first
        // group with that label.
        const auto [it, added] = labelLines.emplace(label, g->GetLineNum());
        if (!added) {
            throw "layer label '" + label + "' is used twice: the group at line " +
                std::to_string(it->second) + " has it already; expected every layer label once" +
                where(fileName, g);
        }
        std::unique_ptr<SVGLayer> layer = loadEntries(fileName, svgFile, g);
        if (layer != nullptr) {
            // Checked while the layer is still owned here, so a layer with an overflowing
            // coordinate does not enter the file.
            assertFinite(fileName, *layer);
            svgFile->getLayers()->addChild(std::move(layer));
        }
    }
    // A sublayer of the same label would add its walls to another layer.
    for (const auto& [label, line] : labelLines) {
        // Has to wait until the loop above is done, because a sublayer may come earlier in the
        // drawing than the top-level group that shares its label.
        if (const SVGLayer* holder = svgFile->getLayers()->getLayerHolding(label)) {
            throw "layer label '" + label + "' is used twice: by the group at line " + std::to_string(line) +
                " and by a group nested inside " + holder->describe("layer") + " ('" + holder->getName() +
                "') in '" + fileName + "'; expected every layer label once";
        }
    }
}

void SVGLoader::assertFloat(const std::string& str, const std::string& err) {
    // An empty string has no character to object to and passes.
    for (const char c : str) {
        if (!((c >= '0' && c <= '9') || c == '.')) throw err;
    }
}

// Follows the same steps as addGroup, but returns the layer instead of attaching it, which lets
// load check the coordinates first.
std::unique_ptr<SVGLayer> SVGLoader::loadEntries(const std::string& fileName, const SVGFile* svgFile,
                                                 const tinyxml2::XMLElement* g) {
    auto layer = std::make_unique<SVGLayer>(attribute(fileName, g, "inkscape:label"));
    if (g->FirstChildElement() == nullptr) return nullptr;
    refuseStyledGeometry(fileName, g, {"transform"});
    setSource(*layer, g);
    loadChildren(fileName, svgFile, g, layer.get());
    applyTransform(fileName, g, layer.get(), svgFile->getHeight());
    return layer;
}

void SVGLoader::addPathToLayer(const std::string& fileName, const SVGFile* svgFile, SVGComposite* layer,
                               const tinyxml2::XMLElement* el) {
    // Ownership moves to the layer at once, and the raw pointer is kept to go on filling the path.
    // If a later step throws, the unfinished path is destroyed with the layer that load or
    // addGroup still owns.
    auto owned = std::make_unique<SVGPath>();
    SVGPath* path = owned.get();
    setSource(*path, el);
    layer->addChild(std::move(owned));

    refuseStyledGeometry(fileName, el, {"transform", "d"});

    // The attribute must exist, but an empty or blank one is accepted and gives a path without
    // lines.
    const std::string d = attribute(fileName, el, "d");
    try {
        for (const Line& l : SVGPathData::lines(d, svgFile->getHeight())) path->addLine(l);
    } catch (const SVGSyntaxError& e) {
        // The offset counts from 0 and the message from 1. The excerpt is added because quoted
        // cuts long data, which may hide the place that failed.
        throw "cannot read the path data " + quoted(d) + " at character " + std::to_string(e.pos + 1) + " (" +
            SVGScanner(d).excerpt(e.pos) + "): " + e.what + where(fileName, el);
    }

    // Comes after the lines are stored, since a transform changes only the points the path already
    // holds.
    applyTransform(fileName, el, path, svgFile->getHeight());
}

void SVGLoader::addTextToLayer(const std::string& fileName, const SVGFile* svgFile, SVGComposite* layer,
                               const tinyxml2::XMLElement* el) {
    refuseStyledGeometry(fileName, el, {"transform"});
    auto owned = std::make_unique<SVGText>();
    SVGText* text = owned.get();
    setSource(*text, el);
    layer->addChild(std::move(owned));

    // Both attributes are needed on the text element itself, and each must be a single number: a
    // list such as "10 20" is refused.
    const double x = toFloat(fileName, el, "x", attribute(fileName, el, "x"));
    const double y = toFloat(fileName, el, "y", attribute(fileName, el, "y"));
    // Mirrored before the transform is applied, as applyTransform expects stored points: with a
    // height of 100, y = 30 is stored as 70.
    text->setPosition(Point(x, svgFile->getHeight() - y));

    // Only the first node of the first direct tspan is used; text in later tspans does not reach
    // the label.
    const tinyxml2::XMLElement* tspan = el->FirstChildElement("tspan");
    if (tspan != nullptr && tspan->FirstChild() != nullptr) {
        const tinyxml2::XMLText* content = tspan->FirstChild()->ToText();
        if (content != nullptr) text->setText(content->Value());
    }

    applyTransform(fileName, el, text, svgFile->getHeight());
}

void SVGLoader::applyTransform(const std::string& fileName, const tinyxml2::XMLElement* node, SVGElement* dst,
                               const double height) {
    // No attribute leaves dst unchanged, and so does a blank one, whose parsed list is empty.
    const char* attr = node->Attribute("transform");
    if (attr == nullptr) return;
    const std::string value = attr;
    std::vector<SVGTransform> list;
    try {
        list = SVGTransformList::parse(value);
    } catch (const SVGSyntaxError& e) {
        throw "unsupported transform '" + value + "' at character " + std::to_string(e.pos + 1) + ": " +
            e.what + where(fileName, node);
    }
    // SVG applies the rightmost item first. For "translate(5 0) scale(3)" a point at x = 2 goes to
    // 6 and then 11; walking forwards would give 21.
    for (auto it = list.rbegin(); it != list.rend(); ++it) dst->transform(*it, height);
}

} // namespace Orvel
