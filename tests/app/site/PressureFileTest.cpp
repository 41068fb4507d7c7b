// The pressure reference of a site: rows of the site's storeys read back as
// written, every fault of a row named with its line, and the site key that
// names the file, whose faults name the key.

#include "app/site/PressureFile.h"
#include "app/site/SiteFile.h"
#include "tests/app/site/SiteTestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the pressure reference in three steps: written and parsed again, parsed with one fault at
// a time, and read through the site file. The parser takes its text, a file name used only in
// messages here, and the site's storeys, so the first two tests touch no files. The last test
// writes real files into a site folder, because the key leads from the site file to the reference.
std::vector<SiteStorey> storeys() {
    std::vector<SiteStorey> res(3);
    res[0].name = "B";
    res[1].name = "G";
    res[2].name = "1";
    return res;
}

const std::string HEADER = "storey,hpa,samples,walks,first_ms,last_ms\n";

std::string faultOf(const std::string& rows) {
    try {
        PressureFile::parse(HEADER + rows, "p.csv", storeys());
    } catch (const SiteError& e) {
        return e.what();
    }
    return "";
}

TEST(PressureFile, ReadsBackWhatItWritesWithoutTheStoreysWithoutSamples) {
    // "B" has 0 samples and is left out when written, so two rows come back and "1" moves from
    // index 2 to index 1.
    const std::vector<StoreyPressure> rows = {
        {"G", 1001.2345, 120, 2, 1000, 5000}, {"B", 1001.6, 0, 0, 0, 0}, {"1", 1000.8765, 40, 1, 2000, 3000}};
    const std::string text = PressureFile::format(rows, {"learnt from two walks"});
    EXPECT_EQ(text.substr(0, 24), "# learnt from two walks\n");
    const std::vector<StoreyPressure> back = PressureFile::parse(text, "p.csv", storeys());
    ASSERT_EQ(back.size(), 2u) << text;
    EXPECT_EQ(back[0].storey, "G");
    // Leaves room for a value rounded to three decimals, which is off by 0.0005 at most.
    EXPECT_NEAR(back[0].hPa, 1001.2345, 0.0006);
    EXPECT_EQ(back[0].samples, 120u);
    EXPECT_EQ(back[0].walks, 2u);
    EXPECT_EQ(back[0].first_ms, 1000u);
    EXPECT_EQ(back[0].last_ms, 5000u);
    EXPECT_EQ(back[1].storey, "1");
    EXPECT_EQ(back[1].last_ms, 3000u);
}

TEST(PressureFile, EveryFaultOfARowNamesItsLine) {
    // The sound row comes first: the faulty rows below differ from it in little, so it shows that
    // the rest of the row is accepted.
    EXPECT_EQ(faultOf("G,1001,10,1,0,5\n"), "");
    EXPECT_NE(faultOf("X,1001,10,1,0,5\n")
                  .find("p.csv:2: storey: 'X' is no storey of the site; expected one of "
                        "'B', 'G', '1'"),
              std::string::npos);
    EXPECT_NE(faultOf("G,1001,10,1,0,5\nG,1000,10,1,0,5\n").find("p.csv:3: storey 'G' given twice"),
              std::string::npos);
    EXPECT_NE(faultOf("G,100,10,1,0,5\n").find("p.csv:2: hpa: expected a number from 260 to 1260"),
              std::string::npos);
    EXPECT_NE(faultOf("G,1001,0,1,0,5\n").find("p.csv:2: samples: expected a whole number from 1 up"),
              std::string::npos);
    EXPECT_NE(faultOf("G,1001,2.5,1,0,5\n").find("p.csv:2: samples:"), std::string::npos);
    // The lower bound is the row's own first_ms, here 9, so a last sample cannot come before the
    // first.
    EXPECT_NE(faultOf("G,1001,10,1,9,5\n").find("p.csv:2: last_ms: expected a whole number from 9 up"),
              std::string::npos);
    EXPECT_NE(faultOf("G,1001,10,1,0\n").find("p.csv:2: expected 6 fields"), std::string::npos);
}

TEST(PressureFile, TheSiteKeyReadsTheReferenceAndNamesItsFaults) {
    const std::string withKey = "pressure = \"pressure.csv\"\n" + sitetest::siteText();
    {
        const sitetest::SiteFolder f(withKey);
        f.dir.write("pressure.csv", HEADER + "G,1001.5,10,1,0,5\n");
        const Site site = SiteFile::read(f.site);
        ASSERT_EQ(site.pressure.size(), 1u);
        EXPECT_EQ(site.pressure[0].storey, "G");
        EXPECT_EQ(site.pressureFile, f.dir.getPath() + "/pressure.csv");
    }
    {
        // No pressure.csv is written here, so the key names a file that is not there.
        const sitetest::SiteFolder f(withKey);
        try {
            SiteFile::read(f.site);
            ADD_FAILURE() << "a missing pressure reference was read";
        } catch (const SiteError& e) {
            EXPECT_NE(std::string(e.what()).find("pressure"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(":1:"), std::string::npos) << e.what();
        }
    }
    const sitetest::SiteFolder without;
    EXPECT_TRUE(SiteFile::read(without.site).pressure.empty());
}

} // namespace
