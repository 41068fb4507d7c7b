// Recordings the readers refuse, each with the file, the line and what was
// expected: a payload missing from its own line, separators that could be
// part of a number, times out of order, an overlong record, a directory in
// place of a file. And what they still accept: equal times, any other
// separator, a log that can be read only once.

#include "app/radio/WiFiSensorReader.h"
#include "app/reader/SensorReader.h"
#include "app/reader/SensorReaderStep.h"
#include "app/reader/SensorReaderTurn.h"
#include "tests/app/eval/EvalTestFiles.h"
#include "tests/support/Thrown.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Feeds small recordings to the log, step and turn readers and checks what they accept and how
// they refuse the rest. Each text is written into the fixture's temporary directory, then read to
// its end or to the first error, whose message must hold path, line and given phrases. Besides
// single records, the tests cover rules that span records, such as time order and step rate, whose
// state has to start anew on rewind. The last tests take up size limits, directories and a FIFO
// whose content can be read only once.
class Recording : public ::testing::Test {
public:
    TempDir dir;

    std::string write(const std::string& name, const std::string& content) const {
        return dir.write(name, content);
    }
};

// Every record of the file at `path`, read with `Reader`.
template <typename Reader>
auto readAll(const std::string& path) {
    // A directory is refused here already, while a faulty record raises its error in the loop
    // below, after the records before it were read.
    Reader reader(path);
    // decltype does not evaluate getNext(), so no record is consumed in naming the element type.
    std::vector<decltype(reader.getNext())> res;
    while (reader.hasNext()) res.push_back(reader.getNext());
    return res;
}

// Each name is a pointer to one instance of the template, so the tests call it like a plain
// function.
const auto readLog = readAll<SensorReader>;
const auto readSteps = readAll<SensorReaderStep>;
const auto readTurns = readAll<SensorReaderTurn>;

struct Refused {
    std::string content;
    // the line reported, e.g. ":2:", and texts the message must contain
    std::string place;
    // Each text is searched for on its own, so their order in the message does not matter.
    std::vector<std::string> mentions;
};

// Runs every case through `read`, writing each over the same bad.txt. The place is matched joined
// to the path, so a line number elsewhere in the message cannot satisfy it.
void expectRefused(Recording& rec, const std::function<void(const std::string&)>& read,
                   const std::vector<Refused>& cases) {
    for (const Refused& c : cases) {
        const std::string path = rec.write("bad.txt", c.content);
        const std::string msg = thrown([&] { read(path); });
        EXPECT_THAT(msg, HasSubstr(path + c.place)) << c.content;
        for (const std::string& m : c.mentions) EXPECT_THAT(msg, HasSubstr(m)) << c.content;
    }
}

TEST_F(Recording, AnEmptyPayloadIsRefusedAndNeverTakesTheNextLine) {
    const std::string expected = "the line ends before the record's payload";
    expectRefused(*this, [](const std::string& p) { readLog(p); },
                  {
                      // the marker on the next line stays a marker of its own
                      {"1000;6;1;2;3;\n1500;5;\n2000;99;1\n", ":2:", {expected, "\"1500;5;\""}},
                      {"1500;5;  \t\r\n2000;99;1\n", ":1:", {expected}},
                      {"1500;99;\n\n\n2000;99;1\n", ":1:", {expected}},
                      {"1500;8;\r\n", ":1:", {expected, "record's own line"}},
                  });
    // At the end of the file the record is cut off, as before.
    expectRefused(*this, [](const std::string& p) { readLog(p); },
                  {{"1000;6;1;2;3;\n1500;5;", ":2:", {"cut off", "payload"}}});
}

TEST_F(Recording, ThePayloadMayFollowBlanksOnItsOwnLine) {
    // Blanks between separator and payload are dropped: the data starts at the 1 of 1013.25, not
    // at the space or tab.
    const std::vector<SensorEntry> all = readLog(write("log.txt", "1500;5; \t1013.25\n2000;99;\t1\n"));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].data, "1013.25");
    EXPECT_EQ(all[1].idx, 99);
    EXPECT_EQ(all[1].data, "1");
    EXPECT_EQ(all[1].line, 2u);
}

