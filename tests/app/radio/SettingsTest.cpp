/*
 * Checks the address type that keys the survey, then the survey tables of Settings themselves.
 * Text addresses are parsed into a 48-bit number, which makes lookups independent of letter case
 * and separator. Access points and beacons live in separate tables, and adding a known address
 * overwrites its record. The fixture creates new Settings for each test, so records added in one
 * do not show up in another.
 */
#include "app/radio/Settings.h"
#include "app/observation/MACAddress.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MACAddressTest, FirstOctetIsTheLowestByte) {
    EXPECT_EQ(MACAddress("00:04:96:6b:64:99").asLong(), 0x99646B960400ull);
    // The two addresses differ in the first octet only, so the XOR leaves just the lowest byte.
    EXPECT_EQ(MACAddress("01:04:96:6b:64:99").asLong() ^ MACAddress("00:04:96:6b:64:99").asLong(), 0x01ull);
    const MACAddress a("ab:cd:ef:01:23:45");
    // The fields count down while the text is read: h5 takes the first octet and h0 the last.
    EXPECT_EQ(a.value.h5, 0xAB);
    EXPECT_EQ(a.value.h0, 0x45);
    EXPECT_EQ(MACAddress().asLong(), 0u);
}

TEST(MACAddressTest, CaseAndSeparatorsDoNotMatter) {
    const MACAddress a("00:04:96:6C:6E:F9");
    EXPECT_EQ(a, MACAddress("00:04:96:6c:6e:f9"));
    EXPECT_EQ(a, MACAddress("00-04-96-6C-6E-F9"));
    // Equal addresses must hash equally to be found in a hash table; hashing the number ensures
    // this for any spelling.
    EXPECT_EQ(std::hash<MACAddress>()(a), std::hash<uint64_t>()(a.asLong()));
    EXPECT_FALSE(a == MACAddress("00:04:96:6C:6E:F8"));
}

TEST(MACAddressTest, OnlySeventeenCharactersParse) {
    // The three inputs have 16, 18 and 0 characters, one short, one over and none.
    for (const std::string bad : {"00:04:96:6b:64:9", "00:04:96:6b:64:990", ""}) {
        try {
            // The constructor throws a std::string, not a std::exception, so the handler has to
            // catch that type. Reaching the next statement means that nothing was thrown.
            MACAddress m(bad);
            ADD_FAILURE() << "'" << bad << "' parsed";
        } catch (const std::string& e) {
            EXPECT_EQ(e, "invalid hex string length. must be 17");
        }
    }
}

TEST(MACAddressTest, HexDigitsOfBothCases) {
    const std::string digits = "0123456789abcdefABCDEF";
    // Entry i is the value of digits[i]; the last six repeat 10 to 15 for the capital letters.
    const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    for (size_t i = 0; i < digits.size(); ++i) EXPECT_EQ(MACAddress::hexCharToInt(digits[i]), values[i]);
    // The first character is the high half: 15 * 16 + 14 = 254.
    EXPECT_EQ(MACAddress::hexWordToInt('f', 'E'), 0xFE);
}

class SurveyTable : public ::testing::Test {
protected:
    Settings s;
};

// One expected access point; room is compared with the ssid of the stored record.
struct SurveyRow {
    const char* room;
    const char* mac;
    Point3 pos;
};

