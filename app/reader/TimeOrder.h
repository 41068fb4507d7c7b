#pragma once

// The time order of the records of one recording file: every record's time
// must be at least the one of the record before it. Equal times are fine
// (several sensors in the same millisecond, a step detected twice); an
// earlier one is refused with both times and both lines, since the replay
// measures time as differences, which a step back turns into nonsense.

#include "app/reader/NumberText.h"
#include "app/reader/RecordScanner.h"

#include <cstdint>
#include <string>

template <typename Time>
class TimeOrder {
public:
    // `field` names the time in messages ("timestamp"), `record` one record
    // ("record"), `records` all of them ("records").
    TimeOrder(const char* field, const char* record, const char* records)
        : field(field), record(record), records(records) {}

    // Takes the time of the record `scanner` has just read; throws its
    // SensorFileError when the time is earlier than the one before.
    void accept(const RecordScanner& scanner, const Time t) {
        if (any && t < last) {
            scanner.failRecord(std::string("the ") + field + " must not be earlier than " + text(last) +
                                   " ms, the " + field + " of the " + record + " before it (line " +
                                   std::to_string(lastLine) + "): " + records +
                                   " must be in time order (equal " + field + "s are fine)",
                               text(t));
        }
        any = true;
        last = t;
        lastLine = scanner.getRecordLine();
    }

    // Forgets the times seen, for a file read again from its start.
    void restart() { any = false; }

private:
    const char* field;
    const char* record;
    const char* records;
    bool any = false;
    Time last{};
    uint64_t lastLine = 0;

    static std::string text(const uint64_t t) { return std::to_string(t); }
    static std::string text(const float t) { return NumberText::toText(t); }
};
