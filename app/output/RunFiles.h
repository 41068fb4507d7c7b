#pragma once

// The files one run reads and writes, checked against each other before any
// output is opened. An output that is an input would destroy it: the CSV is
// truncated before the log is read, the picture replaces its file at the end.
// Two outputs on one file garble each other. Files are compared by what they
// are, not by how they are spelt, so that a symbolic link, a hard link or
// "dir/../x" is caught: an existing file by device and inode, a file yet to
// be made by its absolute path with its symbolic links resolved.
//
// Only regular files and files yet to be made can collide: writing to a
// device or a pipe destroys nothing, so "--steps /dev/null --csv /dev/null"
// stays allowed.

#include "positioning/Exception.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

class RunFiles {
public:
    // `what`: the file's part in the run ("step file"); `origin`: where its
    // name came from ("given with --steps").
    void addInput(const std::string& what, const std::string& path, const std::string& origin) {
        inputs.push_back({"the " + what + " '" + path + "' (" + origin + ")", "", identityOf(path), "", ""});
    }

    // A file that the run writes, named by `option` ("--csv").
    void addOutput(const std::string& option, const std::string& path) {
        outputs.push_back(
            {option + " '" + path + "'", "give " + option + " another file", identityOf(path), option, path});
    }

    // A file that a program makes in a folder of its own (which may not exist
    // yet), as `label` says ("the report 'out/report.md'"); `remedy` says
    // what the user can do about a collision.
    void addMadeOutput(const std::string& label, const std::string& path, const std::string& remedy) {
        outputs.push_back({label, remedy, identityOf(path), "", path});
    }

    // A stream the run writes to that was opened before it started, e.g.
    // "standard output" on descriptor 1, when it is a regular file.
    void addStream(const std::string& name, const int fd) {
        struct stat st;
        std::optional<Identity> id;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) id = Identity{true, st.st_dev, st.st_ino, ""};
        streams.push_back({name, "send " + name + " elsewhere", id, "", ""});
    }

    // Throws on the first output that is an input, then on the first file
    // written twice, then on an output that cannot be made: all before
    // anything has been written.
    void check() const {
        const auto requireNoInput = [&](const Entry& out) {
            for (const Entry& in : inputs) {
                if (same(out, in)) {
                    throw Exception(out.label + " is " + in.label +
                                    ": an output must never overwrite an input; " + out.remedy);
                }
            }
        };
        for (const Entry& out : outputs) requireNoInput(out);
        for (const Entry& s : streams) requireNoInput(s);
        // By identity rather than pair by pair: an experiment names thousands of outputs.
        std::map<std::string, size_t> earlier;
        for (size_t j = 0; j < outputs.size(); ++j) {
            if (!outputs[j].id) continue;
            const auto [it, isNew] = earlier.emplace(key(*outputs[j].id), j);
            if (!isNew) {
                throw Exception(outputs[j].label + " is the same file as " + outputs[it->second].label +
                                ": give each output a file of its own");
            }
        }
        for (size_t i = 0; i < outputs.size(); ++i) {
            for (const Entry& s : streams) {
                if (same(outputs[i], s)) {
                    throw Exception(outputs[i].label + " is the same file as " + s.label + ": " +
                                    outputs[i].remedy);
                }
            }
        }
        for (const Entry& out : outputs)
            if (!out.option.empty()) requireWritable(out.option, out.path);
    }

    // The absolute form of `path` as the system resolves it when the file is
    // made: symbolic links followed, including one that points to a file yet
    // to be made, "." and ".." removed.
    static std::string resolvedPath(const std::string& path) {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path p = fs::absolute(path, ec);
        if (ec) return path;
        // Opening a dangling link makes its target; a loop ends with the system's own limit.
        for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
            const fs::path target = fs::read_symlink(p, ec);
            if (ec) break;
            p = target.is_absolute() ? target : p.parent_path() / target;
        }
        const fs::path resolved = fs::weakly_canonical(p, ec);
        return (ec ? p.lexically_normal() : resolved).string();
    }

private:
    struct Identity {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        // Of a file yet to be made.
        std::string resolved;
    };

    struct Entry {
        std::string label;
        // What the user can do about a collision of this output.
        std::string remedy;
        // None: the file cannot collide (a device, a pipe, a folder, or unreadable).
        std::optional<Identity> id;
        // Of an output named on the command line; empty for a made one.
        std::string option;
        std::string path;
    };

    std::vector<Entry> inputs;
    std::vector<Entry> outputs;
    std::vector<Entry> streams;

    static std::optional<Identity> identityOf(const std::string& path) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode)) return std::nullopt;
            return Identity{true, st.st_dev, st.st_ino, ""};
        }
        if (errno != ENOENT) return std::nullopt;
        return Identity{false, 0, 0, resolvedPath(path)};
    }

    static std::string key(const Identity& id) {
        if (!id.exists) return "path " + id.resolved;
        return "file " + std::to_string(id.dev) + ":" + std::to_string(id.ino);
    }

    static bool same(const Entry& a, const Entry& b) {
        if (!a.id || !b.id || a.id->exists != b.id->exists) return false;
        if (a.id->exists) return a.id->dev == b.id->dev && a.id->ino == b.id->ino;
        return a.id->resolved == b.id->resolved;
    }

    // The picture is written only after the replay: a name that cannot be
    // written is told before the replay rather than after it.
    static void requireWritable(const std::string& option, const std::string& path) {
        namespace fs = std::filesystem;
        const std::string what = option + " '" + path + "'";
        struct stat st;
        if (stat(path.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) throw Exception(what + " is a directory, expected a file name");
            if (access(path.c_str(), W_OK) != 0)
                throw Exception("cannot write " + what + ": " + std::strerror(errno));
            return;
        }
        std::string folder = fs::path(path).parent_path().string();
        if (folder.empty()) folder = ".";
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw Exception("cannot write " + what + ": its folder '" + folder + "' does not exist");
        if (access(folder.c_str(), W_OK | X_OK) != 0)
            throw Exception("cannot write " + what + " in the folder '" + folder +
                            "': " + std::strerror(errno));
    }
};
