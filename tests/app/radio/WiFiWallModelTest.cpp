// The parameters of the radio models and the wall-aware WiFi model, on a
// hand-made storey with walls between an access point and a node.

#include "app/building/Helper.h"
#include "app/method/Method.h"
#include "app/radio/Settings.h"
#include "app/radio/MethodModels.h"
#include "app/radio/WallCounter.h"
#include "app/radio/WiFiEvaluation.h"
#include "positioning/Exception.h"
#include "positioning/floorplan/WallCrossings.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// surveyed access point on storey 3 at (290, 1300, 1060), -46 dBm at 1 m, exponent 2.7
const std::string AP1 = "00:04:96:6b:64:99";
const Point3 AP1_cm(290, 1300, 1060);
// what the defined model expects 10 m from it on its storey, in the survey's single precision
const double RSSI_10M = WiFiEvaluation::distanceToRssi(-46.0f, 10.0f, 2.7f);
// beacon on storey 2 at (6984, 4526, 720)
const std::string B1 = "48:EF:8D:77:66:DF";

double density(const double sigma) {
    return 1.0 / (sigma * std::sqrt(2.0 * std::numbers::pi));
}

MyState at(const float x, const float y, const float z) {
    MyState s;
    s.pCur = Point3(x, y, z);
    return s;
}

MyState onNode(const MyGridNode& node) {
    MyState s;
    s.pCur = static_cast<Point3>(node);
    s.walkState.node = &node;
    return s;
}

MyGridNode node(const int idx, const float x, const float y, const float z) {
    MyGridNode n(x, y, z);
    n._idx = idx;
    return n;
}

WiFiObservation scan(const int rssi) {
    WiFiObservation o;
    o.entries.emplace_back(5000, AP1, 2437, rssi);
    return o;
}

MyObservation observedAt(const uint64_t ts) {
    MyObservation o;
    o.latestSensorDataTS = ts;
    return o;
}

// Walls across the line y = 1300 from the access point toward +x on storey
// 3, at x = 400, 450, 500, ...; storeys 0 to 2 without walls.
WallCounter counterWith(const int numWalls, const int numNodes = 8) {
    std::vector<Line2> walls;
    for (int i = 0; i < numWalls; ++i) {
        const float x = 400.0f + 50.0f * i;
        walls.emplace_back(x, 1000, x, 1600);
    }
    std::vector<WallIndex> storeys = {WallIndex({}), WallIndex({}), WallIndex({}), WallIndex(walls)};
    return WallCounter(WallCrossings(std::move(storeys)), {{MACAddress(AP1), AP1_cm}}, numNodes);
}

double score(const WiFiEvaluation::Model& model, const MyState& state, const int rssi,
             const uint64_t now = 5000) {
    WiFiEvaluation eval;
    eval.model = model;
    eval.nextObservation(scan(rssi));
    return eval.getProbability(state, observedAt(now));
}

WiFiEvaluation::Model wallModel(const WallCounter& walls, const double loss_dB, const double cap_dB = 25) {
    WiFiEvaluation::Model m;
    m.walls = &walls;
    m.wallLoss_dB = loss_dB;
    m.wallLossCap_dB = cap_dB;
    return m;
}

// 10 m from the access point, on its storey, behind all walls of counterWith.
const MyGridNode BEHIND = node(3, 1290, 1300, 1060);

TEST(WiFiWallModel, ANodeBehindWallsIsWeakerByTheWallLossUpToTheCap) {
    struct Case {
        int walls;
        double loss_dB;
        double cap_dB;
        // how much weaker the expected RSSI is than without walls
        double weaker_dB;
    };
    const Case cases[] = {
        {3, 3.0, 25, 9},  {3, 4.5, 25, 13.5}, {8, 3.0, 25, 24},
        {9, 3.0, 25, 25}, {12, 3.0, 25, 25},  {3, 3.0, 5, 5},
    };
    for (const Case& c : cases) {
        const WallCounter walls = counterWith(c.walls);
        ASSERT_EQ(walls.count(0, BEHIND), c.walls);
        WiFiEvaluation::Model m = wallModel(walls, c.loss_dB, c.cap_dB);
        // the score is the density itself
        m.exponent = 1;
        for (const int rssi : {-60, -73, -90}) {
            EXPECT_NEAR(score(m, onNode(BEHIND), rssi),
                        Orvel::NormalDistribution::getProbability(RSSI_10M - c.weaker_dB, 8.0, rssi), 1e-15)
                << c.walls << " walls of " << c.loss_dB << " dB, cap " << c.cap_dB << ", rssi " << rssi;
        }
    }
}

