#pragma once

// Small string operations the SVG loader needs: prefix tests and splitting
// at a separator character.

#include <string>
#include <vector>

namespace Orvel {

class String {
public:
    String() = delete;

    static bool startsWith(const std::string& str, const std::string& other) {
        return str.length() >= other.length() && str.compare(0, other.length(), other) == 0;
    }

    // Keeps empty pieces, so "a;;b;" gives four pieces and "" gives one.
    static size_t split(const std::string& str, std::vector<std::string>& strs, const char ch) {
        strs.clear();
        size_t begin = 0;
        while (true) {
            const size_t pos = str.find(ch, begin);
            if (pos == std::string::npos) break;
            strs.push_back(str.substr(begin, pos - begin));
            begin = pos + 1;
        }
        strs.push_back(str.substr(begin));
        return strs.size();
    }
};

} // namespace Orvel
