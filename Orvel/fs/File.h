#pragma once

// A file name made absolute when it is created, so that later changes of the
// working directory do not change which file it names. Names are written with
// "/" as separator; nothing else is normalised ("." and ".." stay).

#include "Orvel/Exception.h"

#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace Orvel {

class File {
private:
    std::string fileName;

public:
    // An empty name names no file: it is rejected here rather than turned
    // into the working directory, which exists and would be read as a drawing.
    explicit File(const std::string& fileName) {
        if (fileName.empty()) throw Exception("a file name must not be empty");
        const bool isAbsolute = fileName[0] == '/' || (fileName.length() > 1 && fileName[1] == ':');
        this->fileName = isAbsolute ? fileName : getWorkingDir() + "/" + fileName;
        unify(this->fileName);
    }

    // The empty string when the working directory cannot be read.
    static std::string getWorkingDir() {
        char buf[4096] = {};
        if (getcwd(buf, sizeof(buf) - 1) == nullptr) return "";
        std::string dir(buf);
        unify(dir);
        return dir;
    }

    const std::string& getAbsolutePath() const { return fileName; }

    // True for any entry whose status can be read, directories included.
    bool exists() const {
        struct stat st;
        return stat(fileName.c_str(), &st) == 0;
    }

    static void unify(std::string& file) { replaceChar(file, '\\', '/'); }

    static void replaceChar(std::string& str, const char needle, const char replacement) {
        for (char& c : str) {
            if (c == needle) c = replacement;
        }
    }
};

} // namespace Orvel
