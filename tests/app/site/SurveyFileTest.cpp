// The survey file as orvel-calibrate writes it: what is written reads back
// with the same columns in the same order, the storey name where a record
// has one; a record the reading would refuse is not written; and the
// reading's refusals that only the survey file itself can show.

#include "app/site/SurveyFile.h"

#include "tests/support/TempSvg.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Takes the fields in the column order of the survey file, except that the storey follows z_cm as
// it does there and no origin is set: the origin is filled in by the reading alone, so the tests
// can check it on what comes back.
SurveyRecord record(const SurveyRecord::Kind kind, const std::string& address, const std::string& label,
                    const double x_cm, const double y_cm, const int z_cm, const std::string& storey,
                    const double tx_dBm, const double exponent) {
    SurveyRecord r;
    r.kind = kind;
    r.address = address;
    r.label = label;
    r.x_cm = x_cm;
    r.y_cm = y_cm;
    r.z_cm = z_cm;
    r.storey = storey;
    r.tx_dBm = tx_dBm;
    r.pathLossExponent = exponent;
    return r;
}

// The height of -460 differs from every z_cm the tests hand in, so a record that comes back with
// it must have taken it from its storey.
std::vector<SiteStorey> storeys() {
    std::vector<SiteStorey> s(2);
    s[0].name = "-1";
    s[0].height_cm = -460;
    s[1].name = "0";
    s[1].height_cm = 0;
    return s;
}

// Goes through the file in both directions: the exact text is checked first, then what the reading
// makes of that text, so a fault in one direction can't hide behind the other.
TEST(SurveyFile, WrittenRecordsReadBackInOrderWithEveryColumn) {
    using K = SurveyRecord::Kind;
    const std::vector<SurveyRecord> records = {
        record(K::Wifi, "00:04:96:6b:64:99", "fit n=12 rmse=4.2dB", 290.4, -1300.6, 1060, "", -46.04, 2.705),
        // a storey name wins over the height, which the reading takes from the storey
        record(K::Wifi, "00:04:96:6b:70:c9", "", 290, 3930, 123, "-1", -50, 3.1),
        record(K::Beacon, "6F:5F:39:0C:51:E4", "", 7829, -0.3, 200, "", -81, 1.5),
    };
    const std::string text = SurveyFile::format(records, {"learnt from 2 recordings"});
    // Writing rounds: 290.4 becomes 290, -1300.6 becomes -1301 and -46.04 becomes -46.0, while
    // -0.3 becomes a plain 0 without a minus sign. The second row leaves z_cm empty, since its
    // storey is given, and the 123 is dropped.
    EXPECT_EQ(text, "# learnt from 2 recordings\n"
                    "kind,address,label,x_cm,y_cm,z_cm,storey,tx_dbm,path_loss_exponent\n"
                    "wifi,00:04:96:6b:64:99,fit n=12 rmse=4.2dB,290,-1301,1060,,-46.0,2.71\n"
                    "wifi,00:04:96:6b:70:c9,,290,3930,,-1,-50.0,3.10\n"
                    "beacon,6F:5F:39:0C:51:E4,,7829,0,200,,-81.0,1.50\n");
    const TempSvg f(text);
    const std::vector<SurveyRecord> back = SurveyFile::read(f.getPath(), storeys());
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].kind, K::Wifi);
    EXPECT_EQ(back[0].address, "00:04:96:6b:64:99");
    EXPECT_EQ(back[0].label, "fit n=12 rmse=4.2dB");
    // From here on the expected values are the rounded ones of the text, not those handed to
    // format.
    EXPECT_DOUBLE_EQ(back[0].x_cm, 290);
    EXPECT_DOUBLE_EQ(back[0].y_cm, -1301);
    EXPECT_EQ(back[0].z_cm, 1060);
    EXPECT_EQ(back[0].storey, "");
    EXPECT_DOUBLE_EQ(back[0].tx_dBm, -46.0);
    EXPECT_DOUBLE_EQ(back[0].pathLossExponent, 2.71);
    EXPECT_EQ(back[0].origin, f.getPath() + ":3");
    EXPECT_EQ(back[1].storey, "-1");
    EXPECT_EQ(back[1].z_cm, -460);
    EXPECT_EQ(back[2].kind, K::Beacon);
    EXPECT_EQ(back[2].origin, f.getPath() + ":5");
}

