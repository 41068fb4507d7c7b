#pragma once

// Running statistics of a series of values (the evaluation's position errors):
// count, extremes, exact quantiles, mean and population standard deviation,
// printed as one tab-separated line. Every value is kept in an ordered
// multiset so that median and quantiles are exact.

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

namespace Orvel {

template <typename T>
class Statistics {
private:
    T sum;
    T sumSquared;
    uint32_t cnt;
    std::multiset<T> values;

public:
    Statistics() : sum(0), sumSquared(0), cnt(0) {}

    void add(const T value) {
        ++cnt;
        sum += value;
        sumSquared += value * value;
        values.insert(value);
    }

    uint32_t getCount() const { return cnt; }

    // Not a number while empty.
    T getAvg() const {
        if (cnt == 0) return std::numeric_limits<T>::quiet_NaN();
        return sum / cnt;
    }

    // Population standard deviation sqrt(E[x^2] - E[x]^2); not a number while empty.
    T getStdDev() const {
        if (cnt == 0) return std::numeric_limits<T>::quiet_NaN();
        const T avg = getAvg();
        const T variance = sumSquared / cnt - avg * avg;
        // Cancellation can leave a tiny negative variance for (nearly) equal values.
        if (variance < 0) return 0;
        return std::sqrt(variance);
    }

    // -1 while empty.
    T getMin() const { return values.empty() ? T(-1) : *values.begin(); }

    // -1 while empty.
    T getMax() const { return values.empty() ? T(-1) : *values.rbegin(); }

    T getRange() const { return getMax() - getMin(); }

    // The value at position trunc(cnt * q) of the ascending values; -1 for
    // q outside [0, 1) or when there is no such value.
    T getQuantile(const double q) const {
        if (q < 0 || q >= 1) return T(-1);
        const uint32_t k = static_cast<uint32_t>(static_cast<double>(cnt) * q);
        if (k >= values.size()) return T(-1);
        return *std::next(values.begin(), k);
    }

    // For an even count the upper of the two middle values; nothing is averaged.
    T getMedian() const { return getQuantile(0.5); }

    // One line without line end, every field followed by a tab, numbers in the
    // stream's current formatting (six significant digits on a fresh stream).
    void appendTo(std::ostream& out) const {
        out << "cnt(" << getCount() << ")\t";
        out << "min(" << getMin() << ")\t";
        out << "max(" << getMax() << ")\t";
        out << "range(" << getRange() << ")\t";
        out << "med(" << getMedian() << ")\t";
        out << "avg(" << getAvg() << ")\t";
        out << "stdDev(" << getStdDev() << ")\t";
    }

    std::string asString() const {
        std::stringstream ss;
        appendTo(ss);
        return ss.str();
    }
};

} // namespace Orvel
