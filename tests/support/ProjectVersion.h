#pragma once

// The version that project() in CMakeLists.txt gives, read from the file
// itself: what the programs print and record must be that one.

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

inline std::string projectVersion() {
    std::ifstream in(ORVEL_SOURCE_DIR "/CMakeLists.txt");
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    std::smatch m;
    if (!std::regex_search(s, m, std::regex(R"(project\(\s*\w+\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)\s)")))
        return "<no project(NAME VERSION X.Y.Z ...) in CMakeLists.txt>";
    return m[1];
}
