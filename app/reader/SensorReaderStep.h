#pragma once

// Reader of the step file: one decimal number per detected step, its time in
// milliseconds from the first record of the sensor log. Records are returned
// in file order, which must be time order: a step earlier than the one
// before it is refused (equal times are fine), since the replay counts a
// step once the log has passed its time and would hold every later step
// back behind one that is out of order.

#include "app/reader/RecordScanner.h"
#include "app/reader/RecordingFile.h"
#include "app/reader/SensorEntryStep.h"
#include "app/reader/SensorFileError.h"
#include "app/reader/TimeOrder.h"

#include <fstream>
#include <string>

class SensorReaderStep {
public:
    std::ifstream fp;

    // A file that cannot be opened, or a directory, is fatal.
    explicit SensorReaderStep(const std::string& path) : scanner(path, fp.rdbuf()) {
        RecordingFile::open(fp, path, "a step file");
    }

    bool hasNext() { return scanner.hasMore(); }

    // The time of the next step; a malformed number or a time earlier than
    // the previous step's throws SensorFileError.
    float getNext() {
        scanner.beginRecord("step record");
        SensorEntryStep entry;
        entry.ts = scanner.readFloat("time", true);
        order.accept(scanner, entry.ts);
        return entry.ts;
    }

private:
    RecordScanner scanner;
    TimeOrder<float> order{"time", "step", "steps"};
};
