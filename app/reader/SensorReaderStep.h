#pragma once

// Reader of the step file: one decimal number per detected step, its time in
// milliseconds from the first record of the sensor log. Records are returned
// in file order; nothing is sorted.

#include "app/reader/RecordScanner.h"
#include "app/reader/SensorEntryStep.h"
#include "app/reader/SensorFileError.h"

#include <fstream>
#include <string>

class SensorReaderStep {
public:
    std::ifstream fp;

    // A file that cannot be opened is fatal.
    explicit SensorReaderStep(const std::string& path) : fp(path), scanner(path, fp.rdbuf()) {
        if (!fp.is_open()) throw SensorFileError::cannotOpen(path);
    }

    bool hasNext() { return scanner.hasMore(); }

    // The time of the next step; a malformed number throws SensorFileError.
    float getNext() {
        scanner.beginRecord("step record");
        SensorEntryStep entry;
        entry.ts = scanner.readFloat("time", true);
        return entry.ts;
    }

private:
    RecordScanner scanner;
};