// The limits are checked on the values as they would be written: an exponent of 0.004 is above
// zero but would stand in the file as 0.00, and is refused as that.
TEST(SurveyFile, ARecordTheReadingWouldRefuseIsNotWritten) {
    using K = SurveyRecord::Kind;
    struct Case {
        SurveyRecord r;
        std::string says;
    };
    const Case cases[] = {
        {record(K::Wifi, "00:04:96:6b:64", "", 0, 0, 0, "", -40, 2), "expected an address of six"},
        {record(K::Wifi, "00:04:96:6b:64:99", "hall, east", 0, 0, 0, "", -40, 2), "holds a comma"},
        // rounded to its written form, 30.06 dBm is 30.1 and out of range
        {record(K::Wifi, "00:04:96:6b:64:99", "", 0, 0, 0, "", 30.06, 2), "tx_dbm 30.1: expected"},
        {record(K::Beacon, "00:04:96:6b:64:99", "", 0, 0, 0, "", -40, 0.004), "path_loss_exponent 0.00"},
        {record(K::Wifi, "00:04:96:6b:64:99", "", 2e7, 0, 0, "", -40, 2), "within 1e7 cm"},
    };
    for (const Case& c : cases) {
        // Each record is formatted alone, which is why every message speaks of row 1.
        const std::string msg = thrown([&] { SurveyFile::format({c.r}, {}); });
        // With a start position of 0, rfind can match only at the very beginning, so this checks
        // the prefix of the message.
        EXPECT_EQ(msg.rfind("survey row 1 (" + c.r.address + "): ", 0), 0u) << msg;
        EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
    }
    // A line break inside a comment would put its second half on a line of its own, without the
    // leading "# ".
    EXPECT_NE(thrown([] { SurveyFile::format({}, {"two\nlines"}); }).find("expected a single line"),
              std::string::npos);
}

TEST(SurveyFile, ASurveyWithoutARowIsReadWithANoteNamingIt) {
    const std::string header = std::string(SurveyFile::HEADER) + "\n";
    const struct {
        std::string text;
        size_t records;
    } cases[] = {{header, 0},
                 {"# nothing surveyed yet\n" + header + "\n# later\n", 0},
                 {header + "wifi,00:04:96:6b:64:99,,290,1300,0,,-46,2.7\n", 1}};
    for (const auto& c : cases) {
        const TempSvg file(c.text);
        std::ostringstream notes;
        // No storeys are needed here, because the one row gives a z_cm and leaves its storey
        // empty.
        EXPECT_EQ(SurveyFile::read(file.getPath(), {}, notes).size(), c.records) << c.text;
        EXPECT_EQ(notes.str(), c.records > 0 ? ""
                                             : "note: the survey file '" + file.getPath() +
                                                   "' holds no access point or beacon after its header: no "
                                                   "WiFi or beacon reading finds a sender to be scored "
                                                   "against\n")
            << c.text;
    }
}

TEST(SurveyFile, AddressesAreOneWhateverTheirCaseAndStoreysNeedNames) {
    const std::string header = std::string(SurveyFile::HEADER) + "\n";
    // The two rows differ in kind as well as in the case of one letter, so an address has to be
    // unique across access points and beacons together.
    const TempSvg twice(header + "wifi,00:04:96:6b:64:99,,290,1300,0,,-46,2.7\n" +
                        "beacon,00:04:96:6B:64:99,,1,2,0,,-46,2.7\n");
    // The message quotes the address as the later row spells it and points back to the line of the
    // earlier one.
    EXPECT_EQ(
        thrown([&] { SurveyFile::read(twice.getPath(), storeys()); }),
        twice.getPath() +
            ":3: the address 00:04:96:6B:64:99 is already surveyed on line 2; expected every sender once");
    // a survey read without a site's storeys takes heights only
    const TempSvg named(header + "wifi,00:04:96:6b:64:99,,290,1300,,G,-46,2.7\n");
    EXPECT_EQ(thrown([&] { SurveyFile::read(named.getPath(), {}); }),
              named.getPath() +
                  ":2: storey: no storey names are known to read 'G' by; expected z_cm, a height in cm");
}

} // namespace