TEST_F(Recording, SeparatorsThatCouldBePartOfANumberAreRefused) {
    const std::string rule = "must be one character that cannot be part of a number";
    // Timestamps are read as whole numbers, so "1.5e12" stops after the 1 and the point lands
    // where the separator belongs. Accepting it would turn the rest into type and payload of a
    // record at 1 ms. The message quotes the line from the offending character on.
    expectRefused(
        *this, [](const std::string& p) { readLog(p); },
        {
            {"1000;6;1;2;3;\n1.5e12;6;1;2;3;\n",
             ":2:",
             {"separator after the timestamp", rule, "\".5e12;6;1;2;3;\""}},
            {"1000e6;x\n", ":1:", {"separator after the timestamp", "\"e6;x\""}},
            {"1000E6;x\n", ":1:", {"separator after the timestamp"}},
            {"1000+6;x\n", ":1:", {"separator after the timestamp"}},
            {"1000-6;x\n", ":1:", {"separator after the timestamp"}},
            {"1000x6;x\n", ":1:", {"separator after the timestamp"}},
            {"1000;6.5;x\n", ":1:", {"separator after the sensor type", "\".5;x\""}},
            {"1000;6e1;x\n", ":1:", {"separator after the sensor type"}},
            {"1000;6-x\n", ":1:", {"separator after the sensor type"}},
            // a separator missing between lines: the next record's timestamp is no separator
            {"1000;5\n2000;5;1013\n", ":2:", {"separator after the sensor type", "\"2000;5;1013\""}},
            // white space is skipped, so the first digit of the type is taken as separator
            {"1000 6 x\n", ":1:", {"separator after the timestamp", "\"6\""}},
        });
    // Turn times may have decimals: 200.5 is read whole and only the second point is refused.
    // Likewise 1e0 is a complete heading change, which leaves the minus as separator.
    expectRefused(*this, [](const std::string& p) { readTurns(p); },
                  {
                      {"100;1;0\n200.5.1;0\n", ":2:", {"separator after the time", "\".1;0\""}},
                      {"100;1e0-1\n", ":1:", {"separator after the heading change", "\"-1\""}},
                  });
}

TEST_F(Recording, AnyOtherSingleSeparatorIsAccepted) {
    // The separator is not fixed to the semicolon; the same records must read alike with each of
    // these characters.
    for (const char sep : {';', ',', '|', ':', '#', '_', '/', '@'}) {
        const std::string s(1, sep);
        const std::vector<SensorEntry> all = readLog(write("log.txt", "1000" + s + "5" + s + "1013.25\n"));
        ASSERT_EQ(all.size(), 1u) << sep;
        EXPECT_EQ(all[0].ts, 1000u) << sep;
        EXPECT_EQ(all[0].idx, 5) << sep;
        EXPECT_EQ(all[0].data, "1013.25") << sep;

        const std::vector<SensorEntryTurn> turns =
            readTurns(write("turns.txt", "100" + s + "-1.5" + s + "2\n"));
        ASSERT_EQ(turns.size(), 1u) << sep;
        // The minus after the separator belongs to the number and is not mistaken for a separator
        // itself.
        EXPECT_EQ(turns[0].delta_heading, -1.5f) << sep;
    }
}

TEST_F(Recording, TimesOutOfOrderAreRefusedWithBothTimes) {
    expectRefused(*this, [](const std::string& p) { readLog(p); },
                  {
                      // a 0 in the middle
                      {"1000;6;1;2;3;\n1500;6;1;2;3;\n0;6;1;2;3;\n2000;6;1;2;3;\n",
                       ":3:",
                       {"timestamp must not be earlier than 1500 ms", "(line 2)", "time order", "\"0\""}},
                      // a jump back after equal timestamps
                      {"1000;6;1;2;3;\n1000;5;1013\n\n999;6;1;2;3;\n",
                       ":4:",
                       {"earlier than 1000 ms", "(line 2)", "\"999\""}},
                  });
    // Step times are compared with their fractions, and a negative time is caught as earlier than
    // the one before it.
    expectRefused(*this, [](const std::string& p) { readSteps(p); },
                  {
                      {"300\n500\n400.5\n600\n",
                       ":3:",
                       {"step record", "earlier than 500 ms", "(line 2)", "\"400.5\""}},
                      {"300\n-1\n", ":2:", {"earlier than 300 ms", "\"-1\""}},
                  });
    expectRefused(*this, [](const std::string& p) { readTurns(p); },
                  {
                      {"200;1;0\n400;1;0\n\n300;1;0\n",
                       ":4:",
                       {"turn record", "earlier than 400 ms", "(line 2)", "\"300\""}},
                  });
}

