#pragma once

// Reader of the turn file: one record per line as "ts<sep>delta_heading<sep>
// delta_motion", three decimal numbers, <sep> any single character (its value
// is ignored). Records are returned in file order; nothing is sorted.

#include "app/reader/RecordScanner.h"
#include "app/reader/SensorEntryTurn.h"
#include "app/reader/SensorFileError.h"

#include <fstream>
#include <string>

class SensorReaderTurn {
public:
    std::ifstream fp;

    // A file that cannot be opened is fatal.
    explicit SensorReaderTurn(const std::string& path) : fp(path), scanner(path, fp.rdbuf()) {
        if (!fp.is_open()) throw SensorFileError::cannotOpen(path);
    }

    bool hasNext() { return scanner.hasMore(); }

    // The next turn sample; a malformed number or a record cut off by the end
    // of the file throws SensorFileError.
    SensorEntryTurn getNext() {
        scanner.beginRecord("turn record");
        SensorEntryTurn entry;
        entry.ts = scanner.readFloat("time");
        scanner.readSeparator("separator after the time");
        entry.delta_heading = scanner.readFloat("heading change");
        scanner.readSeparator("separator after the heading change");
        entry.delta_motion = scanner.readFloat("motion change", true);
        return entry;
    }

private:
    RecordScanner scanner;
};
