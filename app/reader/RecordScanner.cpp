/*
 * Cuts the fields of a record out of a stream buffer by looking one character ahead. A number is
 * first collected as text by takeNumberText and then converted by NumberText, so a refused field
 * can still be quoted in the message. What the readers consume is appended to `record`, which the
 * cut-off and line-end errors show, so beginRecord has to come before a record's first field.
 */
#include "app/reader/RecordScanner.h"

#include "app/reader/NumberText.h"
#include "app/reader/SensorFileError.h"

#include <string_view>

namespace {

bool mayContinueNumber(const char c) {
    return NumberText::isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
           c == '+' || c == '-';
}

} // namespace

uint64_t RecordScanner::readUnsigned(const char* field) {
    const std::string text = takeNumberText(field, false);
    // toUInt64 takes digits only, so the '+' is dropped here, while a '-' stays in and makes the
    // conversion fail.
    const std::string_view digits =
        (!text.empty() && text[0] == '+') ? std::string_view(text).substr(1) : text;
    uint64_t v = 0;
    if (!NumberText::toUInt64(digits, v)) failField(field, "an unsigned decimal integer", text);
    return v;
}

int RecordScanner::readSigned(const char* field) {
    const std::string text = takeNumberText(field, false);
    int v = 0;
    if (!NumberText::toInt(text, v)) failField(field, "a decimal integer", text);
    return v;
}

float RecordScanner::readFloat(const char* field, const bool lastOfRecord) {
    const std::string text = takeNumberText(field, true);
    float v = 0;
    // For a last field "1.5;" the text 1.5 converts, but the ';' behind it still gets the field
    // refused.
    const bool ended = atEnd() || isSpace(buf->sgetc());
    if (!NumberText::toFloat(text, v) || (lastOfRecord && !ended)) failField(field, "a decimal number", text);
    return v;
}

char RecordScanner::readSeparator(const char* field) {
    skipWhitespace();
    if (atEnd()) failCutOff(field);
    const char c = static_cast<char>(buf->sbumpc());
    record += c;
    if (mayContinueNumber(c)) {
        std::string found(1, c);
        // Takes the rest of the run for the message only, at most 64 characters.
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

std::string RecordScanner::readWord(const char* field) {
    while (!atEnd() && isSpace(buf->sgetc()) && buf->sgetc() != '\n') buf->sbumpc();
    if (atEnd()) failCutOff(field);
    // The line break is left unread, so `line` still names the line where the word is missing.
    if (buf->sgetc() == '\n') throw SensorFileError::lineEnds(file, line, kind, field, record);
    std::string word;
    while (!atEnd() && !isSpace(buf->sgetc())) {
        // Tested before appending, so a word of exactly MAX_WORD_CHARS passes.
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

void RecordScanner::failCutOff(const char* field) const {
    // Skipping white space may have moved `line` past the record, hence the line of its start.
    throw SensorFileError::cutOff(file, recordLine, kind, field, record);
}

void RecordScanner::failRecord(const std::string& condition, const std::string& found) const {
    throw SensorFileError::at(file, recordLine, kind, condition, found);
}

std::string RecordScanner::takeNumberText(const char* field, const bool floating) {
    skipWhitespace();
    if (atEnd()) failCutOff(field);
    std::string text;
    auto take = [&] { text += static_cast<char>(buf->sbumpc()); };
    // The -1 at the end equals no sign, digit, dot or exponent letter, so the loops stop there.
    auto next = [&] { return atEnd() ? -1 : buf->sgetc(); };
    if (next() == '+' || next() == '-') take();
    bool dot = false;
    while (NumberText::isDigit(static_cast<char>(next())) || (floating && !dot && next() == '.')) {
        if (next() == '.') dot = true;
        take();
    }
    // The 'e' is taken before knowing whether digits follow: "1e;" yields the text "1e", which
    // toFloat refuses as an incomplete exponent.
    if (floating && !text.empty() && (next() == 'e' || next() == 'E')) {
        take();
        if (next() == '+' || next() == '-') take();
        while (NumberText::isDigit(static_cast<char>(next()))) take();
    }
    record += text;
    return text;
}

void RecordScanner::failField(const char* field, const char* expected, const std::string& text) {
    // Extends the text to the next white space, so that a last field "1.2.3", collected only as
    // "1.2", is quoted whole.
    std::string found = text;
    while (!atEnd() && !isSpace(buf->sgetc()) && found.size() < 64) found += static_cast<char>(buf->sbumpc());
    // Numbers hold no line breaks: `line` is still the line of this field.
    throw SensorFileError::at(file, line, kind, std::string(field) + " must be " + expected, found);
}
