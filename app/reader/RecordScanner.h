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

#include "app/reader/NumberText.h"
#include "app/reader/SensorFileError.h"

#include <cstdint>
#include <streambuf>
#include <string>
#include <string_view>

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
    uint64_t readUnsigned(const char* field) {
        const std::string text = takeNumberText(field, false);
        const std::string_view digits =
            (!text.empty() && text[0] == '+') ? std::string_view(text).substr(1) : text;
        uint64_t v = 0;
        if (!NumberText::toUInt64(digits, v)) failField(field, "an unsigned decimal integer", text);
        return v;
    }

    // A signed decimal integer in the range of int.
    int readSigned(const char* field) {
        const std::string text = takeNumberText(field, false);
        int v = 0;
        if (!NumberText::toInt(text, v)) failField(field, "a decimal integer", text);
        return v;
    }

    // A decimal floating-point number in the range of float. The last field of
    // a record must be followed by white space or the end of the file.
    float readFloat(const char* field, const bool lastOfRecord = false) {
        const std::string text = takeNumberText(field, true);
        float v = 0;
        const bool ended = atEnd() || isSpace(buf->sgetc());
        if (!NumberText::toFloat(text, v) || (lastOfRecord && !ended))
            failField(field, "a decimal number", text);
        return v;
    }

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
    char readSeparator(const char* field) {
        skipWhitespace();
        if (atEnd()) failCutOff(field);
        const char c = static_cast<char>(buf->sbumpc());
        record += c;
        if (mayContinueNumber(c)) {
            std::string found(1, c);
            while (!atEnd() && !isSpace(buf->sgetc()) && found.size() < 64)
                found += static_cast<char>(buf->sbumpc());
            throw SensorFileError::at(file, line, kind,
                                      std::string("the ") + field +
                                          " must be one character that cannot be part of a number "
                                          "(not a digit, letter, '.', '+' or '-'), e.g. ';'",
                                      found);
        }
        return c;
    }

    // Everything up to the next white space, starting on the current line:
    // blanks before it are skipped, a line break is not. At most
    // MAX_WORD_CHARS characters.
    std::string readWord(const char* field) {
        while (!atEnd() && isSpace(buf->sgetc()) && buf->sgetc() != '\n') buf->sbumpc();
        if (atEnd()) failCutOff(field);
        if (buf->sgetc() == '\n') throw SensorFileError::lineEnds(file, line, kind, field, record);
        std::string word;
        while (!atEnd() && !isSpace(buf->sgetc())) {
            if (word.size() == MAX_WORD_CHARS) {
                throw SensorFileError::at(file, line, kind,
                                          std::string("the ") + field + " must not be longer than " +
                                              std::to_string(MAX_WORD_CHARS) +
                                              " characters, the limit of one record",
                                          word);
            }
            word += static_cast<char>(buf->sbumpc());
        }
        record += word;
        return word;
    }

    [[noreturn]] void failCutOff(const char* field) const {
        throw SensorFileError::cutOff(file, recordLine, kind, field, record);
    }

    // A record that breaks `condition` as a whole, reported at its first
    // line; `found` is the offending text.
    [[noreturn]] void failRecord(const std::string& condition, const std::string& found) const {
        throw SensorFileError::at(file, recordLine, kind, condition, found);
    }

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

    static bool mayContinueNumber(const char c) {
        return NumberText::isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
               c == '+' || c == '-';
    }

    bool atEnd() const { return buf->sgetc() == std::streambuf::traits_type::eof(); }

    void skipWhitespace() {
        while (!atEnd() && isSpace(buf->sgetc())) {
            if (buf->sbumpc() == '\n') ++line;
        }
    }

    // Collects the characters a formatted extraction would take for a number:
    // a sign, then digits (and for floats one '.' and an exponent).
    std::string takeNumberText(const char* field, const bool floating) {
        skipWhitespace();
        if (atEnd()) failCutOff(field);
        std::string text;
        auto take = [&] { text += static_cast<char>(buf->sbumpc()); };
        auto next = [&] { return atEnd() ? -1 : buf->sgetc(); };
        if (next() == '+' || next() == '-') take();
        bool dot = false;
        while (NumberText::isDigit(static_cast<char>(next())) || (floating && !dot && next() == '.')) {
            if (next() == '.') dot = true;
            take();
        }
        if (floating && !text.empty() && (next() == 'e' || next() == 'E')) {
            take();
            if (next() == '+' || next() == '-') take();
            while (NumberText::isDigit(static_cast<char>(next()))) take();
        }
        record += text;
        return text;
    }

    [[noreturn]] void failField(const char* field, const char* expected, const std::string& text) {
        std::string found = text;
        while (!atEnd() && !isSpace(buf->sgetc()) && found.size() < 64)
            found += static_cast<char>(buf->sbumpc());
        // Numbers hold no line breaks: `line` is still the line of this field.
        throw SensorFileError::at(file, line, kind, std::string(field) + " must be " + expected, found);
    }
};
