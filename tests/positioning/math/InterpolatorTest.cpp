/*
 * Checks a lookup that maps increasing integer keys to 3D points, blending linearly between
 * neighbours and holding the end values outside them. Several tests share a fixture of two
 * entries; another compares the lookup with a segment search written out here. Entries must be
 * added in ascending key order, and at least one is needed before a lookup. Breaking either rule
 * raises an exception, and a refused entry must leave the existing ones as they were.
 */
#include "positioning/math/Interpolator.h"
#include "positioning/geo/Point3.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using PosInterpolator = Interpolator<uint64_t, Point3>;

PosInterpolator twoMarkers() {
    PosInterpolator ip;
    ip.add(1000, Point3(0, 0, 0));
    ip.add(3000, Point3(200, 0, 0));
    return ip;
}

struct GetCase {
    uint64_t key;
    Point3 expected;
};

} // namespace

TEST(Interpolator, InterpolatesLinearlyAndClampsOutsideTheEntries) {
    const PosInterpolator ip = twoMarkers();
    const GetCase cases[] = {
        {2000, Point3(100, 0, 0)}, // half-way
        {1500, Point3(50, 0, 0)},  // a quarter of the way
        {500, Point3(0, 0, 0)},    // before the first entry
        {0, Point3(0, 0, 0)},      // far before, no unsigned wrap-around
        {5000, Point3(200, 0, 0)}, // after the last entry
        {1000, Point3(0, 0, 0)},   // exactly at the first
        {3000, Point3(200, 0, 0)}, // exactly at the last
    };
    for (const GetCase& c : cases) {
        const Point3 p = ip.get(c.key);
        EXPECT_FLOAT_EQ(p.x, c.expected.x) << "key " << c.key;
        EXPECT_FLOAT_EQ(p.y, c.expected.y) << "key " << c.key;
        EXPECT_FLOAT_EQ(p.z, c.expected.z) << "key " << c.key;
    }
}

TEST(Interpolator, MatchesABruteForceSegmentSearchOnEveryComponent) {
    PosInterpolator ip;
    const uint64_t keys[] = {100, 250, 700, 701, 2000};
    const Point3 values[] = {Point3(0, 0, 0), Point3(30, -60, 380), Point3(-10, 5, 380), Point3(400, 5, 720),
                             Point3(400, 900, 1060)};
    for (int i = 0; i < 5; ++i) ip.add(keys[i], values[i]);

    // Steps of 7 reach keys before 100 and after 2000, and land exactly on 700, the start of a
    // segment only one key long.
    for (uint64_t k = 0; k <= 2100; k += 7) {
        Point3 expected = values[0];
        if (k >= keys[4]) expected = values[4];
        for (int i = 0; i + 1 < 5; ++i) {
            // Half-open, so a key shared by two segments belongs to the one it starts, where t is
            // 0.
            if (keys[i] <= k && k < keys[i + 1]) {
                // For k = 175 between 100 and 250, t = 75 / 150 = 0.5, giving (15, -30, 190).
                const float t = static_cast<float>(k - keys[i]) / static_cast<float>(keys[i + 1] - keys[i]);
                expected = values[i] + (values[i + 1] - values[i]) * t;
            }
        }
        EXPECT_EQ(ip.get(k), expected) << "key " << k;
    }
}

TEST(Interpolator, EntryKeysReturnTheirValuesExactly) {
    PosInterpolator ip;
    ip.add(10, Point3(0.1f, 0.2f, 0.3f));
    ip.add(37, Point3(1234.567f, -98.76f, 720));
    ip.add(91, Point3(-3.3f, 7.7f, 1060));
    for (const auto& e : ip.entries) EXPECT_EQ(ip.get(e.key), e.value);
}

TEST(Interpolator, SingleEntryMapsEveryKeyToItsValue) {
    PosInterpolator ip;
    ip.add(1000, Point3(5, 6, 7));
    for (const uint64_t k : {uint64_t{0}, uint64_t{999}, uint64_t{1000}, uint64_t{1001}, UINT64_MAX}) {
        EXPECT_EQ(ip.get(k), Point3(5, 6, 7)) << "key " << k;
    }
}

// The index is that of the first entry whose key is strictly greater, so 1000 already yields 1; -1
// means there is no such entry.
TEST(Interpolator, IdxAfterIsTheUpperBound) {
    const PosInterpolator ip = twoMarkers();
    EXPECT_EQ(ip.getIdxAfter(0), 0);
    EXPECT_EQ(ip.getIdxAfter(999), 0);
    EXPECT_EQ(ip.getIdxAfter(1000), 1);
    EXPECT_EQ(ip.getIdxAfter(2999), 1);
    EXPECT_EQ(ip.getIdxAfter(3000), -1);
    EXPECT_EQ(ip.getIdxAfter(4000), -1);
}

TEST(Interpolator, RejectsEqualOrDecreasingKeysWithoutAddingThem) {
    for (const uint64_t bad : {uint64_t{3000}, uint64_t{2999}, uint64_t{0}}) {
        PosInterpolator ip = twoMarkers();
        try {
            ip.add(bad, Point3(1, 1, 1));
            FAIL() << "key " << bad << " was accepted";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find("entries must be ordered!"), std::string::npos) << e.what();
        }
        EXPECT_EQ(ip.entries.size(), 2u) << "key " << bad;
        // A key past the end still yields the old last point, so the refused one did not take its
        // place.
        EXPECT_EQ(ip.get(5000), Point3(200, 0, 0));
    }
}

TEST(Interpolator, GetWithoutEntriesFailsInsteadOfReadingPastTheEnd) {
    const PosInterpolator ip;
    EXPECT_THROW(ip.get(1000), Exception);
}
