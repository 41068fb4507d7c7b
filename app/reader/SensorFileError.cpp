/*
 * Composes the messages of the recording readers' errors and returns them as exception objects,
 * which the caller has to throw. Each message starts with the file, followed by the line where a
 * record is concerned, and the record text in it goes through quote().
 */
#include "app/reader/SensorFileError.h"

#include <cerrno>
#include <cstring>

SensorFileError SensorFileError::cannotOpen(const std::string& file) {
    // Reads errno now, so the caller must make no other library call after the failed open, as
    // that could overwrite the reason.
    return SensorFileError(file + ": cannot open for reading: " + std::strerror(errno) +
                           "; expected a readable file");
}

SensorFileError SensorFileError::at(const std::string& file, const uint64_t line, const std::string& context,
                                    const std::string& condition, const std::string_view found) {
    std::string msg = file + ":" + std::to_string(line) + ": " + context + ": " + condition;
    msg += found.empty() ? std::string(", found the end of the input") : ", found \"" + quote(found) + "\"";
    return SensorFileError(msg);
}

SensorFileError SensorFileError::cutOff(const std::string& file, const uint64_t line,
                                        const std::string& context, const std::string& field,
                                        const std::string_view soFar) {
    return SensorFileError(file + ":" + std::to_string(line) + ": " + context +
                           ": the file ends before the record's " + field + " (record cut off after \"" +
                           quote(soFar) + "\")");
}

SensorFileError SensorFileError::isDirectory(const std::string& file, const std::string& expected) {
    return SensorFileError(file + ": is a directory; expected " + expected);
}

SensorFileError SensorFileError::lineEnds(const std::string& file, const uint64_t line,
                                          const std::string& context, const std::string& field,
                                          const std::string_view soFar) {
    return SensorFileError(file + ":" + std::to_string(line) + ": " + context +
                           ": the line ends before the record's " + field + " (record \"" + quote(soFar) +
                           "\"); expected the " + field + " on the record's own line");
}

std::string SensorFileError::quote(const std::string_view text) {
    static constexpr size_t MAX_SHOWN = 48;
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string res;
    // The limit counts input bytes, not output characters: 48 control bytes grow to 192
    // characters.
    for (size_t i = 0; i < text.size() && i < MAX_SHOWN; ++i) {
        // Plain char may be signed; without the cast a byte such as 0xE9 could turn negative and
        // index outside HEX.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The quote mark and the backslash are escaped too, so that neither can pass for the end
        // of the quoted text or the start of an escape.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            res += static_cast<char>(c);
        } else {
            res += "\\x";
            // The high half comes first: 0xE9 gives E, then 9.
            res += HEX[c >> 4];
            res += HEX[c & 0x0F];
        }
    }
    // Exactly 48 bytes are shown whole, without dots.
    if (text.size() > MAX_SHOWN) res += "...";
    return res;
}
