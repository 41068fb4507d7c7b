/*
 * Refuses a step or turn time outside the log's span, with a message that gives the bounds and
 * where they come from.
 */
#include "app/reader/LogSpan.h"

#include "app/reader/NumberText.h"
#include "app/reader/RecordScanner.h"

void LogSpan::accept(const RecordScanner& scanner, const float t_ms) const {
    if (!holds(t_ms)) scanner.failRecord(condition(), NumberText::toText(t_ms));
}

std::string LogSpan::condition() const {
    // A log running from 5000 to 65000 ms gives "from 0 to 61000 ms", slack included.
    return "the time must lie from 0 to " + std::to_string(latest_ms()) + " ms, the span of the sensor log " +
           file + " from its first record (line " + std::to_string(firstLine) + ", " +
           std::to_string(first_ms) + " ms) to " + std::to_string(END_SLACK_ms) +
           " ms after its last (line " + std::to_string(lastLine) + ", " + std::to_string(last_ms) +
           " ms): times count from the log's first record";
}
