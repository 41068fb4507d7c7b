/*
 * Checks weighted random drawing against a plain linear scan, first draw by draw and then by
 * long-run frequency, and covers reset and the empty list. The lists refer to the caller's ints,
 * so results can be compared by address. The replay works only on a new list, with one value taken
 * from the second engine per draw.
 */
#include "positioning/math/DrawList.h"
#include "positioning/Exception.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Index of the first element whose cumulative mass is not below r: the
// selection rule written out as a linear scan.
size_t linearSelect(const std::vector<double>& probs, double r) {
    double cum = 0;
    for (size_t i = 0; i < probs.size(); ++i) {
        cum += probs[i];
        // With weights 0.2, 0.3, 0.0, 0.5 a value of 0.4 passes 0.2 and stops at index 1, where
        // the sum reaches 0.5.
        if (!(cum < r)) return i;
    }
    return probs.size();
}

} // namespace

TEST(DrawListTest, CumulativeProbabilityAndReset) {
    int a = 0, b = 1, c = 2;
    DrawList<int&> list;
    EXPECT_EQ(0.0, list.getCumProbability());
    list.add(a, 0.2);
    EXPECT_DOUBLE_EQ(0.2, list.getCumProbability());
    list.add(b, 0.3);
    EXPECT_DOUBLE_EQ(0.5, list.getCumProbability());
    list.add(c, 0.5);
    EXPECT_DOUBLE_EQ(1.0, list.getCumProbability());
    list.reset();
    EXPECT_EQ(0.0, list.getCumProbability());
    list.add(c, 0.7);
    EXPECT_EQ(&c, &list.get());
}

TEST(DrawListTest, DrawsTheSameAsALinearScanOverTheSameUniformValues) {
    std::vector<int> items = {0, 1, 2, 3, 4};
    const std::vector<double> probs = {0.2, 0.3, 0.0, 0.5, 1e-3};
    DrawList<int&> list;
    for (size_t i = 0; i < items.size(); ++i) list.add(items[i], probs[i]);

    // The list's engine has the fixed seed 1, so the values it draws can be replayed.
    std::minstd_rand gen(1);
    for (int k = 0; k < 2000; ++k) {
        // The weights add up to 1.001, so the range must end at the list's own total, not at 1.
        std::uniform_real_distribution<double> dist(0, list.getCumProbability());
        const size_t expected = linearSelect(probs, dist(gen));
        ASSERT_EQ(&items[expected], &list.get()) << "draw " << k;
    }
}

TEST(DrawListTest, FrequenciesFollowTheProbabilities) {
    std::vector<int> items = {0, 1, 2, 3};
    const std::vector<double> probs = {0.1, 0.6, 0.0, 0.3};
    DrawList<int&> list;
    // Scaling makes the total 7 but leaves the shares alone, so the expected frequencies are still
    // probs.
    for (size_t i = 0; i < items.size(); ++i) list.add(items[i], probs[i] * 7.0);

    const int n = 200000;
    std::vector<int> counts(items.size(), 0);
    // Each item equals its index, so the drawn value can be used as one.
    for (int k = 0; k < n; ++k) ++counts[list.get()];
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_NEAR(probs[i], counts[i] / double(n), 0.005) << "element " << i;
    }
    EXPECT_EQ(0, counts[2]);
}

TEST(DrawListTest, EmptyListFails) {
    DrawList<int&> list;
    try {
        list.get();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("draw() did not find a valid element"), std::string::npos);
    }
}
