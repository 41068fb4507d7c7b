#pragma once

// Scratch folders for the evaluation tests: recordings written by the test,
// removed again with the fixture.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/orvel-eval-XXXXXX";
        if (mkdtemp(name) == nullptr) throw std::runtime_error("cannot create a temporary folder");
        path = name;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& getPath() const { return path; }

    // Writes `text` to `name` inside the folder and returns the file's path.
    std::string write(const std::string& name, const std::string& text) const {
        const std::string file = path + "/" + name;
        std::ofstream out(file);
        out << text;
        if (!out) throw std::runtime_error("cannot write " + file);
        return file;
    }

private:
    std::string path;
};

inline std::string readFile(const std::string& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
