/*
 * Reads the turn file, one sample of time, heading change and motion change per record. The whole
 * record is parsed first; then the heading change, the time order and, after limitTo(), the log's
 * span are checked before the sample is returned.
 */
#include "app/reader/SensorReaderTurn.h"

#include "app/reader/NumberText.h"
#include "app/reader/RecordingFile.h"

#include <cmath>

SensorReaderTurn::SensorReaderTurn(const std::string& path) : fp(path, "turn file"), scanner(path, &fp) {
    RecordingFile::open(fp, path, "a turn file");
}

SensorEntryTurn SensorReaderTurn::getNext() {
    scanner.beginRecord("turn record");
    SensorEntryTurn entry;
    entry.ts = scanner.readFloat("time");
    scanner.readSeparator("separator after the time");
    entry.delta_heading = scanner.readFloat("heading change");
    scanner.readSeparator("separator after the heading change");
    entry.delta_motion = scanner.readFloat("motion change", true);
    // Negated so that NaN, for which the comparison is false, is refused as well; 359.9 passes,
    // 360 and -360 do not.
    if (!(std::abs(entry.delta_heading) < MAX_SAMPLE_deg)) {
        scanner.failRecord("the heading change of one sample must lie between -360 and 360 degrees",
                           NumberText::toText(entry.delta_heading));
    }
    // Checked once the record is whole: a broken separator misreads the time as well.
    order.accept(scanner, entry.ts);
    if (span) span->accept(scanner, entry.ts);
    return entry;
}
