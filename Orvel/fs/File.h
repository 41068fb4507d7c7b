#pragma once

// A file name made absolute when it is created, so that later changes of the
// working directory do not change which file it names. Names are written with
// "/" as separator; nothing else is normalised ("." and ".." stay).

#include "Orvel/Exception.h"

#include <string>

namespace Orvel {

class File {
private:
    std::string fileName;

public:
    // An empty name names no file: it is rejected here rather than turned
    // into the working directory, which exists and would be read as a drawing.
    explicit File(const std::string& fileName);

    // The empty string when the working directory cannot be read.
    static std::string getWorkingDir();

    const std::string& getAbsolutePath() const { return fileName; }

    // True for any entry whose status can be read, directories included.
    bool exists() const;

    static void unify(std::string& file);

    static void replaceChar(std::string& str, char needle, char replacement);
};

} // namespace Orvel
