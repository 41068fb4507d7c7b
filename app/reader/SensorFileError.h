#pragma once

// The one error type of the recording readers and payload parsers. Recordings
// come from phones and other tools, so malformed input is expected; every
// such error names the file, the line, the violated condition and the text
// found there, and ends the run. No partial record is ever handed on.

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

class SensorFileError : public std::runtime_error {
public:
    explicit SensorFileError(const std::string& msg) : std::runtime_error(msg) {}

    // A file that cannot be opened for reading; called while errno tells why.
    static SensorFileError cannotOpen(const std::string& file) {
        return SensorFileError(file + ": cannot open for reading: " + std::strerror(errno) +
                               "; expected a readable file");
    }

    // "file:line: context: condition, found "text"", where `found` is the text
    // at which the condition failed; an empty `found` means the input ended.
    static SensorFileError at(const std::string& file, const uint64_t line, const std::string& context,
                              const std::string& condition, const std::string_view found) {
        std::string msg = file + ":" + std::to_string(line) + ": " + context + ": " + condition;
        msg +=
            found.empty() ? std::string(", found the end of the input") : ", found \"" + quote(found) + "\"";
        return SensorFileError(msg);
    }

    // A record that the end of the file interrupts before `field`; `soFar` is
    // the part of the record that was read.
    static SensorFileError cutOff(const std::string& file, const uint64_t line, const std::string& context,
                                  const std::string& field, const std::string_view soFar) {
        return SensorFileError(file + ":" + std::to_string(line) + ": " + context +
                               ": the file ends before the record's " + field + " (record cut off after \"" +
                               quote(soFar) + "\")");
    }

    // A path that names a directory where a recording file is expected.
    static SensorFileError isDirectory(const std::string& file, const std::string& expected) {
        return SensorFileError(file + ": is a directory; expected " + expected);
    }

    // A record whose line ends before `field`; `soFar` is the part of the
    // record that was read.
    static SensorFileError lineEnds(const std::string& file, const uint64_t line, const std::string& context,
                                    const std::string& field, const std::string_view soFar) {
        return SensorFileError(file + ":" + std::to_string(line) + ": " + context +
                               ": the line ends before the record's " + field + " (record \"" + quote(soFar) +
                               "\"); expected the " + field + " on the record's own line");
    }

    // The offending text shown in a message: at most 48 characters, control
    // and non-ASCII bytes written as \xNN so that the message stays readable.
    static std::string quote(const std::string_view text) {
        static constexpr size_t MAX_SHOWN = 48;
        static constexpr char HEX[] = "0123456789ABCDEF";
        std::string res;
        for (size_t i = 0; i < text.size() && i < MAX_SHOWN; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
                res += static_cast<char>(c);
            } else {
                res += "\\x";
                res += HEX[c >> 4];
                res += HEX[c & 0x0F];
            }
        }
        if (text.size() > MAX_SHOWN) res += "...";
        return res;
    }
};
