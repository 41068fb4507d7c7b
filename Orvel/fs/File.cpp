/*
 * Turns a name into an absolute path once, at construction, and works from that stored text
 * afterwards; exists() asks the file system anew on each call.
 */
#include "Orvel/fs/File.h"

#include <sys/stat.h>
#include <unistd.h>

namespace Orvel {

File::File(const std::string& fileName) {
    if (fileName.empty()) throw Exception("a file name must not be empty");
    // A ':' as second character marks a drive name such as C:/x, which must not be put behind the
    // working directory.
    const bool isAbsolute = fileName[0] == '/' || (fileName.length() > 1 && fileName[1] == ':');
    this->fileName = isAbsolute ? fileName : getWorkingDir() + "/" + fileName;
    unify(this->fileName);
}

std::string File::getWorkingDir() {
    char buf[4096] = {};
    if (getcwd(buf, sizeof(buf) - 1) == nullptr) return "";
    std::string dir(buf);
    unify(dir);
    return dir;
}

bool File::exists() const {
    struct stat st;
    return stat(fileName.c_str(), &st) == 0;
}

void File::unify(std::string& file) {
    replaceChar(file, '\\', '/');
}

void File::replaceChar(std::string& str, const char needle, const char replacement) {
    for (char& c : str) {
        if (c == needle) c = replacement;
    }
}

} // namespace Orvel
