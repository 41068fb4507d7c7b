#pragma once

// Opening the files of a recording for reading. A stream opens a directory
// without complaint and fails only on the first read, with a message that
// names no file; a directory is therefore refused here, by name. Pipes and
// other files that are not regular can be read only once, which matters to
// the sensor log, the one file that is read twice. Every file is read
// within the bounds of Orvel::BoundedInput.

#include "Orvel/fs/BoundedRead.h"
#include "app/reader/SensorFileError.h"

#include <string>

namespace RecordingFile {

// Opens `path` into `fp`; `expected` names the file in the message for a
// directory, e.g. "a step file". Throws SensorFileError.
void open(Orvel::BoundedInput& fp, const std::string& path, const std::string& expected);

// True when `path` exists and is neither a regular file nor a directory: a
// pipe, a FIFO, a terminal or a socket, whose content is gone once read.
bool isReadOnce(const std::string& path);

} // namespace RecordingFile
