/*
 * Checks that a length made from centimetres holds metres and reads back the same centimetres
 * exactly, and that the plain unit conversion agrees with it: 380 becomes 3.8 in both.
 */
#include "positioning/geo/Length.h"
#include "positioning/geo/Units.h"

#include <gtest/gtest.h>

TEST(LengthF, StoresMetresAndReadsCentimetres) {
    struct Case {
        float cm, m;
    };
    const Case cases[] = {{0, 0}, {380, 3.8f}, {720, 7.2f}, {1060, 10.6f}, {-20, -0.2f}};
    for (const auto& c : cases) {
        const LengthF l = LengthF::cm(c.cm);
        EXPECT_EQ(l.val, c.m) << c.cm;
        EXPECT_EQ(l.cm(), c.cm) << c.cm;
    }
}

TEST(LengthF, IsAPlainCopyableValue) {
    const LengthF a = LengthF::cm(380);
    const LengthF b = a;
    EXPECT_EQ(b.val, 3.8f);
    // The constructor takes metres, unlike LengthF::cm.
    EXPECT_EQ(LengthF(2.5f).cm(), 250.0f);
}

TEST(Units, CentimetresToMetres) {
    EXPECT_EQ(Units::cmToM(380.0f), 3.8f);
    EXPECT_EQ(Units::cmToM(25.0f), 0.25f);
    EXPECT_EQ(Units::cmToM(0.0f), 0.0f);
}