TEST(WiFiWallModel, ThreeWallsCostThreeWallLossesAgainstTheDefinedModel) {
    const WallCounter walls = counterWith(3);
    const WiFiEvaluation::Model defined;
    for (const double loss_dB : {2.0, 3.0, 4.0}) {
        for (const int rssi : {-65, -75, -85}) {
            const int shift = static_cast<int>(3 * loss_dB);
            EXPECT_NEAR(score(wallModel(walls, loss_dB), onNode(BEHIND), rssi - shift),
                        score(defined, onNode(BEHIND), rssi), 1e-12)
                << loss_dB << " dB, rssi " << rssi;
        }
    }
}

TEST(WiFiWallModel, WithoutWallsBetweenItScoresAsTheDefinedModel) {
    const WallCounter walls = counterWith(3);
    const WiFiEvaluation::Model defined;
    // in front of the first wall, on a storey below (the wall storey's half
    // of the line ends before the first wall), and without any wall loss
    const MyGridNode front = node(0, 390, 1300, 1060);
    const MyGridNode below = node(1, 490, 1300, 720);
    for (const int rssi : {-50, -70, -95}) {
        EXPECT_EQ(score(wallModel(walls, 3), onNode(front), rssi), score(defined, onNode(front), rssi));
        EXPECT_EQ(score(wallModel(walls, 3), onNode(below), rssi), score(defined, onNode(below), rssi));
        EXPECT_EQ(score(wallModel(walls, 0), onNode(BEHIND), rssi), score(defined, onNode(BEHIND), rssi));
    }
}

TEST(WiFiWallModel, OnAnotherStoreyTheWallsOfEachStoreyOnItsShareOfTheLine) {
    // From the access point at x = 290 on storey 3 to x = 1290 on storey 2:
    // storey 3 holds the line up to x = 790, with the walls at 400 to 750 of
    // eight walls; storey 2 has none.
    const WallCounter walls = counterWith(8);
    const MyGridNode below = node(2, 1290, 1300, 720);
    EXPECT_EQ(walls.count(0, below), 8);
    const WallCounter more = counterWith(12);
    EXPECT_EQ(more.count(0, below), 8);
    EXPECT_NEAR(score(wallModel(more, 2), onNode(below), -90 - 16), score({}, onNode(below), -90), 1e-12);
}

TEST(WiFiWallModel, EachPairIsCountedOnceAndKept) {
    const WallCounter walls = counterWith(3);
    WiFiEvaluation eval;
    eval.model = wallModel(walls, 3);
    eval.nextObservation(scan(-80));
    EXPECT_EQ(walls.getNumCounted(), 0u);

    const double first = eval.getProbability(onNode(BEHIND), observedAt(5000));
    EXPECT_EQ(walls.getNumCounted(), 1u);
    // again, from another particle on the node and in a later scan
    EXPECT_EQ(eval.getProbability(onNode(BEHIND), observedAt(5000)), first);
    eval.nextObservation(scan(-80));
    EXPECT_EQ(eval.getProbability(onNode(BEHIND), observedAt(5000)), first);
    EXPECT_EQ(walls.getNumCounted(), 1u);

    // a state without a node and a node outside the table are counted at their position, not kept
    EXPECT_EQ(eval.getProbability(at(1290, 1300, 1060), observedAt(5000)), first);
    const MyGridNode outside = node(8, 1290, 1300, 1060);
    EXPECT_EQ(eval.getProbability(onNode(outside), observedAt(5000)), first);
    EXPECT_EQ(walls.getNumCounted(), 1u);

    const MyGridNode other = node(4, 390, 1300, 1060);
    EXPECT_NE(eval.getProbability(onNode(other), observedAt(5000)), first);
    EXPECT_EQ(walls.getNumCounted(), 2u);
}

