/*
 * Reads the step file one time per record. A time is returned only after passing the order check,
 * the log's span if limitTo() has set one, and the limit on steps per second.
 */
#include "app/reader/SensorReaderStep.h"

#include "app/reader/NumberText.h"
#include "app/reader/RecordingFile.h"
#include "app/reader/SensorEntryStep.h"

SensorReaderStep::SensorReaderStep(const std::string& path) : fp(path, "step file"), scanner(path, &fp) {
    RecordingFile::open(fp, path, "a step file");
}

float SensorReaderStep::getNext() {
    scanner.beginRecord("step record");
    SensorEntryStep entry;
    entry.ts = scanner.readFloat("time", true);
    order.accept(scanner, entry.ts);
    if (span) span->accept(scanner, entry.ts);
    checkRate(entry.ts);
    return entry.ts;
}

void SensorReaderStep::checkRate(const float ts) {
    // Once ten steps are seen, the slot at next holds the tenth step back: after steps at 0, 90
    // and so on to 810, one at 900 is refused and one at 1000 passes. Without the count, unfilled
    // zero slots would refuse early steps.
    if (seen >= MAX_STEPS_PER_SECOND && ts - recent[next] < 1000.0f) {
        scanner.failRecord("at most " + std::to_string(MAX_STEPS_PER_SECOND) +
                               " steps may fall within one second, but this one is the " +
                               std::to_string(MAX_STEPS_PER_SECOND + 1) + "th since " +
                               NumberText::toText(recent[next]) +
                               " ms: step times are milliseconds from the log's first record",
                           NumberText::toText(ts));
    }
    recent[next] = ts;
    next = (next + 1) % MAX_STEPS_PER_SECOND;
    ++seen;
}
