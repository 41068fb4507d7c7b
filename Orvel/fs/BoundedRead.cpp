/*
 * All reading goes through underflow(), which refills the fixed buffer from the descriptor and
 * cuts the new bytes at the bound they reach first. readAll() and getLine() empty that buffer
 * directly through the stream pointers, so they share its counting with ordinary stream reads. A
 * refusal waits in pending until the bytes before it are taken, so a reader gets everything within
 * the bound before the ReadError. Without a successful open() the input reads as empty.
 */
#include "Orvel/fs/BoundedRead.h"

#include <fcntl.h>
#include <unistd.h>

namespace Orvel {

std::string ReadBounds::describe(const size_t bytes) {
    std::string text = std::to_string(bytes) + " bytes";
    if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0)
        text += " (" + std::to_string(bytes >> 20) + " MiB)";
    return text;
}

void skipUtf8Bom(std::string& text) {
    if (text.compare(0, UTF8_BOM.size(), UTF8_BOM) == 0) text.erase(0, UTF8_BOM.size());
}

BoundedInput::~BoundedInput() {
    close();
}

bool BoundedInput::open(const std::string& path) {
    close();
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // This spares reading a file already too large; a pipe shows no size here and a file may still
    // grow, so underflow() counts as well.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > maxBytes)
        throw tooLarge(maxBytes);
    return true;
}

void BoundedInput::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    setg(buffer, buffer, buffer);
    consumed = 0;
    line = 1;
    lineBytes = 0;
    pending.clear();
}

std::string BoundedInput::readAll() {
    std::string text;
    while (underflow() != traits_type::eof()) {
        text.append(gptr(), egptr());
        setg(eback(), egptr(), egptr());
    }
    return text;
}

bool BoundedInput::getLine(std::string& text) {
    text.clear();
    // Taken before the first refill, since only the line at byte 0 can carry the mark.
    const bool first = offset() == 0;
    bool any = false;
    while (underflow() != traits_type::eof()) {
        any = true;
        char* end = static_cast<char*>(std::memchr(gptr(), '\n', static_cast<size_t>(egptr() - gptr())));
        if (end == nullptr) {
            text.append(gptr(), egptr());
            setg(eback(), egptr(), egptr());
            continue;
        }
        text.append(gptr(), end);
        setg(eback(), end + 1, egptr());
        break;
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (first) skipUtf8Bom(text);
    return any;
}

BoundedInput::int_type BoundedInput::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!pending.empty()) throw ReadError(pending);
    if (fd < 0) return traits_type::eof();
    ssize_t n = 0;
    do {
        n = ::read(fd, buffer, sizeof(buffer));
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        throw ReadError("cannot read the " + what + " '" + name + "' at byte " + std::to_string(consumed) +
                        ": " + std::strerror(errno));
    if (n == 0) return traits_type::eof();
    size_t taken = static_cast<size_t>(n);
    if (consumed + taken > maxBytes) {
        // With maxBytes 10, consumed 8 and 5 bytes read, 2 are handed out and the refusal waits
        // for the next call.
        taken = static_cast<size_t>(maxBytes - consumed);
        pending = tooLarge(maxBytes).what();
    }
    // Only bytes within the file bound are checked, so a line refusal found here lies earlier and
    // replaces the one for the file.
    taken = checkLines(taken);
    consumed += taken;
    setg(buffer, buffer, buffer + taken);
    // The very first new byte is past a bound, so nothing is left to hand out before the refusal.
    if (taken == 0) throw ReadError(pending);
    return traits_type::to_int_type(*gptr());
}

size_t BoundedInput::checkLines(const size_t n) {
    if (maxLineBytes == ReadBounds::NO_LINE_BOUND) return n;
    size_t pos = 0;
    while (pos < n) {
        const char* nl = static_cast<const char*>(std::memchr(buffer + pos, '\n', n - pos));
        const size_t end = nl == nullptr ? n : static_cast<size_t>(nl - buffer);
        if (lineBytes + (end - pos) > maxLineBytes) {
            pending = name + ":" + std::to_string(line) + ": the line is longer than " +
                      ReadBounds::describe(maxLineBytes) + "; expected a " + what +
                      " of lines of at most that length";
            // With a bound of 4 and 3 bytes carried over from the last buffer, "abc" yields 1: the
            // fourth byte of the line is still handed out.
            return pos + (maxLineBytes - lineBytes);
        }
        if (nl == nullptr) {
            lineBytes += end - pos;
            return n;
        }
        ++line;
        lineBytes = 0;
        pos = end + 1;
    }
    return n;
}

ReadError BoundedInput::tooLarge(const size_t bound) const {
    return ReadError(name + ": byte " + std::to_string(bound + 1) + ": the file is larger than " +
                     ReadBounds::describe(bound) + "; expected a " + what + " of at most that size");
}

} // namespace Orvel
