#pragma once

// Runs a loop over n items on a fixed number of threads (oneTBB's
// parallel_for in an arena of that size). The ranges are handed out by work
// stealing, not cut in equal shares beforehand: on a machine others use too,
// a thread that the system holds back would otherwise keep the whole loop
// waiting for its share while the others idle. With one thread the loop
// runs inline on the caller's thread, with no arena at all, so a serial run
// stays the very code it was.
//
// The loop body is called with a range [begin, end) and the index of the
// thread running it, below threads(): per-thread scratch is indexed by it.
// Nothing about the results may depend on which thread runs which range;
// the callers make sure of that (items are independent, sums are formed
// afterwards in item order).

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <thread>

namespace Orvel {

class Parallel {
public:
    // 0: one thread per core of the machine.
    explicit Parallel(const unsigned threads = 1) : count(threads == 0 ? cores() : threads) {
        if (count > 1) arena = std::make_unique<tbb::task_arena>(static_cast<int>(count));
    }

    unsigned threads() const { return count; }

    static unsigned cores() { return std::max(1u, std::thread::hardware_concurrency()); }

    // body(begin, end, thread) for disjoint ranges covering [0, n); ranges of
    // fewer than `grain` items are not split further.
    template <typename Body>
    void forRanges(const std::size_t n, const std::size_t grain, const Body& body) const {
        if (!arena || n <= grain) {
            body(std::size_t{0}, n, 0u);
            return;
        }
        arena->execute([&] {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, std::max<std::size_t>(1, grain)),
                              [&](const tbb::blocked_range<std::size_t>& r) {
                                  body(r.begin(), r.end(),
                                       static_cast<unsigned>(tbb::this_task_arena::current_thread_index()));
                              });
        });
    }

private:
    unsigned count;
    // Shared by the components of one filter, which call it one at a time.
    std::unique_ptr<tbb::task_arena> arena;
};

} // namespace Orvel
