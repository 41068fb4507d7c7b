#pragma once

// Median over the last `size` values added, for smoothing noisy sensor
// readings. The window is small, so the median sorts a copy on every call.

#include <algorithm>
#include <vector>

template <typename T>
class MovingMedian {
public:
    explicit MovingMedian(const int size) : size(size) {}

    // Appends `val`; once the window is full the oldest value goes.
    void add(const T val) {
        values.push_back(val);
        if (static_cast<int>(values.size()) > size) values.erase(values.begin());
    }

    // The median of the window, which must not be empty; for an even count the
    // mean of the two middle values, computed in T.
    T get() const {
        std::vector<T> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        if (n % 2 == 1) return sorted[n / 2];
        return (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    int getNumUsed() const { return static_cast<int>(values.size()); }

    int getSize() const { return size; }

private:
    // oldest first
    std::vector<T> values;
    int size;
};
