#pragma once

// Reading of input files within bounds, for every reader of the programs. A
// file is read through a BoundedInput, a stream buffer over its descriptor
// that refuses more than a number of bytes in all and, for files made of
// lines, a line longer than a number of bytes. A device such as /dev/zero,
// a runaway writer or lines run together thus end the reading with the
// file, the place and the bound instead of filling the memory. Pipes and
// FIFOs are read like files, as far as the bound.
//
// The bounds are far above every real input: the largest recording of the
// bundled and shared walks is a 4.1 MB sensor log, its longest line 1008
// bytes, and a WiFi scan of 1000 access points takes about 28 000 bytes.

#include "Orvel/Exception.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>

#include <sys/stat.h>

namespace Orvel {

struct ReadBounds {
    // Of every input file.
    static constexpr size_t MAX_FILE_BYTES = size_t{256} << 20;
    // Of one line of a file made of lines: recordings, CSV, TOML and JSON
    // files. Twice the 1 MiB a sensor log's payload may hold, so that a log
    // meets the payload's own bound, which names the record, first.
    static constexpr size_t MAX_LINE_BYTES = size_t{2} << 20;
    // Of one line of a drawing: SVG may hold a whole outline in one attribute.
    static constexpr size_t MAX_DRAWING_LINE_BYTES = size_t{16} << 20;
    static constexpr size_t NO_LINE_BOUND = SIZE_MAX;

    // "268435456 bytes (256 MiB)".
    static std::string describe(size_t bytes);
};

// An input that breaks a bound or cannot be read; the message names the file and the place.
class ReadError : public Exception {
public:
    explicit ReadError(const std::string& msg) : Exception(msg) {}
};

// The UTF-8 byte order mark some editors put before the first line of a text file.
inline constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// Removes a leading byte order mark from `text`; the readers of CSV files
// take the first line without it.
void skipUtf8Bom(std::string& text);

class BoundedInput : public std::streambuf {
public:
    // `name` is the file as messages show it, `what` its part ("sensor log").
    BoundedInput(std::string name, std::string what, const size_t maxBytes = ReadBounds::MAX_FILE_BYTES,
                 const size_t maxLineBytes = ReadBounds::MAX_LINE_BYTES)
        : name(std::move(name)), what(std::move(what)), maxBytes(maxBytes), maxLineBytes(maxLineBytes) {}

    BoundedInput(const BoundedInput&) = delete;
    BoundedInput& operator=(const BoundedInput&) = delete;
    ~BoundedInput() override;

    // Opens `path` for reading from its start; false with errno set when it
    // cannot be opened. A regular file larger than the bound is refused here,
    // before any of it is read.
    bool open(const std::string& path);

    bool isOpen() const { return fd >= 0; }

    void close();

    // The bytes handed to the reader so far.
    uint64_t offset() const { return consumed - static_cast<uint64_t>(egptr() - gptr()); }

    // The rest of the file.
    std::string readAll();

    // The next line without its '\n' (a '\r' before it is removed as well),
    // the first line without a byte order mark; false at the end of the file.
    bool getLine(std::string& text);

protected:
    int_type underflow() override;

private:
    std::string name;
    std::string what;
    size_t maxBytes;
    size_t maxLineBytes;
    int fd = -1;
    char buffer[1 << 16];
    // Read from the file into the buffer, of which the reader may not have taken all.
    uint64_t consumed = 0;
    // The line at the end of the buffer and its bytes so far.
    uint64_t line = 1;
    size_t lineBytes = 0;
    // The refusal due once the reader has taken what comes before it.
    std::string pending;

    // How many of the `n` new bytes lie within the line bound; at the first
    // byte past it the refusal is made pending.
    size_t checkLines(size_t n);

    ReadError tooLarge(size_t bound) const;
};

// The whole of the file `path` within `maxLineBytes` per line and the file
// bound. A directory, or a file that cannot be opened, is an `Error` in the
// form the readers always gave: "the WHAT 'PATH' is a directory, expected
// EXPECTED" and "cannot open the WHAT 'PATH' for reading: REASON".
template <typename Error>
std::string readWholeFile(const std::string& path, const std::string& what, const std::string& expected,
                          const size_t maxLineBytes = ReadBounds::MAX_LINE_BYTES) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw Error("the " + what + " '" + path + "' is a directory, expected " + expected);
    BoundedInput in(path, what, ReadBounds::MAX_FILE_BYTES, maxLineBytes);
    if (!in.open(path))
        throw Error("cannot open the " + what + " '" + path + "' for reading: " + std::strerror(errno));
    return in.readAll();
}

} // namespace Orvel
