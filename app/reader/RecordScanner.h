#pragma once

// Field-by-field reading of the recording's text files with the rules of
// formatted stream extraction: white space (blanks, tabs, line breaks) before
// every number and separator is skipped, so records are conventionally one
// per line but any white space separates them. A word (the payload of a
// sensor-log record) is the exception: it must start on the line where the
// field before it ended, so that an empty payload never takes the next line
// as its own. On top of that the scanner counts lines, so that every
// malformed field can be reported with its place, and it is strict: a number
// that is malformed or out of range, a separator that could be read as part
// of a number, or a record that the end of the file cuts off, fails with a
// SensorFileError instead of leaving the stream in an error state.

#include <cstdint>
#include <streambuf>
#include <string>

class RecordScanner {
public:
    // `file` names the input in messages; `buf` must outlive the scanner.
    RecordScanner(const std::string& file, std::streambuf* buf) : file(file), buf(buf) {}

    // Skips white space; true when another field follows.
    bool hasMore() {
        skipWhitespace();
        return !atEnd();
    }

    // Marks the start of a record: `recordLine` is the line reported for the
    // record's errors, `record` collects its text for the messages.
    // `recordKind` names the record in messages and must outlive the scanner.
    void beginRecord(const char* recordKind) {
        skipWhitespace();
        kind = recordKind;
        recordLine = line;
        record.clear();
    }

    uint64_t getRecordLine() const { return recordLine; }

    // An unsigned decimal integer: digits with an optional '+'. A '-' is
    // rejected, where a stream would wrap the value around.
    uint64_t readUnsigned(const char* field);

    // A signed decimal integer in the range of int.
    int readSigned(const char* field);

    // A decimal floating-point number in the range of float. The last field of
    // a record must be followed by white space or the end of the file.
    float readFloat(const char* field, const bool lastOfRecord = false);

    // The longest word readWord accepts. The longest WiFi scan line of the
    // bundled walks has 259 characters and a scan of 1000 access points takes
    // about 28 000; a longer payload is a broken record (lines run together,
    // a runaway writer), refused before it costs memory and, for a scan, time
    // in every update it is scored in.
    static constexpr size_t MAX_WORD_CHARS = size_t{1} << 20;

    // One character that cannot be taken for part of a number: a digit, a
    // letter, '.', '+' or '-' is refused, because "1.5e12;6;..." would
    // otherwise be read as the timestamp 1 and the separator '.'. Any other
    // character is accepted; its value is ignored by the formats.
    char readSeparator(const char* field);

    // Everything up to the next white space, starting on the current line:
    // blanks before it are skipped, a line break is not. At most
    // MAX_WORD_CHARS characters.
    std::string readWord(const char* field);

    [[noreturn]] void failCutOff(const char* field) const;

    // A record that breaks `condition` as a whole, reported at its first
    // line; `found` is the offending text.
    [[noreturn]] void failRecord(const std::string& condition, const std::string& found) const;

private:
    std::string file;
    std::streambuf* buf;
    uint64_t line = 1;
    const char* kind = "record";
    uint64_t recordLine = 1;
    std::string record;

    static bool isSpace(const int c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    bool atEnd() const { return buf->sgetc() == std::streambuf::traits_type::eof(); }

    void skipWhitespace() {
        while (!atEnd() && isSpace(buf->sgetc())) {
            if (buf->sbumpc() == '\n') ++line;
        }
    }

    // Collects the characters a formatted extraction would take for a number:
    // a sign, then digits (and for floats one '.' and an exponent).
    std::string takeNumberText(const char* field, const bool floating);

    [[noreturn]] void failField(const char* field, const char* expected, const std::string& text);
};
