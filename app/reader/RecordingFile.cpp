/*
 * Opens a recording's files with errors that name the path, and tells which inputs cannot be read
 * twice.
 */
#include "app/reader/RecordingFile.h"

#include <filesystem>
#include <system_error>

namespace RecordingFile {

void open(Orvel::BoundedInput& fp, const std::string& path, const std::string& expected) {
    std::error_code ec;
    // If the status query fails, this is false and the open below decides.
    if (std::filesystem::is_directory(path, ec)) throw SensorFileError::isDirectory(path, expected);
    if (!fp.open(path)) throw SensorFileError::cannotOpen(path);
}

bool isReadOnce(const std::string& path) {
    std::error_code ec;
    // Follows symbolic links, so a link counts as its target.
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (ec) return false;
    return std::filesystem::exists(st) && !std::filesystem::is_regular_file(st) &&
           !std::filesystem::is_directory(st);
}

} // namespace RecordingFile
