#pragma once

// Shared pieces of the fuzz targets: a sensor-log entry around the fuzzer's
// bytes, a check that stops the run the way a sanitizer would, the framing of
// one input into several files, and the temporary files the readers and the
// drawing loader need, since they read only from paths.

#include "app/reader/SensorEntry.h"
#include "positioning/misc/Log.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

inline SensorEntry fuzzEntry(const uint8_t* data, const size_t size, const int idx) {
    SensorEntry se;
    se.ts = 1000;
    se.idx = idx;
    se.data.assign(reinterpret_cast<const char*>(data), size);
    se.file = "fuzz";
    se.line = 1;
    return se;
}

// A broken invariant is a fault like a crash.
inline void fuzzCheck(const bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Sends standard output and the construction log nowhere for the rest of
// the process: the replay prints its statistics to standard output, the grid
// construction its log to standard error, where libFuzzer reports.
inline void fuzzSilenceStdout() {
    class Discard : public std::streambuf {
    protected:
        int overflow(const int c) override { return traits_type::not_eof(c); }
    };
    static Discard discard;
    std::cout.rdbuf(&discard);
    LogOutput = nullptr;
}

// The framing of an input that holds several files: they follow one another,
// each ended by a line that holds only "--" (so an input starting with "--\n"
// has an empty first file). The last of the `parts` files takes the rest of
// the input, separator lines included; files the input does not reach are
// empty. Every file but the last keeps the line break before its separator.
inline std::vector<std::string_view> fuzzSplit(const uint8_t* data, const size_t size, const size_t parts) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> res;
    size_t start = 0;
    size_t line = 0;
    while (res.size() + 1 < parts && line < all.size()) {
        size_t end = all.find('\n', line);
        if (end == std::string_view::npos) end = all.size();
        if (all.substr(line, end - line) == "--") {
            res.push_back(all.substr(start, line - start));
            start = std::min(end + 1, all.size());
        }
        line = end + 1;
    }
    res.push_back(all.substr(std::min(start, all.size())));
    res.resize(parts);
    return res;
}

// The fuzzing process's own folder for temporary files: created at first use
// in $TMPDIR (or /tmp) and removed with all it holds when the process exits.
// A process that dies on a finding cannot remove it; scripts/fuzz points
// TMPDIR into its output folder and removes that after every target.
class FuzzTempDir {
public:
    static const FuzzTempDir& get() {
        static const FuzzTempDir dir;
        return dir;
    }

    ~FuzzTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    FuzzTempDir(const FuzzTempDir&) = delete;
    FuzzTempDir& operator=(const FuzzTempDir&) = delete;

    const std::string& getPath() const { return path; }

private:
    std::string path;

    FuzzTempDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orvel-fuzz-XXXXXX";
        if (mkdtemp(name.data()) == nullptr) {
            std::perror(("cannot create a temporary folder " + name).c_str());
            std::abort();
        }
        path = name;
    }
};

// The files of one fuzzing iteration, removed when it ends, also when an
// exception ends it.
class FuzzFiles {
public:
    FuzzFiles() = default;
    ~FuzzFiles() {
        for (const std::string& f : files) std::remove(f.c_str());
    }
    FuzzFiles(const FuzzFiles&) = delete;
    FuzzFiles& operator=(const FuzzFiles&) = delete;

    // Writes `content` byte for byte to `name` in the process's folder; its path.
    std::string write(const std::string& name, const std::string_view content) {
        const std::string file = FuzzTempDir::get().getPath() + "/" + name;
        files.push_back(file);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        fuzzCheck(!out.fail(), "the temporary file is written");
        return file;
    }

private:
    std::vector<std::string> files;
};
