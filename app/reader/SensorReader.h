#pragma once

// Reader of the sensor log: one record per line as
// "ts<sep>idx<sep>payload", ts an unsigned and idx a signed decimal integer,
// <sep> any single character (its value is ignored), the payload everything up
// to the next white space. The log is read twice per run: once for the
// ground-truth timing, then rewound for the replay.

#include "app/reader/RecordScanner.h"
#include "app/reader/SensorEntry.h"
#include "app/reader/SensorFileError.h"

#include <fstream>
#include <string>

class SensorReader {
public:
    std::string file;
    std::ifstream fp;

    explicit SensorReader(const std::string& path) : file(path), scanner(path, fp.rdbuf()) { rewind(); }

    // Reopens the log at its first record; a file that cannot be opened is fatal.
    void rewind() {
        if (fp.is_open()) fp.close();
        fp.clear();
        fp.open(file);
        if (!fp.is_open()) throw SensorFileError::cannotOpen(file);
        scanner = RecordScanner(file, fp.rdbuf());
    }

    // True while another record follows; trailing white space is not a record.
    bool hasNext() { return scanner.hasMore(); }

    // The next record. Throws SensorFileError for a malformed field or for a
    // record that the end of the file cuts off; no partial record is returned.
    SensorEntry getNext() {
        scanner.beginRecord("sensor log record");
        SensorEntry se;
        se.file = file;
        se.line = scanner.getRecordLine();
        se.ts = scanner.readUnsigned("timestamp");
        scanner.readSeparator("separator after the timestamp");
        se.idx = scanner.readSigned("sensor type");
        scanner.readSeparator("separator after the sensor type");
        se.data = scanner.readWord("payload");
        return se;
    }

private:
    RecordScanner scanner;
};