// A record far from the rest would stretch the log's span, from whose first
// record the steps count: with a first record of time 0 every step of the
// walk lands in the first update. The gap is found at the later record.
TEST_F(Recording, RecordsMoreThanAnHourFromTheOneBeforeAreRefusedWithBothLines) {
    const std::string rule = "must not lie more than 3600000 ms after";
    expectRefused(
        *this, [](const std::string& p) { readLog(p); },
        {
            {"0;5;1013\n1454775984079;5;1013\n1454775984579;99;1\n",
             ":2:",
             {rule, "after 0 ms", "(line 1)", "far outside the recording's time", "\"1454775984079\""}},
            {"1454775984079;5;1013\n1454775984579;99;1\n\n99999999999999;5;1013\n",
             ":4:",
             {rule, "after 1454775984579 ms", "(line 2)", "\"99999999999999\""}},
            {"1000;5;1013\n3601000;5;1013\n3601001;5;1013\n7201002;5;1013\n", ":4:", {rule}},
        });
    // an hour to the millisecond is still a gap of a recording
    EXPECT_EQ(readLog(write("hour.txt", "1000;5;1013\n3601000;5;1013\n")).size(), 2u);
}

// Step and turn times count from the log's first record: once limited to the
// log's span they must lie from 0 to a second after its last record.
TEST_F(Recording, StepsAndTurnsOutsideTheSpanOfTheLogAreRefused) {
    SensorReader log(write("log.txt", "5000;5;1013\n6000;5;1013\n\n7000;99;1\n"));
    EXPECT_FALSE(log.span());
    while (log.hasNext()) log.getNext();
    ASSERT_TRUE(log.span());
    const LogSpan span = *log.span();
    EXPECT_EQ(span.length_ms(), 2000.0);
    EXPECT_EQ(span.lastLine, 4u);
    // a rewind starts a new pass, the span of the last whole one stays
    log.rewind();
    log.getNext();
    ASSERT_TRUE(log.span());
    EXPECT_EQ(log.span()->last_ms, 7000u);

    const std::string rule = "the time must lie from 0 to 3000 ms, the span of the sensor log";
    const auto steps = [&](const std::string& p) {
        SensorReaderStep r(p);
        r.limitTo(span);
        while (r.hasNext()) r.getNext();
    };
    const auto turns = [&](const std::string& p) {
        SensorReaderTurn r(p);
        r.limitTo(span);
        while (r.hasNext()) r.getNext();
    };
    expectRefused(*this, steps,
                  {
                      {"100\n2999\n3000.5\n",
                       ":3:",
                       {"step record", rule, "1000 ms after its last (line 4, 7000 ms)", "\"3000.5\""}},
                      {"-0.5\n100\n", ":1:", {rule, "\"-0.5\""}},
                      {"100\n2500000\n", ":2:", {rule}},
                  });
    expectRefused(*this, turns,
                  {
                      {"200;1;0\n3200;1;0\n", ":2:", {"turn record", rule, "(line 1, 5000 ms)", "\"3200\""}},
                      {"-200;1;0\n", ":1:", {rule}},
                  });
    EXPECT_NO_THROW(steps(write("steps.txt", "0\n1000\n3000\n")));
    EXPECT_NO_THROW(turns(write("turns.txt", "0;1;0\n3000;1;0\n")));
}

