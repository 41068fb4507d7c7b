#pragma once

// Reader of the sensor log: one record per line as
// "ts<sep>idx<sep>payload", ts an unsigned and idx a signed decimal integer,
// <sep> any single character that cannot be part of a number (its value is
// ignored), the payload everything up to the next white space on the same
// line. The log is read twice per run: once for the ground-truth timing,
// then rewound for the replay.
//
// Records must be in time order: equal timestamps are common (several
// sensors in the same millisecond), but a timestamp earlier than the one
// before it is refused. The replay measures time as differences of unsigned
// timestamps, which a step back would wrap into huge ones; and a log out of
// order has been merged or damaged in a way no skip can repair, so the
// reader names the place instead of guessing.
//
// Consecutive records more than MAX_GAP_ms apart are refused as well
// (TimeOrder.h): the bundled and the real recordings have gaps of a tenth of
// a second at most, and a record far from the rest, such as a first record
// of time 0, would stretch the log's span that the step and turn times count
// in: every step would land in the first update.
//
// A log that is not a regular file (a pipe such as --log /dev/stdin, a FIFO)
// cannot be read a second time: it is read whole into memory when the reader
// is constructed, and both passes read that copy. Either way the log is read
// within the bounds of Orvel::BoundedInput: 256 MiB, lines of 1 MiB.

#include "Orvel/fs/BoundedRead.h"
#include "app/reader/LogSpan.h"
#include "app/reader/RecordScanner.h"
#include "app/reader/SensorEntry.h"
#include "app/reader/SensorFileError.h"
#include "app/reader/TimeOrder.h"

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

class SensorReader {
public:
    std::string file;

    // The open log; closed while the reader replays a copy in memory.
    Orvel::BoundedInput fp;

    explicit SensorReader(const std::string& path);

    // Starts again at the first record: reopens the log, or for a log held in
    // memory goes back to the start of the copy. A file that cannot be opened
    // is fatal.
    void rewind();

    // True while another record follows; trailing white space is not a record.
    bool hasNext() {
        if (scanner.hasMore()) return true;
        if (pass) completed = pass;
        return false;
    }

    // The largest gap between two consecutive records: one hour.
    static constexpr uint64_t MAX_GAP_ms = 60 * 60 * 1000;

    // The time order of a sensor log's records, for readers of other logs
    // that become one.
    static TimeOrder<uint64_t> timeOrder() { return {"timestamp", "record", "records", MAX_GAP_ms}; }

    // The span of the last pass that read the log to its end; none before
    // such a pass, or for a log without records.
    const std::optional<LogSpan>& span() const { return completed; }

    // The next record. Throws SensorFileError for a malformed field, for a
    // record that the end of the file cuts off and for a timestamp earlier
    // than the previous record's or more than MAX_GAP_ms after it; no
    // partial record is returned.
    SensorEntry getNext();

    // Whether the log holds a record of sensor type `type`: reads it from the
    // start and leaves the reader at the start again, also when a malformed
    // record ends the search with its SensorFileError.
    bool holds(int32_t type);

private:
    RecordScanner scanner;

    // The whole log, for a log that can be read only once.
    std::stringbuf memory;
    bool inMemory = false;

    TimeOrder<uint64_t> order = timeOrder();

    // The pass being read, and the last one read to its end.
    std::optional<LogSpan> pass;
    std::optional<LogSpan> completed;

    void readIntoMemory();
};