TEST_F(SurveyTable, AccessPointsAsSurveyed) {
    const SurveyRow rows[] = {
        {"i.3.20", "00:04:96:6b:64:99", {290, 1300, 1060}},
        {"i.3.25", "00:04:96:6b:70:c9", {290, 3930, 1060}},
        {"i.3.16", "00:04:96:6b:82:79", {1860, 3400, 1060}},
        {"i.3.39", "00:04:96:77:ed:f9", {4700, 4850, 1060}},
        {"i.3.3", "00:04:96:77:ed:69", {6460, 3400, 1060}},
        {"I.2.1", "00:04:96:6c:3a:a9", {6750, 3350, 720}},
        {"I.2.9", "00:04:96:6b:bf:f9", {3000, 3350, 720}},
        {"I.2.15", "00:04:96:77:ec:a9", {290, 750, 720}},
        {"I.2.19", "00:04:96:6b:0c:c9", {300, 4000, 720}},
        {"I.2.34", "00:04:96:6b:db:69", {4320, 4780, 720}},
        {"I.1.2", "00:04:96:6c:cf:19", {6150, 3420, 380}},
        {"I.1.9", "00:04:96:7d:07:79", {1800, 3300, 380}},
        {"I.1.17", "00:04:96:69:48:c9", {1500, 300, 380}},
        {"I.1.21", "00:04:96:77:eb:99", {500, 1700, 380}},
        {"I.1.30", "00:04:96:6b:45:59", {800, 4800, 380}},
        {"I.1.43", "00:04:96:77:ed:89", {4600, 4800, 380}},
        {"I.0.27", "00:04:96:6C:6E:F9", {530, 4970, 0}},
        {"I.0.17", "00:04:96:6C:A5:39", {1030, 270, 0}},
        {"I.0.9", "00:04:96:6C:A4:A9", {1660, 2780, 0}},
        {"I.0.7", "00:04:96:77:EE:69", {3560, 3380, 0}},
        {"I.0.xx", "00:04:96:6B:46:09", {6860, 3690, 0}},
        {"I.0.36", "00:04:96:6C:5E:39", {4480, 4800, 0}},
    };
    // The size check catches records missing from the rows below, while the loop catches rows
    // missing from the table.
    EXPECT_EQ(s.aps.size(), std::size(rows));
    for (const SurveyRow& row : rows) {
        const PositionedWifiAP* ap = s.getAP(MACAddress(row.mac));
        ASSERT_NE(ap, nullptr) << row.mac;
        EXPECT_EQ(ap->ssid, row.room);
        // The cast compares the position alone, through the Point3 base of the record.
        EXPECT_EQ(static_cast<const Point3&>(*ap), row.pos) << row.room;
        EXPECT_FLOAT_EQ(ap->tx, -46.0f);
        EXPECT_FLOAT_EQ(ap->pl, 2.7f);
    }
    // row 17 looked up in lower case
    const PositionedWifiAP* row17 = s.getAP(MACAddress("00:04:96:6c:6e:f9"));
    ASSERT_NE(row17, nullptr);
    EXPECT_EQ(row17->ssid, "I.0.27");
}

TEST_F(SurveyTable, BeaconsAsSurveyed) {
    EXPECT_EQ(s.beacons.size(), 3u);
    const PositionedBeacon* b1 = s.getBeacon(MACAddress("48:EF:8D:77:66:DF"));
    const PositionedBeacon* b2 = s.getBeacon(MACAddress("6F:5F:39:0C:51:E4"));
    const PositionedBeacon* b3 = s.getBeacon(MACAddress("49:23:D8:7F:E8:D2"));
    // All three lookups must succeed before the pointers are dereferenced below.
    ASSERT_TRUE(b1 && b2 && b3);
    EXPECT_EQ(static_cast<const Point3&>(*b1), Point3(6984, 4526, 720));
    EXPECT_EQ(static_cast<const Point3&>(*b2), Point3(7829, 3916, 200));
    EXPECT_EQ(static_cast<const Point3&>(*b3), Point3(6946, 4536, 380));
    for (const PositionedBeacon* b : {b1, b2, b3}) {
        EXPECT_FLOAT_EQ(b->tx, -81.0f);
        EXPECT_FLOAT_EQ(b->pl, 1.5f);
    }
}

// An address known to one table must give null from the other, as must an address in neither.
TEST_F(SurveyTable, AccessPointsAndBeaconsAreSeparate) {
    EXPECT_EQ(s.getBeacon(MACAddress("00:04:96:6b:64:99")), nullptr);
    EXPECT_EQ(s.getAP(MACAddress("48:EF:8D:77:66:DF")), nullptr);
    EXPECT_EQ(s.getAP(MACAddress("00:00:00:00:00:00")), nullptr);
}

// The address is already in the survey, so both calls replace a record and the count stays at 22.
// The second call writes one digit in upper case, which must still reach the same record.
TEST_F(SurveyTable, AddingAnAddressAgainReplacesItsRecord) {
    s.addAP("00:04:96:6b:64:99", "first", 1, 2, 380, -40, 2.0);
    s.addAP("00:04:96:6B:64:99", "second", 3, 4, 720, -50, 3.0);
    const PositionedWifiAP* ap = s.getAP(MACAddress("00:04:96:6b:64:99"));
    ASSERT_NE(ap, nullptr);
    EXPECT_EQ(ap->ssid, "second");
    EXPECT_EQ(static_cast<const Point3&>(*ap), Point3(3, 4, 720));
    EXPECT_FLOAT_EQ(ap->tx, -50);
    EXPECT_FLOAT_EQ(ap->pl, 3.0f);
    EXPECT_EQ(s.aps.size(), 22u);

    // Mind the argument order: addBeacon takes the power before the position, while addAP takes it
    // after the position.
    s.addBeacon("00:00:00:00:00:01", -70, 2.0, 10, 20, 30);
    const PositionedBeacon* b = s.getBeacon(MACAddress("00:00:00:00:00:01"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(static_cast<const Point3&>(*b), Point3(10, 20, 30));
    EXPECT_FLOAT_EQ(b->tx, -70);
}

} // namespace