TEST_F(Recording, ImplausibleStepRatesAndTurnSamplesAreRefused) {
    std::string eleven;
    // Steps at 0, 90, ... 900 ms: the eleventh falls within one second of the first, one more than
    // the ten allowed.
    for (int i = 0; i < 11; ++i) eleven += std::to_string(90 * i) + "\n";
    std::string inSeconds;
    // Times 10 to 39, as a file written in seconds would hold. Read as milliseconds, the eleventh
    // step at 20 already breaks the limit, and the message must mention the unit.
    for (int i = 0; i < 30; ++i) inSeconds += std::to_string(10 + i) + "\n";
    expectRefused(*this, [](const std::string& p) { readSteps(p); },
                  {
                      {eleven, ":11:", {"step record", "at most 10 steps", "since 0 ms", "\"900\""}},
                      {inSeconds, ":11:", {"milliseconds", "\"20\""}},
                  });
    // ten steps within a second, then one just over a second after the first: a run, not a fault
    std::string fast;
    // Steps at 0, 100, ... 900 ms fill the limit of ten. The one at 1000.5 is more than a second
    // after the first, so the window no longer holds eleven.
    for (int i = 0; i < 10; ++i) fast += std::to_string(100 * i) + "\n";
    fast += "1000.5\n";
    EXPECT_EQ(readSteps(write("fast.txt", fast)).size(), 11u);

    // Both bounds are excluded: 360 is refused, while 359.5 and -359.5 pass.
    expectRefused(*this, [](const std::string& p) { readTurns(p); },
                  {
                      {"200;1;0\n400;360;0\n", ":2:", {"turn record", "between -360 and 360", "\"360\""}},
                      {"200;-1e4;0\n", ":1:", {"between -360 and 360"}},
                  });
    EXPECT_EQ(readTurns(write("spin.txt", "200;359.5;0\n400;-359.5;0\n")).size(), 2u);
}

TEST_F(Recording, EqualTimesAreAcceptedAndEachPassStartsAfresh) {
    // The first pass ends at 2000. If rewind() kept that as the previous time, the second pass
    // would be refused at its first record, 1000.
    SensorReader sr(write("log.txt", "1000;6;1;2;3;\n1000;5;1013\n1000;99;1\n2000;5;1013\n"));
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<uint64_t> ts;
        while (sr.hasNext()) ts.push_back(sr.getNext().ts);
        EXPECT_EQ(ts, (std::vector<uint64_t>{1000, 1000, 1000, 2000})) << pass;
        sr.rewind();
    }
    // Equal times pass for steps and turns too; only an earlier one is out of order.
    EXPECT_EQ(readSteps(write("steps.txt", "300\n300\n300.5\n")), (std::vector<float>{300, 300, 300.5f}));
    const std::vector<SensorEntryTurn> turns = readTurns(write("turns.txt", "200;1;0\n200;2;0\n400;3;0\n"));
    ASSERT_EQ(turns.size(), 3u);
    EXPECT_EQ(turns[1].delta_heading, 2.0f);
}

// A scan of `groups` distinct access points, about 27 characters each.
std::string longScan(const size_t groups) {
    std::string data;
    // A group takes 17 characters of address, 4 of frequency, 3 of signal and 3 separators, 27 in
    // all. Frequencies run from 2412 to 2416 and signals from -30 to -99, so the widths stay
    // constant.
    data.reserve(groups * 27);
    char group[32];
    for (size_t i = 0; i < groups; ++i) {
        // The index is spread over the first three address bytes, which keeps addresses distinct
        // up to 2^24 groups. Index 12345 is 0x3039 and gives 00:30:39:00:00:00.
        std::snprintf(group, sizeof(group), "%02zx:%02zx:%02zx:00:00:00;%04zu;-%zu;", (i >> 16) & 0xFF,
                      (i >> 8) & 0xFF, i & 0xFF, 2412 + i % 5, 30 + i % 70);
        data += group;
    }
    return data;
}

TEST_F(Recording, AMegabyteScanLineIsReadAndParsedWhole) {
    // 38000 * 27 = 1026000 characters: over a million, yet below the payload limit of 1048576.
    const size_t groups = 38000;
    const std::string scan = longScan(groups);
    ASSERT_GT(scan.size(), 1000000u);
    // The short record behind the scan shows that reading goes on at the right place, with the
    // long line counted as one.
    const std::vector<SensorEntry> all = readLog(write("log.txt", "1000;8;" + scan + "\n2000;99;1\n"));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].data, scan);
    EXPECT_EQ(all[1].line, 2u);

    const WiFiObservation obs = WiFiSensorReader::readWifi(all[0]);
    ASSERT_EQ(obs.entries.size(), groups);
    // Samples both ends and the middle. Index 12345 must give frequency 2412 + 0 and signal -(30 +
    // 25) = -55.
    for (const size_t i : {size_t{0}, size_t{1}, size_t{12345}, groups - 1}) {
        char mac[32];
        std::snprintf(mac, sizeof(mac), "%02zx:%02zx:%02zx:00:00:00", (i >> 16) & 0xFF, (i >> 8) & 0xFF,
                      i & 0xFF);
        EXPECT_EQ(obs.entries[i].mac, mac) << i;
        EXPECT_EQ(obs.entries[i].freq, static_cast<int>(2412 + i % 5)) << i;
        // The cast comes before the minus, because negating the unsigned value would wrap around
        // to a huge number.
        EXPECT_EQ(obs.entries[i].rssi, -static_cast<int>(30 + i % 70)) << i;
        EXPECT_EQ(obs.entries[i].ts, 1000u) << i;
    }
}

