/*
 * Turns the value of --truth into a kind and, for a truth file, its path, which readFile() later
 * reads. Whether the file exists is checked here only for "recording"; another name is tried when
 * it is read.
 */
#include "app/truth/TruthChoice.h"

#include "app/reader/RecordingFiles.h"

#include <filesystem>
#include <system_error>

TruthChoice TruthChoice::from(const std::optional<std::string>& option, const std::string& log) {
    TruthChoice c;
    if (!option || *option == "defined") return c;
    if (*option == "route") {
        c.kind = Kind::Route;
        return c;
    }
    c.kind = Kind::File;
    if (*option != "recording") {
        c.file = *option;
        c.origin = "given with --truth";
        return c;
    }
    std::string folder = std::filesystem::path(log).parent_path().string();
    // A log named without a folder, such as walk.csv, has an empty parent path.
    if (folder.empty()) folder = ".";
    c.file = RecordingFiles::join(folder, TruthFile::FILE_NAME);
    c.origin = "in the folder of the sensor log, --truth recording";
    std::error_code ec;
    // With ec, a folder that cannot be examined counts as a missing file instead of raising a
    // filesystem error.
    if (!std::filesystem::exists(c.file, ec)) {
        throw Exception("no truth file in the recording folder '" + folder + "': expected '" + c.file +
                        "' (the walk simulator writes one beside every walk); give a truth file with "
                        "--truth FILE, or --truth route");
    }
    return c;
}

std::string TruthChoice::label() const {
    if (kind == Kind::Route) return "route";
    if (kind == Kind::File) return file;
    return "defined";
}

std::optional<TruthFile> TruthChoice::readFile() const {
    if (kind != Kind::File) return std::nullopt;
    return TruthFile::read(file);
}
