// The fingerprint file: what format() writes reads back the same, readings
// sorted per scan; every malformed row ends the reading with its line and
// what was expected.

#include "app/site/FingerprintFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string HEADER = std::string(FingerprintFile::HEADER) + "\n";

TEST(FingerprintFile, WritesWhatReadsBackWithEachScansReadingsSortedByAddress) {
    // The comment and the blank line are skipped. Scan 7 lists address 80 before 01, so the
    // readings come back sorted only if the parser reorders them.
    const std::vector<Fingerprint> fps =
        FingerprintFile::parse(HEADER + "# learnt\n\n" +
                                   "7,100.5,-20,380,20:23:00:00:00:80,-72\n"
                                   "7,100.5,-20,380,20:23:00:00:00:01,-68.5\n"
                                   "3,0,0,0,aa:bb:cc:dd:ee:ff,-90\n",
                               "f.csv");
    // Three rows make two scans, kept in order of first appearance: 7 comes before 3.
    ASSERT_EQ(fps.size(), 2u);
    EXPECT_FLOAT_EQ(fps[0].x_cm, 100.5f);
    EXPECT_FLOAT_EQ(fps[0].y_cm, -20);
    EXPECT_FLOAT_EQ(fps[0].z_cm, 380);
    ASSERT_EQ(fps[0].readings.size(), 2u);
    EXPECT_EQ(fps[0].readings[0].mac, MACAddress("20:23:00:00:00:01").asLong());
    EXPECT_FLOAT_EQ(fps[0].readings[0].rssi_dBm, -68.5f);
    EXPECT_EQ(fps[0].readings[1].mac, MACAddress("20:23:00:00:00:80").asLong());
    EXPECT_EQ(fps[1].readings.size(), 1u);

    const std::string text = FingerprintFile::format(fps, {"a comment"});
    EXPECT_EQ(text.rfind("# a comment\n" + HEADER, 0), 0u) << text;
    // Scan numbers are not kept: format() numbers by position, so scan 3, second in the list, is
    // written as 2.
    EXPECT_NE(text.find("\n2,0.0,0.0,0.0,aa:bb:cc:dd:ee:ff,-90.0\n"), std::string::npos) << text;
    // Equality survives the one-decimal output because no input value has more than one decimal,
    // such as 100.5 and -68.5.
    EXPECT_EQ(FingerprintFile::parse(text, "again.csv"), fps);
}

TEST(FingerprintFile, MalformedRowsNameTheLineAndWhatWasExpected) {
    const std::string row = "1,0,0,0,20:23:00:00:00:01,-60\n";
    struct Case {
        std::string text, message;
    };
    const std::vector<Case> cases = {
        {"", "f.csv:1: expected the header line 'scan,x_cm,y_cm,z_cm,address,rssi_dbm', got the end"},
        {"scan,x,y\n", "f.csv:1: expected the header line"},
        {HEADER + "1,0,0,0,20:23:00:00:00:01\n", "f.csv:2: expected 6 fields"},
        {HEADER + "x,0,0,0,20:23:00:00:00:01,-60\n", "f.csv:2: scan: expected a whole number"},
        {HEADER + "1,0,zero,0,20:23:00:00:00:01,-60\n", "f.csv:2: y_cm: expected a number"},
        {HEADER + "1,0,0,0,20:23:00:00:01,-60\n", "f.csv:2: address: expected six two-digit"},
        {HEADER + "1,0,0,0,20:23:00:00:00:01,40\n", "f.csv:2: rssi_dbm: expected a number from -150 to 30"},
        {HEADER + row + "1,0,0,0,20:23:00:00:00:01,-70\n",
         "f.csv:3: the address 20:23:00:00:00:01 is read twice"},
        {HEADER + row + "1,5,0,0,20:23:00:00:00:02,-70\n",
         "f.csv:3: scan 1 has another position than on line 2"},
        {HEADER + row + "2,0,0,0,20:23:00:00:00:01,-60\n" + row,
         "f.csv:4: scan 1 began on line 2 and was followed by another"},
    };
    for (const Case& c : cases) {
        try {
            FingerprintFile::parse(c.text, "f.csv");
            // Reached only when parse() returns without throwing. The failure is non-fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SiteError& e) {
            // A substring match lets a case give just the start of a longer message.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

} // namespace
