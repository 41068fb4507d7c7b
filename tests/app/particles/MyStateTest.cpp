/*
 * Checks the arithmetic on MyState that a weighted average of particles needs: scale each state,
 * add it to a sum, divide by the total weight. Only position and pressure take part; node,
 * heading, old position and parent stay those of the left operand. The last test checks that a new
 * observation starts out empty.
 */
#include "app/particles/MyState.h"
#include "app/observation/MyObservation.h"

#include <gtest/gtest.h>

namespace {

// A state standing on a node, with a position before its last walk.
MyState standingOn(const MyGridNode& node, const Point3 pCur, const double hPa) {
    MyState s;
    s.pCur = pCur;
    // An old position unlike the default Point3 lets the tests tell a kept value from a reset one.
    s.pOld = Point3(-1, -2, -3);
    s.walkState = GridWalkState<MyGridNode>(&node, Heading(1.0f));
    s.hPa = hPa;
    return s;
}

TEST(MyStateTest, DefaultStateStandsNowhere) {
    const MyState s;
    EXPECT_EQ(s.pCur, Point3());
    EXPECT_EQ(s.pOld, Point3());
    EXPECT_EQ(s.walkState.node, nullptr);
    EXPECT_EQ(s.walkState.heading.getRAD(), 0.0f);
    EXPECT_EQ(s.hPa, 0.0);
    EXPECT_EQ(s.parent, MyState::NO_PARENT);
}

TEST(MyStateTest, TheParentSlotRidesAlongWithoutEnteringTheArithmetic) {
    const MyGridNode n1(0, 0, 0), n2(20, 0, 0);
    MyState a = standingOn(n1, Point3(100, 0, 380), 1.0);
    MyState b = standingOn(n2, Point3(400, 300, 720), -0.5);
    // The reference sum is made while both parents are still unset, then the same steps are
    // repeated with parents set.
    MyState plainSum;
    plainSum += a * 0.25;
    plainSum += b * 0.75;
    plainSum /= 0.9;

    a.parent = 7;
    // This value is above 2147483647, so it survives only in an unsigned or wider slot.
    b.parent = 4000000000u;
    const MyState scaled = b * 0.75;
    EXPECT_EQ(scaled.parent, 4000000000u);
    MyState sum;
    sum += a * 0.25;
    sum += scaled;
    sum /= 0.9;
    // Dividing by 0.9 rounds, yet exact equality holds because both sums go through identical
    // operations.
    EXPECT_EQ(sum.pCur, plainSum.pCur);
    EXPECT_EQ(sum.hPa, plainSum.hPa);
    EXPECT_EQ(sum.parent, MyState::NO_PARENT);
}

TEST(MyStateTest, ScalingTouchesPositionAndPressureOnly) {
    const MyGridNode node(20, 40, 0);
    const MyState s = standingOn(node, Point3(100, 200, 300), 2);
    const MyState half = s * 0.5;
    EXPECT_EQ(half.pCur, Point3(50, 100, 150));
    EXPECT_EQ(half.hPa, 1.0);
    EXPECT_EQ(half.pOld, s.pOld);
    EXPECT_EQ(half.walkState.node, &node);
    EXPECT_EQ(half.walkState.heading.getRAD(), 1.0f);
    // the original is unchanged
    EXPECT_EQ(s.pCur, Point3(100, 200, 300));
}

// For x, 100 * 0.25 + 400 * 0.75 = 325; for the pressure, 0.25 - 0.375 = -0.125.
TEST(MyStateTest, WeightedAverageOfPositionAndPressure) {
    const MyGridNode n1(0, 0, 0), n2(20, 0, 0);
    const MyState a = standingOn(n1, Point3(100, 0, 380), 1.0);
    const MyState b = standingOn(n2, Point3(400, 300, 720), -0.5);

    MyState sum;
    sum += a * 0.25;
    sum += b * 0.75;
    sum /= 1.0;
    EXPECT_EQ(sum.pCur, Point3(325, 225, 635));
    EXPECT_DOUBLE_EQ(sum.hPa, -0.125);
    // the sum keeps its own node and old position
    EXPECT_EQ(sum.walkState.node, nullptr);
    EXPECT_EQ(sum.pOld, Point3());

    // Starting from a copy of a instead of an empty state, the sum keeps a's node and old
    // position, whatever is added.
    MyState c = a;
    c += b;
    EXPECT_EQ(c.walkState.node, &n1);
    EXPECT_EQ(c.pOld, a.pOld);
    c /= 2;
    EXPECT_EQ(c.pCur, Point3(250, 150, 550));
    EXPECT_DOUBLE_EQ(c.hPa, 0.25);
}

TEST(MyStateTest, DivisionIsSinglePrecisionForThePositionDoubleForThePressure) {
    MyState s;
    s.pCur = Point3(1, 1, 1);
    s.hPa = 1;
    s /= 3.0;
    EXPECT_EQ(s.pCur.x, 1.0f / 3.0f);
    // A quotient computed in float and widened to double would differ from 1.0 / 3.0 and fail
    // here.
    EXPECT_EQ(s.hPa, 1.0 / 3.0);
}

TEST(MyObservationTest, DefaultObservationHoldsNothing) {
    const MyObservation o;
    EXPECT_TRUE(o.wifi.entries.empty());
    EXPECT_TRUE(o.beacons.entries.empty());
    EXPECT_EQ(o.barometer, nullptr);
    EXPECT_EQ(o.step, nullptr);
    EXPECT_EQ(o.turn, nullptr);
    EXPECT_EQ(o.latestSensorDataTS, 0u);
    for (const float v : o.orientation.values) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(StepObservation().steps, 0);
    EXPECT_TRUE(BeaconObservationEntry().mac.empty());
}

} // namespace
