// The survey file: what is written reads back with the same columns in the
// same order, and a damaged file is refused naming file:line.

#include "app/radio/calibration/SurveyCsv.h"

#include "tests/support/TempSvg.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using calibration::SurveyCsv;
using calibration::SurveyRow;

// Checks the survey file in both directions: rows go through SurveyCsv::format to text, through a
// temporary file, and back through SurveyCsv::read. The text is compared in full, so column order,
// decimals and empty fields are all pinned. What comes back holds the rounded values of the text,
// not those the rows were built with. The second test feeds read() one damaged text per case and
// matches the start of the message and the expectation named in it.
TEST(SurveyCsv, WrittenRowsReadBackInOrderWithEveryColumn) {
    SurveyRow wifi{"wifi", "00:04:96:6b:64:99", "fit n=12 rmse=4.2dB", 290.4, -1300.6, 1060.0, "", -46.04,
                   2.705};
    SurveyRow named{"wifi", "00:04:96:6b:70:c9", "", 290, 3930, std::nullopt, "-1", -50, 3.1};
    SurveyRow beacon{"beacon", "6F:5F:39:0C:51:E4", "", 7829, 3916, 200.0, "", -81, 1.5};
    const std::string text = SurveyCsv::format({wifi, named, beacon}, {"learnt from 2 recordings"});
    // Rounding happens on writing: 290.4 becomes 290, -1300.6 becomes -1301, -46.04 becomes -46.0
    // and 2.705 becomes 2.71. A height that is not set leaves its field empty.
    EXPECT_EQ(text, "# learnt from 2 recordings\n"
                    "kind,address,label,x_cm,y_cm,z_cm,storey,tx_dbm,path_loss_exponent\n"
                    "wifi,00:04:96:6b:64:99,fit n=12 rmse=4.2dB,290,-1301,1060,,-46.0,2.71\n"
                    "wifi,00:04:96:6b:70:c9,,290,3930,,-1,-50.0,3.10\n"
                    "beacon,6F:5F:39:0C:51:E4,,7829,3916,200,,-81.0,1.50\n");
    const TempSvg f(text);
    const std::vector<SurveyRow> back = SurveyCsv::read(f.getPath());
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].kind, "wifi");
    EXPECT_EQ(back[0].address, "00:04:96:6b:64:99");
    EXPECT_EQ(back[0].label, "fit n=12 rmse=4.2dB");
    EXPECT_DOUBLE_EQ(back[0].x_cm, 290);
    EXPECT_DOUBLE_EQ(back[0].y_cm, -1301);
    EXPECT_EQ(back[0].z_cm, 1060.0);
    EXPECT_EQ(back[0].storey, "");
    EXPECT_FLOAT_EQ(back[0].tx_dBm, -46.0f);
    EXPECT_FLOAT_EQ(back[0].exponent, 2.71f);
    EXPECT_EQ(back[0].line, 3u);
    EXPECT_FALSE(back[1].z_cm);
    EXPECT_EQ(back[1].storey, "-1");
    EXPECT_EQ(back[2].kind, "beacon");
    EXPECT_EQ(back[2].line, 5u);
}

TEST(SurveyCsv, DamagedFilesAreRefusedNamingTheLine) {
    const std::string header = "kind,address,label,x_cm,y_cm,z_cm,storey,tx_dbm,path_loss_exponent\n";
    const std::string good = "wifi,00:04:96:6b:64:99,,290,1300,0,,-46,2.7\n";
    struct Case {
        std::string text, where, expected;
    };
    const Case cases[] = {
        {"kind,address\n", ":1:", "expected the header line"},
        {header + good + "wifi,00:04:96:6B:64:99,,1,2,0,,-46,2.7\n", ":3:", "is already given on line 2"},
        {header + "router,00:04:96:6b:64:99,,1,2,0,,-46,2.7\n",
         ":2:", "expected kind \"wifi\" or \"beacon\""},
        {header + "wifi,00:04:96:6b:64,,1,2,0,,-46,2.7\n", ":2:", "expected a 17-character address"},
        {header + "wifi,00:04:96:6b:64:99,,1,2,0,3,-46,2.7\n",
         ":2:", "expected exactly one of z_cm and storey"},
        {header + "wifi,00:04:96:6b:64:99,,1,2,,,-46,2.7\n",
         ":2:", "expected exactly one of z_cm and storey"},
        {header + "wifi,00:04:96:6b:64:99,,1,2,0,,40,2.7\n", ":2:", "expected tx_dbm from -150 to 30"},
        {header + "wifi,00:04:96:6b:64:99,,1,2,0,,-46,0\n", ":2:", "expected path_loss_exponent above 0"},
        {header + "wifi,00:04:96:6b:64:99,a,b,1,2,0,,-46,2.7\n", ":2:", "expected 9 comma-separated fields"},
        {header + "wifi,00:04:96:6b:64:99,,x,2,0,,-46,2.7\n", ":2:", "expected x_cm as a decimal number"},
    };
    for (const Case& c : cases) {
        const TempSvg f(c.text);
        const std::string msg = thrown([&] { SurveyCsv::read(f.getPath()); });
        // rfind with position 0 can match only at the very start, so the message has to begin with
        // the path and the line.
        EXPECT_EQ(msg.rfind(f.getPath() + c.where, 0), 0u) << c.text << ": " << msg;
        EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
    }
}

} // namespace
