/*
 * Turns a folder into the paths of a recording's three files. The step and turn names are fixed,
 * while the log's is the one given or, if that is empty, the result of scanning the folder, which
 * must yield exactly one candidate. Only that scan touches the disk.
 */
#include "app/reader/RecordingFiles.h"

#include "positioning/Exception.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

RecordingFiles RecordingFiles::inFolder(const std::string& folder, const std::string& logName) {
    RecordingFiles files;
    files.log = join(folder, logName.empty() ? findLog(folder) : logName);
    files.steps = join(folder, STEP_FILE);
    files.turns = join(folder, TURN_FILE);
    return files;
}

std::string RecordingFiles::findLog(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // With an error code the iterator does not throw, so an unreadable folder can be reported with
    // the folder's name and a hint.
    fs::directory_iterator it(folder, ec);
    if (ec) {
        throw Exception("cannot read the recording folder '" + folder + "': " + ec.message() +
                        " (give another folder with --data DIR)");
    }
    std::vector<std::string> logs;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path& p = it->path();
        // The extension must match in case: "a.CSV" is not a candidate.
        if (p.extension() == ".csv" && !isSideFile(p.filename().string()) && !it->is_directory(ec))
            logs.push_back(p.filename().string());
    }
    // Directory order is unspecified; sorting keeps the message below the same on each run.
    std::sort(logs.begin(), logs.end());
    if (logs.size() == 1) return logs.front();
    if (logs.empty()) {
        throw Exception("no sensor log in the recording folder '" + folder +
                        "': expected one file ending in .csv (or name the log with --log FILE)");
    }
    std::string names;
    for (const std::string& n : logs) names += (names.empty() ? "" : ", ") + n;
    throw Exception("several sensor logs in the recording folder '" + folder + "' (" + names +
                    "): name the one to replay with --log FILE");
}
