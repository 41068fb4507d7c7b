#pragma once

// Writing a whole file so that it is there complete or not at all: the text
// goes to a temporary file made new beside it (created exclusively, under a
// name no file has, so that nothing found under a temporary name, a symbolic
// link least of all, is ever written through), every write and the close are
// checked, and only then does the file take its name. On any failure the
// temporary file is removed and the file keeps what it held. A device or a
// pipe (/dev/stdout, /dev/full) cannot be renamed onto: it is written
// directly, with the same checks.

#include <string>
#include <string_view>

namespace Orvel {

namespace ReplacingWrite {

// Writes all of `text` to `fd`; false with errno set when a write fails.
bool writeAll(int fd, std::string_view text);

// A new file `base` + ".tmp." + six random characters, opened for writing;
// -1 with errno set when none can be made.
int createTemporary(const std::string& base, std::string& name);

// writeFileReplacing without its error type: the message of the failure, or
// empty once the file holds `text`.
std::string replaceFile(const std::string& path, std::string_view text, const std::string& what);

} // namespace ReplacingWrite

// Writes `text` as the whole of the file `path`, which must name the file
// itself (a symbolic link resolved by the caller, so that the link stays).
// `what` names it in messages, e.g. "the survey file 'x.csv'". Throws
// `Error` naming the file and the reason.
template <typename Error>
void writeFileReplacing(const std::string& path, const std::string_view text, const std::string& what) {
    const std::string failure = ReplacingWrite::replaceFile(path, text, what);
    if (!failure.empty()) throw Error(failure);
}

} // namespace Orvel
