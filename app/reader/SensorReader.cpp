/*
 * Reads the sensor log record by record, as often as needed. The scanner draws on the open file
 * or, for a log that can be read only once, on the copy the constructor made. While getNext()
 * extends the span of the current pass, hasNext() publishes it at the end of the log.
 */
#include "app/reader/SensorReader.h"

#include "app/reader/RecordingFile.h"

SensorReader::SensorReader(const std::string& path) : file(path), fp(path, "sensor log"), scanner(path, &fp) {
    // The copy has to exist before rewind() chooses the source.
    if (RecordingFile::isReadOnce(path)) readIntoMemory();
    rewind();
}

void SensorReader::rewind() {
    if (inMemory) {
        memory.pubseekpos(0, std::ios::in);
        scanner = RecordScanner(file, &memory);
    } else {
        RecordingFile::open(fp, file, "a sensor log file");
        scanner = RecordScanner(file, &fp);
    }
    // Otherwise the first record of the new pass would be compared with the last one read and
    // refused as too early.
    order.restart();
    pass.reset();
}

SensorEntry SensorReader::getNext() {
    scanner.beginRecord("sensor log record");
    SensorEntry se;
    se.file = file;
    se.line = scanner.getRecordLine();
    se.ts = scanner.readUnsigned("timestamp");
    scanner.readSeparator("separator after the timestamp");
    se.idx = scanner.readSigned("sensor type");
    scanner.readSeparator("separator after the sensor type");
    se.data = scanner.readWord("payload");
    // Checked once the record is whole: a broken separator misreads the time as well.
    order.accept(scanner, se.ts);
    if (!pass) pass = LogSpan{file, se.ts, se.ts, se.line, se.line};
    pass->last_ms = se.ts;
    pass->lastLine = se.line;
    return se;
}

void SensorReader::readIntoMemory() {
    RecordingFile::open(fp, file, "a sensor log file");
    memory.str(fp.readAll());
    fp.close();
    inMemory = true;
}

// Stops at the first match, so later records are not checked here; a search without a match reads
// to the end and thereby updates span() too.
bool SensorReader::holds(const int32_t type) {
    bool found = false;
    rewind();
    try {
        while (!found && hasNext()) found = getNext().idx == type;
    } catch (...) {
        rewind();
        throw;
    }
    rewind();
    return found;
}
