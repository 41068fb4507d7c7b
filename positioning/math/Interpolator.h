#pragma once

// Piecewise-linear interpolation between key-ordered support points. Keys
// before the first entry clamp to the first value, keys at or after the last
// entry to the last value. Used with millisecond timestamps and positions for
// the ground-truth path of a recording.

#include "positioning/Assertions.h"

#include <algorithm>
#include <vector>

template <typename Key, typename Value>
class Interpolator {
public:
    struct InterpolatorEntry {
        Key key;
        Value value;
        InterpolatorEntry(const Key key, const Value& value) : key(key), value(value) {}
    };

    // Strictly increasing key order.
    std::vector<InterpolatorEntry> entries;

    // The key must be greater than the last entry's key; otherwise nothing is added.
    void add(const Key key, const Value& value) {
        Assert::isTrue(entries.empty() || key > entries.back().key, "entries must be ordered!");
        entries.push_back(InterpolatorEntry(key, value));
    }

    // Requires at least one entry. A key equal to an entry's key returns that
    // entry's value exactly.
    Value get(const Key key) const {
        Assert::isFalse(entries.empty(), "interpolation needs at least one entry");
        const int idx2 = getIdxAfter(key);
        if (idx2 == 0) return entries.front().value;
        if (idx2 == -1) return entries.back().value;
        const InterpolatorEntry& e1 = entries[idx2 - 1];
        const InterpolatorEntry& e2 = entries[idx2];
        // Both differences are non-negative, so unsigned keys cannot wrap here.
        const float percent = static_cast<float>(key - e1.key) / static_cast<float>(e2.key - e1.key);
        return e1.value + (e2.value - e1.value) * percent;
    }

    // Index of the first entry whose key is greater than `key`, -1 if none.
    int getIdxAfter(const Key key) const {
        const auto it = std::upper_bound(entries.begin(), entries.end(), key,
                                         [](const Key k, const InterpolatorEntry& e) { return k < e.key; });
        if (it == entries.end()) return -1;
        return static_cast<int>(it - entries.begin());
    }
};