TEST_F(Recording, APayloadIsLimitedToOneMebibyte) {
    ASSERT_EQ(RecordScanner::MAX_WORD_CHARS, size_t{1} << 20);
    // Exactly 1048576 characters, the longest payload still accepted.
    const std::string atLimit(RecordScanner::MAX_WORD_CHARS, 'x');
    const std::vector<SensorEntry> all = readLog(write("log.txt", "1000;0;" + atLimit + "\n"));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].data.size(), RecordScanner::MAX_WORD_CHARS);

    const std::string path = write("long.txt", "1000;0;x\n2000;8;" + atLimit + "y\n3000;99;1\n");
    EXPECT_THAT(thrown([&] { readLog(path); }),
                AllOf(HasSubstr(path + ":2: sensor log record: the payload must not be longer than 1048576 "
                                       "characters"),
                      HasSubstr("\"xxxx")));
}

TEST_F(Recording, ADirectoryIsRefusedByName) {
    const std::string folder = dir.getPath() + "/Steps2.txt";
    std::filesystem::create_directory(folder);
    // The refusal comes from the constructor, before any record is asked for. The whole message is
    // compared, since each reader names its own kind of file.
    EXPECT_EQ(thrown([&] { SensorReader sr(folder); }),
              folder + ": is a directory; expected a sensor log file");
    EXPECT_EQ(thrown([&] { SensorReaderStep srs(folder); }),
              folder + ": is a directory; expected a step file");
    EXPECT_EQ(thrown([&] { SensorReaderTurn srt(folder); }),
              folder + ": is a directory; expected a turn file");
}

TEST_F(Recording, ALogFromAFifoIsReadOnceAndReplayedFromMemory) {
    const std::string fifo = dir.getPath() + "/log.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = "1000;6;1;2;3;\n1500;5;1013.25\n2000;99;1\n";
    // Opening a FIFO for writing blocks until someone opens it for reading, so the writer needs
    // its own thread; in this one it would wait forever. The temporary stream closes at the end of
    // the statement, which gives the reader its end of file.
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
    SensorReader sr(fifo);
    // From here on no writer is left, so whatever the passes below return has to come from what
    // the reader took in already.
    writer.join();

    // Reading a FIFO uses up its bytes, so the second pass can succeed only from a kept copy. File
    // name and line numbers must be the same in both passes.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<uint64_t> ts;
        std::vector<uint64_t> lines;
        while (sr.hasNext()) {
            const SensorEntry se = sr.getNext();
            ts.push_back(se.ts);
            lines.push_back(se.line);
            EXPECT_EQ(se.file, fifo);
        }
        EXPECT_EQ(ts, (std::vector<uint64_t>{1000, 1500, 2000})) << "pass " << pass;
        EXPECT_EQ(lines, (std::vector<uint64_t>{1, 2, 3})) << "pass " << pass;
        sr.rewind();
    }
    // The copy is read like a file: a fault in it is reported with its place.
    const std::string bad = "1000;6;1;2;3;\n900;6;1;2;3;\n";
    std::thread badWriter([&] { std::ofstream(fifo, std::ios::binary) << bad; });
    // Construction has to succeed although the second record is out of order; the error belongs to
    // the reading below.
    SensorReader badReader(fifo);
    badWriter.join();
    EXPECT_THAT(
        thrown([&] {
            while (badReader.hasNext()) badReader.getNext();
        }),
        AllOf(HasSubstr(fifo + ":2:"), HasSubstr("earlier than 1000 ms"), Not(HasSubstr("fp.is_open"))));
}

} // namespace