TEST(WiFiWallModel, AnAccessPointTheCounterDoesNotHoldIsCountedAtItsPosition) {
    // the counter knows only another access point, at the same place
    std::vector<Line2> three = {{400, 1000, 400, 1600}, {450, 1000, 450, 1600}, {500, 1000, 500, 1600}};
    const WallCounter walls(WallCrossings({WallIndex({}), WallIndex({}), WallIndex({}), WallIndex(three)}),
                            {{MACAddress("00:04:96:6b:70:c9"), AP1_cm}}, 8);
    EXPECT_NEAR(score(wallModel(walls, 3), onNode(BEHIND), -82), score({}, onNode(BEHIND), -73), 1e-12);
    EXPECT_EQ(walls.getNumCounted(), 0u);
}

TEST(WiFiWallModel, TheCounterMayBeSetAfterTheScan) {
    const WallCounter walls = counterWith(3);
    WiFiEvaluation eval;
    eval.nextObservation(scan(-82));
    const double defined = eval.getProbability(onNode(BEHIND), observedAt(5000));
    eval.model = wallModel(walls, 3);
    EXPECT_NEAR(eval.getProbability(onNode(BEHIND), observedAt(5000)), score({}, onNode(BEHIND), -73), 1e-12);
    eval.model.walls = nullptr;
    EXPECT_EQ(eval.getProbability(onNode(BEHIND), observedAt(5000)), defined);
}

TEST(WiFiModelParameters, StoreyLossSigmaAndExponent) {
    WiFiEvaluation::Model m;
    // exact match 10 m away on the same storey, 1.5 s after the scan: sigma 5 + 2 × 1.5
    m.sigma_dB = 5;
    m.sigmaPerS_dB = 2;
    m.exponent = 1;
    EXPECT_NEAR(score(m, at(1290, 1300, 1060), -73, 6500), density(8), 1e-12);
    m.exponent = 0.5;
    EXPECT_NEAR(score(m, at(1290, 1300, 1060), -73, 6500), std::sqrt(density(8)), 1e-12);

    // two storeys down at 10 m in plan: a storey loss of 11 dB instead of 8 is 6 dB weaker
    WiFiEvaluation::Model storeys;
    storeys.storeyLoss_dB = 11;
    for (const int rssi : {-70, -85, -100})
        EXPECT_NEAR(score(storeys, at(1290, 1300, 380), rssi - 6), score({}, at(1290, 1300, 380), rssi),
                    1e-12);
}

TEST(BeaconModelParameters, StoreyLossAndSigma) {
    MyObservation o;
    o.beacons.entries.emplace_back(9000, B1, -81);
    o.latestSensorDataTS = 10000;
    // under the beacon: its reference power; sigma 2 + 2 × 1 s
    BeaconEvaluation eval;
    eval.model.sigma_dB = 2;
    eval.model.sigmaPerS_dB = 2;
    EXPECT_NEAR(eval.getProbability(at(6984, 4526, 720), o),
                0.15 * std::exp(0.15 * (1 + std::log(density(4)))), 1e-12);
    EXPECT_NEAR(eval.getProbability(at(6984, 4526, 720), eval.prepare(o)),
                0.15 * std::exp(0.15 * (1 + std::log(density(4)))), 1e-12);

    // a storey down: 12 dB instead of 8 is 4 dB weaker
    BeaconEvaluation defined, storeys;
    storeys.model.storeyLoss_dB = 12;
    MyObservation weaker = o;
    weaker.beacons.entries[0].rssi = -81 - 4;
    const MyState below = at(6984, 4526, 380);
    EXPECT_NEAR(storeys.getProbability(below, weaker), defined.getProbability(below, o), 1e-12);
}

TEST(RadioModelsOfAMethod, TheDefinedMethodGivesTheDefinedModels) {
    const Method defined;
    const WallCounter walls = counterWith(3);
    EXPECT_EQ(wifiModelOf(defined.wifi, nullptr), WiFiEvaluation::Model{});
    // the defined path loss has no use for walls
    EXPECT_EQ(wifiModelOf(defined.wifi, &walls), WiFiEvaluation::Model{});
    EXPECT_EQ(beaconModelOf(defined.beacons), BeaconEvaluation::Model{});
}

