/*
 * Checks that the step and turn models score exactly 1.0, a neutral factor, whether or not there
 * is an observation.
 */
#include "app/motion/StepEvaluation.h"
#include "app/motion/TurnEvaluation.h"

#include <gtest/gtest.h>

namespace {

TEST(MotionModels, StepsAndTurnsAreNeutralObservations) {
    MyState moved;
    moved.pCur = Point3(100, 200, 380);
    moved.hPa = -0.4;
    StepObservation steps;
    steps.steps = 7;
    const TurnObservation turn(1000, 90, 2);

    // The default state and one with changed position and pressure must score alike, so neither
    // model may depend on the state.
    for (const MyState& s : {MyState(), moved}) {
        EXPECT_EQ(StepEvaluation().getProbability(s, &steps), 1.0);
        EXPECT_EQ(StepEvaluation().getProbability(s, nullptr), 1.0);
        for (const bool simple : {true, false}) {
            EXPECT_EQ(TurnEvaluation().getProbability(s, &turn, simple), 1.0);
            EXPECT_EQ(TurnEvaluation().getProbability(s, nullptr, simple), 1.0);
        }
    }
}

} // namespace
