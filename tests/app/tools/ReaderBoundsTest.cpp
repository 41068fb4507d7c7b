// Every reader of the programs and tools stops at its bound: fed /dev/zero
// (endless, no line end) or a file of one line longer than the line bound,
// each refuses it with the file, the place and the bound, after reading a
// few MiB at most. Nested TOML and JSON files are refused before their
// parsers see them. Every CSV reader skips a byte order mark before its header.

#include "Orvel/fs/BoundedRead.h"
#include "Orvel/gfx/svg/SVGLoader.h"
#include "app/experiment/ExperimentFile.h"
#include "app/experiment/Report.h"
#include "app/experiment/Runner.h"
#include "app/method/MethodFile.h"
#include "app/reader/SensorReader.h"
#include "app/reader/SensorReaderStep.h"
#include "app/reader/SensorReaderTurn.h"
#include "app/site/FingerprintFile.h"
#include "app/site/SiteFile.h"
#include "app/site/SurveyFile.h"
#include "app/truth/TruthFile.h"
#include "tests/app/eval/EvalTestFiles.h"
#include "tests/support/Repeated.h"
#include "tests/support/Thrown.h"
#include "tools/import/ImportProgram.h"
#include "tools/import/Waypoints.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

using Orvel::ReadBounds;

// A case's name as a test's name: its letters and digits.
std::string testName(const char* name) {
    std::string res;
    for (const char* c = name; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) res += *c;
    return res;
}

template <typename Reader>
void readAll(const std::string& path) {
    Reader reader(path);
    while (reader.hasNext()) reader.getNext();
}

void readDrawing(const std::string& path) {
    Orvel::SVGFile svg;
    Orvel::SVGLoader::load(Orvel::File(path), &svg);
}

void importLog(const std::string& path) {
    const TempDir out;
    std::ostringstream o, e;
    const int status = logimport::ImportProgram::run(
        {path, "--out", out.getPath() + "/walk", "--georef=49.46115181,11.11114911,69.264"}, o, e);
    if (status != 0) throw std::runtime_error(e.str());
}

// A run folder whose `name` is the file under test; the rest as a run leaves it.
std::string runFolderWith(const TempDir& dir, const std::string& name, const std::string& target) {
    const std::string run = dir.getPath() + "/run";
    std::filesystem::create_directories(run);
    dir.write("run/run.json", R"({"name":"r","walk":"w","method":"m","sets":[],"seed":1})");
    dir.write("run/status", "ok\n");
    dir.write("run/summary.json", "{}\n");
    std::filesystem::remove(run + "/" + name);
    std::filesystem::create_symlink(target, run + "/" + name);
    return run;
}

struct BoundedReader {
    const char* name;
    // Reads the file it is given, or the run folder that holds it as `runFile`.
    std::function<void(const std::string&)> read;
    const char* runFile = nullptr;
    // What a reader that streams its records says of /dev/zero, where the
    // first record breaks its format long before any bound; empty: the line bound.
    const char* zeroRefusal = "";
    size_t lineBound = ReadBounds::MAX_LINE_BYTES;
};

const BoundedReader READERS[] = {
    {"sensor log", readAll<SensorReader>},
    {"step file", readAll<SensorReaderStep>, nullptr, ":1: step record: time must be a decimal number"},
    {"turn file", readAll<SensorReaderTurn>, nullptr, ":1: turn record: time must be a decimal number"},
    {"truth file", [](const std::string& p) { TruthFile::read(p); }},
    {"method file", [](const std::string& p) { MethodFile::read(p); }},
    {"site file", [](const std::string& p) { SiteFile::read(p); }},
    {"survey file", [](const std::string& p) { SurveyFile::read(p, {}); }},
    {"fingerprint file", [](const std::string& p) { FingerprintFile::read(p); }},
    {"experiment file", [](const std::string& p) { ExperimentFile::read(p); }},
    {"drawing", readDrawing, nullptr, "", ReadBounds::MAX_DRAWING_LINE_BYTES},
    {"waypoint file", [](const std::string& p) { logimport::Waypoints::read(p); }},
    {"app log of orvel-import", importLog},
    {"run.json of a report", [](const std::string& d) { Report::readRun(d); }, "run.json"},
    {"summary.json of a report", [](const std::string& d) { Report::readRun(d); }, "summary.json"},
    {"updates.csv of a report", [](const std::string& d) { Report::errors_m(d); }, "updates.csv"},
    {"status of a run", [](const std::string& d) { Runner::status(d); }, "status"},
};

void PrintTo(const BoundedReader& r, std::ostream* os) {
    *os << r.name;
}

class ReaderBounds : public ::testing::TestWithParam<BoundedReader> {
protected:
    TempDir dir;

    // The path the reader is given, and the file its message names.
    std::pair<std::string, std::string> input(const std::string& target) const {
        const BoundedReader& r = GetParam();
        if (r.runFile == nullptr) return {target, target};
        const std::string run = runFolderWith(dir, r.runFile, target);
        return {run, run + "/" + r.runFile};
    }

    std::string lineRefusal(const std::string& file) const {
        return file + ":1: the line is longer than " + ReadBounds::describe(GetParam().lineBound);
    }
};

TEST_P(ReaderBounds, DevZeroIsRefusedWithTheFileAndTheBound) {
    const auto [given, named] = input("/dev/zero");
    const std::string expected =
        *GetParam().zeroRefusal != '\0' ? named + GetParam().zeroRefusal : lineRefusal(named);
    EXPECT_THAT(thrown([&] { GetParam().read(given); }), HasSubstr(expected));
}