TEST(RadioModelsOfAMethod, EverySettingReachesItsModel) {
    Method m;
    m.wifi.model = Method::WifiModel::Walls;
    m.wifi.exponent = 0.4;
    m.wifi.storey_loss_db = 12;
    m.wifi.wall_loss_db = 2.5;
    m.wifi.wall_loss_cap_db = 20;
    m.wifi.sigma_db = 6;
    m.wifi.sigma_per_s_db = 1.5;
    m.beacons.sigma_db = 5;
    m.beacons.sigma_per_s_db = 2;
    const WallCounter walls = counterWith(3);

    const WiFiEvaluation::Model w = wifiModelOf(m.wifi, &walls);
    EXPECT_EQ(w.exponent, 0.4);
    EXPECT_EQ(w.storeyLoss_dB, 12.0f);
    EXPECT_EQ(w.walls, &walls);
    EXPECT_EQ(w.wallLoss_dB, 2.5);
    EXPECT_EQ(w.wallLossCap_dB, 20);
    EXPECT_EQ(w.sigma_dB, 6);
    EXPECT_EQ(w.sigmaPerS_dB, 1.5);
    const BeaconEvaluation::Model b = beaconModelOf(m.beacons);
    EXPECT_EQ(b.sigma_dB, 5);
    EXPECT_EQ(b.sigmaPerS_dB, 2);
    EXPECT_EQ(b.storeyLoss_dB, 8);

    EXPECT_THROW(wifiModelOf(m.wifi, nullptr), Exception);
}

// The bundled building: every surveyed access point has its row, and the
// counts are those of the walls of the storey the positions are on.
TEST(WallCounterOfTheBuilding, CountsTheWallsOfTheDrawingStoreyByStorey) {
    const Helper::VordaFloors floors =
        Helper::getFloors(std::string(ORVEL_SOURCE_DIR) + "/measurements/bergwerk/plan.svg");
    const Settings survey;
    const WallCounter counter = WallCounter::forBuilding(floors, survey, 1);
    for (const auto& [mac, ap] : survey.aps) EXPECT_GE(counter.slotOf(mac), 0) << ap->ssid;
    EXPECT_EQ(counter.slotOf(MACAddress("11:22:33:44:55:66")), -1);

    const Floor* storeys[] = {&floors.f0(), &floors.f1(), &floors.f2(), &floors.f3()};
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> x(0, 8000), y(0, 5400);
    int crossings = 0;
    for (int s = 0; s < 4; ++s) {
        const float z = static_cast<float>(Helper::getHeight(s));
        for (int i = 0; i < 50; ++i) {
            const Point3 a(x(gen), y(gen), z), b(x(gen), y(gen), z);
            const Point2 pa(a.x, a.y), pb(b.x, b.y);
            const double len_cm = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
            const double tol = WallIndex::JOINT_cm / len_cm;
            std::vector<double> ts;
            for (const Line2& w : storeys[s]->getObstacles()) {
                const std::optional<double> t = WallIndex::crossing(pa, pb, w);
                if (t && *t >= tol && *t <= 1 - tol) ts.push_back(*t);
            }
            const int walls = counter.count(a, b);
            crossings += walls;
            EXPECT_EQ(walls, WallIndex::countDistinct(ts.data(), ts.data() + ts.size(), len_cm))
                << "storey " << s;
        }
    }
    EXPECT_GT(crossings, 200);
}

} // namespace

// The walls are counted on the storeys the counter was built with: loading
// another site afterwards does not move a height to another storey.
TEST(WallCounterStoreys, CountsOnTheStoreysItWasBuiltWithWhateverSiteIsLoaded) {
    const Site bundled = Site::current();
    const WallCounter built = counterWith(3);
    const Point3 behind(600, 1300, 1060);
    ASSERT_EQ(built.count(AP1_cm, behind), 3);
    Site flat = bundled;
    for (size_t i = 1; i < flat.storeys.size(); ++i) flat.storeys[i].lowest_z_cm = 1000000;
    Site::use(flat);
    EXPECT_EQ(built.count(AP1_cm, behind), 3);
    // built now, the counter finds both on storey 0, which has no walls
    EXPECT_EQ(counterWith(3).count(AP1_cm, behind), 0);
    Site::use(bundled);
}
