/*
 * Collects the inputs, outputs and already opened streams of a run as labelled entries, then
 * compares them in check(), which throws on the first conflict. An entry's identity is taken from
 * the file system when it is added, so everything has to be added before check() and before any
 * output is made. The labels and remedies stored with the entries become the text of the
 * exceptions.
 */
#include "app/output/RunFiles.h"

#include "positioning/Exception.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

void RunFiles::addInput(const std::string& what, const std::string& path, const std::string& origin) {
    inputs.push_back({"the " + what + " '" + path + "' (" + origin + ")", "", identityOf(path), "", ""});
}

void RunFiles::addOutput(const std::string& option, const std::string& path) {
    outputs.push_back(
        {option + " '" + path + "'", "give " + option + " another file", identityOf(path), option, path});
}

void RunFiles::addMadeOutput(const std::string& label, const std::string& path, const std::string& remedy) {
    outputs.push_back({label, remedy, identityOf(path), "", path});
}

void RunFiles::addStream(const std::string& name, const int fd) {
    // The descriptor is asked rather than a name, which a redirected stream does not have here. A
    // terminal or a pipe gets no identity and so collides with nothing.
    struct stat st;
    std::optional<Identity> id;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) id = Identity{true, st.st_dev, st.st_ino, ""};
    streams.push_back({name, "send " + name + " elsewhere", id, "", ""});
}

void RunFiles::check() const {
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
    // The map keeps the index of the first output with each key: if outputs 0 and 2 share a file,
    // emplace fails at j = 2 and the message names output 0 as the other one.
    for (size_t j = 0; j < outputs.size(); ++j) {
        if (!outputs[j].id) continue;
        const auto [it, isNew] = earlier.emplace(key(*outputs[j].id), j);
        if (!isNew) {
            throw Exception(outputs[j].label + " is the same file as " + outputs[it->second].label +
                            ": give each output a file of its own");
        }
    }
    // Streams are compared with outputs but not with each other, so standard output and standard
    // error may share one file.
    for (size_t i = 0; i < outputs.size(); ++i) {
        for (const Entry& s : streams) {
            if (same(outputs[i], s)) {
                throw Exception(outputs[i].label + " is the same file as " + s.label + ": " +
                                outputs[i].remedy);
            }
        }
    }
    // Made outputs carry an empty option and are skipped, as their folder may not exist yet.
    for (const Entry& out : outputs)
        if (!out.option.empty()) requireWritable(out.option, out.path);
}

std::string RunFiles::resolvedPath(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec) return path;
    // Opening a dangling link makes its target; a loop ends with the system's own limit.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        // A relative target counts from the link's own folder: a link /a/l to ../b/x.csv becomes
        // /a/../b/x.csv, which the canonical step below turns into /b/x.csv if no folder on the
        // way is a link.
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    const fs::path resolved = fs::weakly_canonical(p, ec);
    return (ec ? p.lexically_normal() : resolved).string();
}

std::optional<RunFiles::Identity> RunFiles::identityOf(const std::string& path) {
    struct stat st;
    // stat follows links, so a link to an existing file gets the identity of its target. A
    // dangling link fails with ENOENT and is identified by the path it would create.
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return std::nullopt;
        return Identity{true, st.st_dev, st.st_ino, ""};
    }
    if (errno != ENOENT) return std::nullopt;
    return Identity{false, 0, 0, resolvedPath(path)};
}

// Has to agree with same(): equal keys must mean the same file. The leading word keeps the two
// kinds apart; device 5, inode 42 gives "file 5:42".
std::string RunFiles::key(const Identity& id) {
    if (!id.exists) return "path " + id.resolved;
    return "file " + std::to_string(id.dev) + ":" + std::to_string(id.ino);
}

bool RunFiles::same(const Entry& a, const Entry& b) {
    // An entry without identity equals nothing, not even another such entry.
    if (!a.id || !b.id || a.id->exists != b.id->exists) return false;
    if (a.id->exists) return a.id->dev == b.id->dev && a.id->ino == b.id->ino;
    return a.id->resolved == b.id->resolved;
}

void RunFiles::requireWritable(const std::string& option, const std::string& path) {
    namespace fs = std::filesystem;
    const std::string what = option + " '" + path + "'";
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw Exception(what + " is a directory, expected a file name");
        if (access(path.c_str(), W_OK) != 0)
            throw Exception("cannot write " + what + ": " + std::strerror(errno));
        // An existing file needs only its own write permission; the folder matters only when a
        // file has to be made.
        return;
    }
    std::string folder = fs::path(path).parent_path().string();
    // A bare name such as "out.csv" has no parent part and lands in the working directory.
    if (folder.empty()) folder = ".";
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Exception("cannot write " + what + ": its folder '" + folder + "' does not exist");
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        throw Exception("cannot write " + what + " in the folder '" + folder + "': " + std::strerror(errno));
}
