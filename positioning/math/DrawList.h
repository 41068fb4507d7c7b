#pragma once

// Weighted random drawing: elements are added with a probability mass each and
// get() returns one of them with a chance proportional to its mass. The walker
// refills the list for every hop, so reset() keeps the storage and a draw is a
// binary search over the cumulative masses.
//
// T is the stored element type; the walkers use a reference type (DrawList<Node&>),
// so the list only refers to its elements and they must outlive the next reset().

#include "positioning/Assertions.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

template <typename T>
class DrawList {
public:
    static constexpr uint32_t FIXED_SEED = 1;

    struct Entry {
        T element;
        // The list's cumulative mass just after this element was added.
        double cumProbability;

        bool operator<(const double val) const { return cumProbability < val; }
    };

    void reset() {
        cumProbability = 0;
        elements.clear();
    }

    void add(T element, const double probability) {
        cumProbability += probability;
        elements.push_back(Entry{element, cumProbability});
    }

    // Fails with "draw() did not find a valid element" when the list is empty.
    T get() {
        std::uniform_real_distribution<double> dist(0, cumProbability);
        const double r = dist(gen);
        const auto it = std::lower_bound(elements.begin(), elements.end(), r);
        Assert::isFalse(it == elements.end(), "draw() did not find a valid element");
        return it->element;
    }

    // The element at the fraction `u` of [0, 1) of the cumulative mass, as
    // get() finds the element of its own draw: for draws from a source of
    // the caller's. Fails as get() does when the list is empty.
    T pick(const double u) const {
        const auto it = std::lower_bound(elements.begin(), elements.end(), u * cumProbability);
        Assert::isFalse(it == elements.end(), "draw() did not find a valid element");
        return it->element;
    }

    double getCumProbability() const { return cumProbability; }

    // Restarts the draws from another seed than the fixed one.
    void seed(const uint32_t s) { gen.seed(s); }

private:
    double cumProbability = 0;
    std::vector<Entry> elements;
    // Fixed seed: a run draws the same sequence every time.
    std::minstd_rand gen{FIXED_SEED};
};
