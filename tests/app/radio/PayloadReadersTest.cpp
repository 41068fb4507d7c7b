/*
 * Feeds hand-written log payloads to the WiFi, beacon, orientation and barometer readers and
 * checks both what they parse and how they refuse. A payload is wrapped by line(), which fixes the
 * file name and line number that a refusal must quote. Tables of bad payloads run through
 * expectRejected; outOfRange builds such tables for values that parse as numbers but are
 * implausible. The range tests also read the boundary values, which pins a limit from both sides.
 * The beacon cases depend on the survey the reader consults, so their addresses are chosen as
 * surveyed or not.
 */
#include "app/baro/BarometerSensorReader.h"
#include "app/radio/BeaconSensorReader.h"
#include "app/radio/OrientationSensorReader.h"
#include "app/radio/WiFiSensorReader.h"
#include "tests/support/BundledSite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using ::testing::HasSubstr;

namespace {

// The file name and line number are constants because expectRejected searches the message for
// "walk/log.txt:42:"; changing them here means changing them there. Tests that check the time pass
// their own ts instead of the default.
SensorEntry line(const int idx, const std::string& data, const uint64_t ts = 1234) {
    SensorEntry se;
    se.ts = ts;
    se.idx = idx;
    se.data = data;
    se.file = "walk/log.txt";
    se.line = 42;
    return se;
}

// A row of a refusal table. With an empty mentions list the message would be checked for the place
// alone.
struct BadPayload {
    std::string data;
    // texts the message must contain besides the file and line
    std::vector<std::string> mentions;
};

// Only a SensorFileError counts as a refusal; an exception of another type is not caught here and
// ends the test. ADD_FAILURE and EXPECT_THAT do not stop the loop, so one run reports all the
// failing rows, with the payload printed to tell them apart.
void expectRejected(const std::function<void(const SensorEntry&)>& parse, const int idx,
                    const std::vector<BadPayload>& cases) {
    for (const BadPayload& c : cases) {
        try {
            parse(line(idx, c.data));
            ADD_FAILURE() << "accepted '" << c.data << "'";
        } catch (const SensorFileError& e) {
            EXPECT_THAT(e.what(), HasSubstr("walk/log.txt:42:")) << c.data;
            for (const std::string& m : c.mentions) EXPECT_THAT(e.what(), HasSubstr(m)) << c.data;
        }
    }
}

// A group is address, frequency and RSSI, with ';' after the RSSI too. The timestamp belongs to
// the log line, so both entries get 777.
TEST(WiFiPayload, GroupsBecomeEntriesInPayloadOrder) {
    const WiFiObservation obs =
        WiFiSensorReader::readWifi(line(8, "00:04:96:6b:64:99;2437;-67;00:04:96:6b:70:c9;5180;-80;", 777));
    // Fatal on a mismatch, because the checks below index both entries.
    ASSERT_EQ(obs.entries.size(), 2u);
    EXPECT_EQ(obs.entries[0].ts, 777u);
    EXPECT_EQ(obs.entries[0].mac, "00:04:96:6b:64:99");
    EXPECT_EQ(obs.entries[0].freq, 2437);
    EXPECT_EQ(obs.entries[0].rssi, -67);
    EXPECT_EQ(obs.entries[1].ts, 777u);
    EXPECT_EQ(obs.entries[1].mac, "00:04:96:6b:70:c9");
    EXPECT_EQ(obs.entries[1].freq, 5180);
    EXPECT_EQ(obs.entries[1].rssi, -80);

    // An empty payload is a scan that found nothing, not an error. The beacon reader, in contrast,
    // refuses an empty payload.
    EXPECT_TRUE(WiFiSensorReader::readWifi(line(8, "")).entries.empty());
}

// The quoted remainder shows where the reader stood when it gave up. In "24370" the four-character
// frequency field takes "2437", so the text at the expected separator is "0;-67;". An RSSI of
// 99999999999 consists of digits but does not fit an int, and is refused with the same message as
// "-6x7".
TEST(WiFiPayload, BrokenGrammarIsRejectedWithItsPlace) {
    // A complete group put before some cases, so that the error lies in the second group: a good
    // start must not save the payload.
    const std::string g = "00:04:96:6b:64:99;2437;-67;";
    expectRejected([](const SensorEntry& se) { WiFiSensorReader::readWifi(se); }, 8,
                   {
                       // the RSSI of the last group is not followed by ';'
                       {g + "00:04:96:6b:70:c9;5180;-80", {"tmp[0] == ';'", "RSSI", "\"-80\""}},
                       // a five-digit frequency breaks the fixed field at the separator
                       {"00:04:96:6b:64:99;24370;-67;", {"tmp[0] == ';'", "frequency", "\"0;-67;\""}},
                       {"00:04:96:6b:64:99X2437;-67;", {"tmp[0] == ';'", "address", "\"X2437;-67;\""}},
                       // groups cut short
                       {g + "00:04:96", {"17-character address", "\"00:04:96\""}},
                       {"00:04:96:6b:64:99", {"tmp[0] == ';'"}},
                       {"00:04:96:6b:64:99;24", {"4-character frequency", "\"24\""}},
                       {"00:04:96:6b:64:99;2437", {"tmp[0] == ';'", "found the end"}},
                       // fields that are no decimal integers
                       {"00:04:96:6b:64:99;24a7;-67;", {"frequency must be a decimal integer", "\"24a7\""}},
                       {"00:04:96:6b:64:99;2437;;", {"RSSI must be a decimal integer"}},
                       {"00:04:96:6b:64:99;2437;-6x7;", {"RSSI must be a decimal integer", "\"-6x7\""}},
                       {"00:04:96:6b:64:99;2437;99999999999;", {"RSSI must be a decimal integer"}},
                   });
}

// A beacon payload is one address, ';' and the RSSI, with no closing ';' needed.
TEST(BeaconPayload, SightingOfASurveyedBeacon) {
    const BeaconObservationEntry e = BeaconSensorReader::getBeacon(line(9, "48:EF:8D:77:66:DF;-71", 5000));
    EXPECT_EQ(e.ts, 5000u);
    EXPECT_EQ(e.mac, "48:EF:8D:77:66:DF");
    EXPECT_EQ(e.rssi, -71);
    // characters after the number are ignored; case does not matter for the survey
    const BeaconObservationEntry lower = BeaconSensorReader::getBeacon(line(9, "48:ef:8d:77:66:df;-80dBm"));
    // The survey lookup ignores case, but the entry keeps the address as the payload spells it.
    EXPECT_EQ(lower.mac, "48:ef:8d:77:66:df");
    EXPECT_EQ(lower.rssi, -80);
}

// A well-formed sighting of a beacon outside the survey is not an error. It comes back as an entry
// with time 0, no address and RSSI 0, so the empty address tells it from a real sighting. The
// first address is a surveyed access point, which does not make it a known beacon.
TEST(BeaconPayload, UnsurveyedBeaconGivesTheEmptyEntry) {
    for (const std::string data : {"00:04:96:6b:64:99;-60", "11:22:33:44:55:66;-60"}) {
        const BeaconObservationEntry e = BeaconSensorReader::getBeacon(line(9, data));
        EXPECT_EQ(e.ts, 0u);
        EXPECT_EQ(e.mac, "");
        EXPECT_EQ(e.rssi, 0);
    }
}

// Text may follow the number but not precede it: "-80dBm" is read above, "x-71" is refused here. A
// lone "-" and a number too large for an int end in the same message as a missing number.
TEST(BeaconPayload, MalformedPayloadsAreRejectedWithTheirPlace) {
    expectRejected([](const SensorEntry& se) { BeaconSensorReader::getBeacon(se); }, 9,
                   {
                       {"48:EF:8D:77:66", {"17-character address", "\"48:EF:8D:77:66\""}},
                       {"", {"17-character address"}},
                       {"48:EF:8D:77:66:DF", {"tmp[0] == ';'", "found the end"}},
                       {"48:EF:8D:77:66:DF,-71", {"tmp[0] == ';'", "\",-71\""}},
                       {"48:EF:8D:77:66:DF;", {"decimal integer"}},
                       {"48:EF:8D:77:66:DF;x-71", {"decimal integer", "\"x-71\""}},
                       {"48:EF:8D:77:66:DF;-", {"decimal integer"}},
                       {"48:EF:8D:77:66:DF;-99999999999", {"decimal integer"}},
                   });
}

// The third value needs its ';' as well, and what follows it is ignored, as "rest;4" shows.
// Exponents and a missing leading zero are accepted: "1e2" is 100 and ".5" is 0.5.
TEST(OrientationPayload, ThreeValuesEachFollowedBySemicolon) {
    const OrientationObservation o = OrientationSensorReader::read(line(6, "1.5;-2;3;"));
    EXPECT_FLOAT_EQ(o.values[0], 1.5f);
    EXPECT_FLOAT_EQ(o.values[1], -2.0f);
    EXPECT_FLOAT_EQ(o.values[2], 3.0f);
    const OrientationObservation more = OrientationSensorReader::read(line(6, "1e2;.5;-0.25;rest;4"));
    EXPECT_FLOAT_EQ(more.values[0], 100.0f);
    EXPECT_FLOAT_EQ(more.values[1], 0.5f);
    EXPECT_FLOAT_EQ(more.values[2], -0.25f);
}

// The position named in the message tells which separator is missing: in "1.5;-2" the first is
// found, so pos2 fails and "-2" is quoted. ";;;" has its three separators and therefore fails on
// the first number instead. "nan" is refused although the standard float parsers accept it.
TEST(OrientationPayload, MissingSeparatorsAndNumbersAreRejected) {
    expectRejected([](const SensorEntry& se) { OrientationSensorReader::read(se); }, 6,
                   {
                       {"1.5", {"pos1 != std::string::npos"}},
                       {"1.5;-2", {"pos2 != std::string::npos", "\"-2\""}},
                       {"1.5;-2;3", {"pos3 != std::string::npos", "\"3\""}},
                       {";;;", {"value 1 must start with a decimal number"}},
                       {"1;x;3;", {"value 2", "\"x\""}},
                       {"1;2;nan;", {"value 3", "\"nan\""}},
                   });
}

// Sensor values no phone can record are refused with the value and the
// accepted range; the values at the edges of each range are still read.

const std::string AP = "00:04:96:6b:64:99";
// Surveyed as a beacon, so getBeacon returns its reading and not the empty entry.
const std::string BEACON = "48:EF:8D:77:66:DF";

// The cases of one range: each payload holds the value quoted after it.
std::vector<BadPayload> outOfRange(const std::string& range,
                                   const std::vector<std::pair<std::string, std::string>>& payloads) {
    std::vector<BadPayload> cases;
    // The closing quote is part of the expected text, so a message that found "12" does not pass
    // for the value 1. The value is compared as text: for "+12" the message must keep the sign,
    // which a printed number would lose.
    for (const auto& [data, value] : payloads) cases.push_back({data, {range, "found \"" + value + "\""}});
    return cases;
}

// -2000000000 fits an int and passes the number check, so the range check has to stop it. The last
// case has a valid first group: one bad value refuses the whole scan instead of shortening it.
TEST(PlausibleValues, WiFiRssiAboveZeroOrFarBelowTheNoiseIsRefused) {
    expectRejected(
        [](const SensorEntry& se) { WiFiSensorReader::readWifi(se); }, 8,
        outOfRange("the RSSI must lie from -150 to 0 dBm", {
                                                               {AP + ";2437;1;", "1"},
                                                               {AP + ";2437;+12;", "+12"},
                                                               {AP + ";2437;-151;", "-151"},
                                                               {AP + ";2437;-2000000000;", "-2000000000"},
                                                               // in a later group
                                                               {AP + ";2437;-67;" + AP + ";5180;67;", "67"},
                                                           }));
    // Both limits are inclusive. The same address appears twice in this scan and gives two
    // entries; the reader does not merge duplicates.
    const WiFiObservation edges = WiFiSensorReader::readWifi(line(8, AP + ";2437;0;" + AP + ";2437;-150;"));
    ASSERT_EQ(edges.entries.size(), 2u);
    EXPECT_EQ(edges.entries[0].rssi, 0);
    EXPECT_EQ(edges.entries[1].rssi, -150);
}

// The frequency field is four characters wide whatever they are, so "-243" and "+000" get through
// as integers and are stopped by their value.
TEST(PlausibleValues, WiFiFrequencyMustBePositive) {
    expectRejected(
        [](const SensorEntry& se) { WiFiSensorReader::readWifi(se); }, 8,
        outOfRange("the frequency must be a positive number of MHz",
                   {{AP + ";0000;-67;", "0000"}, {AP + ";-243;-67;", "-243"}, {AP + ";+000;-67;", "+000"}}));
    // Leading zeros are read as decimal, which makes "0001" the smallest frequency accepted.
    EXPECT_EQ(WiFiSensorReader::readWifi(line(8, AP + ";0001;-67;")).entries.at(0).freq, 1);
}

// The range check must not depend on the survey lookup. If unknown beacons returned early, the
// second address would give the empty entry for an RSSI of 5 instead of an error.
TEST(PlausibleValues, BeaconRssiIsCheckedWhetherTheSurveyHoldsTheBeaconOrNot) {
    for (const std::string& mac : {BEACON, std::string("11:22:33:44:55:66")}) {
        SCOPED_TRACE(mac);
        expectRejected([](const SensorEntry& se) { BeaconSensorReader::getBeacon(se); }, 9,
                       outOfRange("the RSSI must lie from -150 to 0 dBm",
                                  {{mac + ";5", "5"}, {mac + ";+1dBm", "+1dBm"}, {mac + ";-151", "-151"}}));
    }
    EXPECT_EQ(BeaconSensorReader::getBeacon(line(9, BEACON + ";0")).rssi, 0);
    EXPECT_EQ(BeaconSensorReader::getBeacon(line(9, BEACON + ";-150")).rssi, -150);
}

// The bad value stands in a different position in each case, so the three angles are checked
// separately. "1e6" must be quoted as written, not as 1000000.
TEST(PlausibleValues, OrientationAnglesBeyondAFullTurnAreRefused) {
    expectRejected([](const SensorEntry& se) { OrientationSensorReader::read(se); }, 6,
                   outOfRange("must lie from -360 to 360 degrees",
                              {{"361;0;0;", "361"}, {"0;-360.5;0;", "-360.5"}, {"0;0;1e6;", "1e6"}}));
    const OrientationObservation edges = OrientationSensorReader::read(line(6, "360;-360;0;"));
    // Exact comparison works because 360 has an exact float representation.
    EXPECT_EQ(edges.values[0], 360.0f);
    EXPECT_EQ(edges.values[1], -360.0f);
}

// Each case gets a new reader, so its payload is the first reading and falls into the skipped
// span; it must be checked before it is skipped. For "1260.01hPa" the message quotes the number
// without its unit, unlike the beacon's "+1dBm".
TEST(PlausibleValues, PressureOutsideThePhoneBarometersRangeIsRefused) {
    // also while the first 3 s of readings are skipped
    expectRejected([](const SensorEntry& se) { BarometerSensorReader().readBarometer(se); }, 5,
                   outOfRange("the pressure must lie from 260 to 1260 hPa", {{"0", "0"},
                                                                             {"-1013.25", "-1013.25"},
                                                                             {"259.9", "259.9"},
                                                                             {"1260.01hPa", "1260.01"},
                                                                             {"101325", "101325"}}));
    // parsePressure is static and returns the value itself, so the edges can be read without the
    // skipping of a reader object.
    EXPECT_EQ(BarometerSensorReader::parsePressure(line(5, "260")), 260.0f);
    EXPECT_EQ(BarometerSensorReader::parsePressure(line(5, "1260")), 1260.0f);
}

} // namespace
