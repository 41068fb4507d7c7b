#pragma once

// Test fixtures for drawings: writes an SVG text to a file of its own that
// is removed again with the fixture.

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

class TempSvg {
public:
    explicit TempSvg(const std::string& content) {
        char name[] = "/tmp/orvel-svg-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) throw std::runtime_error("cannot create a temporary file");
        close(fd);
        path = name;
        std::ofstream out(path);
        out << content;
    }
    ~TempSvg() { std::remove(path.c_str()); }
    TempSvg(const TempSvg&) = delete;
    TempSvg& operator=(const TempSvg&) = delete;

    const std::string& getPath() const { return path; }

private:
    std::string path;
};

// An Inkscape-like document of the given size around body.
inline std::string svgDocument(const std::string& width, const std::string& height, const std::string& body) {
    return "<?xml version=\"1.0\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" width=\"" +
           width + "\" height=\"" + height + "\">\n" + body + "\n</svg>\n";
}

// A layer group; attrs are written into the group's start tag.
inline std::string svgLayer(const std::string& label, const std::string& content,
                            const std::string& attrs = "") {
    return "<g inkscape:groupmode=\"layer\" inkscape:label=\"" + label + "\" " + attrs + ">" + content +
           "</g>\n";
}

inline std::string svgPath(const std::string& d, const std::string& attrs = "") {
    return "<path style=\"fill:none;stroke:#000000\" d=\"" + d + "\" " + attrs + "/>";
}

inline std::string svgText(const std::string& x, const std::string& y, const std::string& label,
                           const std::string& attrs = "") {
    return "<text x=\"" + x + "\" y=\"" + y + "\" " + attrs + "><tspan x=\"0\" y=\"0\">" + label +
           "</tspan></text>";
}
