#pragma once

// The one error type of the recording readers and payload parsers. Recordings
// come from phones and other tools, so malformed input is expected; every
// such error names the file, the line, the violated condition and the text
// found there, and ends the run. No partial record is ever handed on.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

class SensorFileError : public std::runtime_error {
public:
    explicit SensorFileError(const std::string& msg) : std::runtime_error(msg) {}

    // A file that cannot be opened for reading; called while errno tells why.
    static SensorFileError cannotOpen(const std::string& file);

    // "file:line: context: condition, found "text"", where `found` is the text
    // at which the condition failed; an empty `found` means the input ended.
    static SensorFileError at(const std::string& file, const uint64_t line, const std::string& context,
                              const std::string& condition, const std::string_view found);

    // A record that the end of the file interrupts before `field`; `soFar` is
    // the part of the record that was read.
    static SensorFileError cutOff(const std::string& file, const uint64_t line, const std::string& context,
                                  const std::string& field, const std::string_view soFar);

    // A path that names a directory where a recording file is expected.
    static SensorFileError isDirectory(const std::string& file, const std::string& expected);

    // A record whose line ends before `field`; `soFar` is the part of the
    // record that was read.
    static SensorFileError lineEnds(const std::string& file, const uint64_t line, const std::string& context,
                                    const std::string& field, const std::string_view soFar);

    // The offending text shown in a message: at most 48 characters, control
    // and non-ASCII bytes written as \xNN so that the message stays readable.
    static std::string quote(const std::string_view text);
};
