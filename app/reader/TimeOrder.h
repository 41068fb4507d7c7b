#pragma once

// The time order of the records of one recording file: every record's time
// must be at least the one of the record before it. Equal times are fine
// (several sensors in the same millisecond, a step detected twice); an
// earlier one is refused with both times and both lines, since the replay
// measures time as differences, which a step back turns into nonsense.
//
// With a largest gap, a record that follows the one before it by more than
// that is refused too: a walk's records follow each other within moments, so
// one of the two lies far outside the recording's time (a clock not yet set,
// a record of another day). Such a record would otherwise stretch the
// recording's span, against which the step and turn times are counted.

#include "app/reader/NumberText.h"
#include "app/reader/RecordScanner.h"

#include <cstdint>
#include <optional>
#include <string>

template <typename Time>
class TimeOrder {
public:
    // `field` names the time in messages ("timestamp"), `record` one record
    // ("record"), `records` all of them ("records"); `maxGap` is the largest
    // gap between two records, none without it.
    TimeOrder(const char* field, const char* record, const char* records,
              const std::optional<Time> maxGap = std::nullopt)
        : field(field), record(record), records(records), maxGap(maxGap) {}

    // Takes the time of the record `scanner` has just read; throws its
    // SensorFileError when the time breaks the order or the gap.
    void accept(const RecordScanner& scanner, const Time t) {
        const std::string condition = fault(t);
        if (!condition.empty()) scanner.failRecord(condition, text(t));
        note(t, scanner.getRecordLine());
    }

    // The condition that `t`, the time of the next record, breaks; empty
    // when it breaks none. For readers that report a place of their own.
    std::string fault(const Time t) const {
        if (!any) return "";
        const std::string before = text(last) + " ms, the " + field + " of the " + record +
                                   " before it (line " + std::to_string(lastLine) + ")";
        if (t < last) {
            return std::string("the ") + field + " must not be earlier than " + before + ": " + records +
                   " must be in time order (equal " + field + "s are fine)";
        }
        if (maxGap && t - last > *maxGap) {
            return std::string("the ") + field + " must not lie more than " + text(*maxGap) + " ms after " +
                   before + ": the " + records +
                   " of a walk follow each other closely, so one of the two lies far outside the "
                   "recording's time (a clock not yet set, a record of another recording)";
        }
        return "";
    }

    // Takes `t`, read on line `line`, as the time of the last record.
    void note(const Time t, const uint64_t line) {
        any = true;
        last = t;
        lastLine = line;
    }

    // Forgets the times seen, for a file read again from its start.
    void restart() { any = false; }

private:
    const char* field;
    const char* record;
    const char* records;
    std::optional<Time> maxGap;
    bool any = false;
    Time last{};
    uint64_t lastLine = 0;

    static std::string text(const uint64_t t) { return std::to_string(t); }
    static std::string text(const float t) { return NumberText::toText(t); }
};
