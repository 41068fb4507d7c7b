#pragma once

// Test helpers for child processes: a scratch directory that removes itself,
// small executable shell scripts to run as children, and file reading.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class ScratchDir {
    std::filesystem::path dir;

public:
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orvel-child-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a scratch directory");
        dir = tmpl;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string path(const std::string& name) const { return (dir / name).string(); }

    /// Writes an executable /bin/sh script and returns its path.
    std::string script(const std::string& name, const std::string& body) const {
        const std::string p = path(name);
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(p, std::filesystem::perms::owner_all);
        return p;
    }

    /// A child that copies its standard input, byte for byte, to `out`.
    std::string copyToFile(const std::string& out) const {
        return script("copy.sh", "exec cat > '" + out + "'");
    }
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