TEST_P(ReaderBounds, ALineLongerThanTheBoundIsRefusedWithItsPlace) {
    // Digits: every format takes them for one field that goes on.
    const std::string endless = dir.write("endless.txt", std::string(GetParam().lineBound + 1, '1'));
    const auto [given, named] = input(endless);
    EXPECT_THAT(thrown([&] { GetParam().read(given); }), HasSubstr(lineRefusal(named)));
}

INSTANTIATE_TEST_SUITE_P(EveryReader, ReaderBounds, ::testing::ValuesIn(READERS),
                         [](const auto& info) { return testName(info.param.name); });

} // namespace

namespace {

struct DeepFile {
    const char* name;
    std::function<void(const std::string&)> read;
    // The file's text, nested far beyond the bound, and where the bound is crossed.
    std::string text;
    std::string place;
    const char* runFile = nullptr;
};

const std::string DEEP_HEADER = "[" + repeated("a.", 50000) + "a]\n";
const std::string DEEP_KEY = repeated("a.", 50000) + "a = 1\n";
const std::string DEEP_INLINE = "a = " + repeated("{b=", 100000) + "1" + repeated("}", 100000) + "\n";
const std::string DEEP_JSON = "{\"a\":" + repeated("[", 100000) + repeated("]", 100000) + "}\n";
const std::string NESTING_BOUND = "nested deeper than 64 levels";

const DeepFile DEEP_FILES[] = {
    {"method header", [](const std::string& p) { MethodFile::read(p); }, DEEP_HEADER, ":1:129: "},
    {"method dotted key", [](const std::string& p) { MethodFile::read(p); }, DEEP_KEY, ":1:128: "},
    {"method inline tables", [](const std::string& p) { MethodFile::read(p); }, "\n" + DEEP_INLINE, ":2:"},
    {"site header", [](const std::string& p) { SiteFile::read(p); }, "# site\n" + DEEP_HEADER, ":2:129: "},
    {"site dotted key", [](const std::string& p) { SiteFile::read(p); }, DEEP_KEY, ":1:128: "},
    {"experiment header", [](const std::string& p) { ExperimentFile::read(p); }, DEEP_HEADER, ":1:129: "},
    {"experiment dotted key", [](const std::string& p) { ExperimentFile::read(p); }, DEEP_KEY, ":1:128: "},
    {"summary.json", [](const std::string& d) { Report::readRun(d); }, DEEP_JSON, ":1:69: ", "summary.json"},
    {"run.json", [](const std::string& d) { Report::readRun(d); }, "\n\n" + DEEP_JSON, ":3:69: ", "run.json"},
};

void PrintTo(const DeepFile& f, std::ostream* os) {
    *os << f.name;
}

class NestingBound : public ::testing::TestWithParam<DeepFile> {};

TEST_P(NestingBound, IsRefusedWithThePlaceAndTheBoundBeforeTheParserRecursesIntoIt) {
    const DeepFile& f = GetParam();
    const TempDir dir;
    const std::string file = dir.write("deep.txt", f.text);
    std::string given = file, named = file;
    if (f.runFile != nullptr) {
        given = runFolderWith(dir, f.runFile, file);
        named = given + "/" + f.runFile;
    }
    const std::string msg = thrown([&] { f.read(given); });
    EXPECT_THAT(msg, HasSubstr(named + f.place));
    EXPECT_THAT(msg, HasSubstr(NESTING_BOUND));
    EXPECT_THAT(msg, HasSubstr("expected"));
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, NestingBound, ::testing::ValuesIn(DEEP_FILES),
                         [](const auto& info) { return testName(info.param.name); });

} // namespace

namespace {

struct CsvReader {
    const char* name;
    std::string text;
    // Reads the file and returns how many rows it took.
    std::function<size_t(const std::string&)> rows;
};

const CsvReader CSV_READERS[] = {
    {"truth file", "time_ms,x_cm,y_cm,z_cm\n0,1,2,3\n10,1,2,3\n",
     [](const std::string& p) { return TruthFile::read(p).getPath().size(); }},
    {"survey file", std::string(SurveyFile::HEADER) + "\nwifi,00:04:96:6b:64:99,,290,1300,0,,-46,2.7\n",
     [](const std::string& p) { return SurveyFile::read(p, {}).size(); }},
    {"fingerprint file", std::string(FingerprintFile::HEADER) + "\n1,6000,5309,0,20:23:00:00:00:01,-68\n",
     [](const std::string& p) { return FingerprintFile::read(p).size(); }},
    {"waypoint file", "id,x_cm,y_cm,storey\n7,-600,2190,0\n",
     [](const std::string& p) { return logimport::Waypoints::read(p).size(); }},
};

void PrintTo(const CsvReader& r, std::ostream* os) {
    *os << r.name;
}

class CsvByteOrderMark : public ::testing::TestWithParam<CsvReader> {};

// Editors on some systems begin a UTF-8 file with one; the header is still the header.
TEST_P(CsvByteOrderMark, BeforeTheHeaderIsSkippedAndTheRowsReadAsWithoutIt) {
    const TempDir dir;
    const std::string plain = dir.write("plain.csv", GetParam().text);
    const std::string marked = dir.write("marked.csv", std::string(Orvel::UTF8_BOM) + GetParam().text);
    const size_t rows = GetParam().rows(plain);
    ASSERT_GT(rows, 0u);
    size_t markedRows = 0;
    const std::string msg = thrown([&] { markedRows = GetParam().rows(marked); });
    EXPECT_EQ(msg, "<nothing thrown>");
    EXPECT_EQ(markedRows, rows);
}

INSTANTIATE_TEST_SUITE_P(EveryCsvReader, CsvByteOrderMark, ::testing::ValuesIn(CSV_READERS),
                         [](const auto& info) { return testName(info.param.name); });

} // namespace
