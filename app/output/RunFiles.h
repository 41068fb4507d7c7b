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

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

class RunFiles {
public:
    // `what`: the file's part in the run ("step file"); `origin`: where its
    // name came from ("given with --steps").
    void addInput(const std::string& what, const std::string& path, const std::string& origin);

    // A file that the run writes, named by `option` ("--csv").
    void addOutput(const std::string& option, const std::string& path);

    // A file that a program makes in a folder of its own (which may not exist
    // yet), as `label` says ("the report 'out/report.md'"); `remedy` says
    // what the user can do about a collision.
    void addMadeOutput(const std::string& label, const std::string& path, const std::string& remedy);

    // A stream the run writes to that was opened before it started, e.g.
    // "standard output" on descriptor 1, when it is a regular file.
    void addStream(const std::string& name, int fd);

    // Throws on the first output that is an input, then on the first file
    // written twice, then on an output that cannot be made: all before
    // anything has been written.
    void check() const;

    // The absolute form of `path` as the system resolves it when the file is
    // made: symbolic links followed, including one that points to a file yet
    // to be made, "." and ".." removed.
    static std::string resolvedPath(const std::string& path);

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

    static std::optional<Identity> identityOf(const std::string& path);
    static std::string key(const Identity& id);
    static bool same(const Entry& a, const Entry& b);

    // The picture is written only after the replay: a name that cannot be
    // written is told before the replay rather than after it.
    static void requireWritable(const std::string& option, const std::string& path);
};
