// The bundled path1 walk, cut short after 25 updates, with particle streams:
// every update's estimate is the same to the bit on 1, 2, 3 and 8 threads,
// with all the defined sensor models (WiFi and beacon scores shared by the
// particles at one position) and multinomial resampling.

#include "app/eval/BundledWalks.h"
#include "app/eval/ReplayListener.h"
#include "app/method/Method.h"
#include "app/run/Eval1.h"
#include "app/run/MethodFilter.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <bit>
#include <csignal>
#include <cstdint>
#include <memory>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace {

// The bits of every estimate; asks the replay to stop after `last` updates.
class Estimates : public ReplayListener {
public:
    explicit Estimates(const int last) : last(last) {}

    std::vector<uint32_t> bits;
    volatile std::sig_atomic_t stop = 0;

    void onUpdate(const ReplayUpdate& u) override {
        bits.push_back(std::bit_cast<uint32_t>(u.est.x));
        bits.push_back(std::bit_cast<uint32_t>(u.est.y));
        bits.push_back(std::bit_cast<uint32_t>(u.est.z));
        if (u.cnt >= last) stop = 1;
    }

private:
    int last;
};

class ThreadCountOnBundledWalk : public ::testing::Test {
protected:
    static inline std::unique_ptr<Eval1> eval;

    static Method streams() {
        Method m;
        m.filter.particles = 1500;
        // A seed of its own: the particles start from the same cloud in every run of the process.
        m.filter.seed = 11;
        m.filter.random = Method::Filter::Random::PerParticle;
        return m;
    }

    static void SetUpTestSuite() {
        if (chdir(ORVEL_SOURCE_DIR) != 0) FAIL() << "cannot change to " << ORVEL_SOURCE_DIR;
        eval = std::make_unique<Eval1>("", streams());
    }
    static void TearDownTestSuite() { eval.reset(); }

    // The estimates of the first 25 updates on `threads` threads, with the
    // filter built anew as Eval1 builds it.
    static std::vector<uint32_t> run(const unsigned threads) {
        eval->pf.reset();
        eval->parallel = std::make_unique<Orvel::Parallel>(threads);
        eval->pf = MethodFilter::makeFilter(eval->grid, eval->method, eval->parallel.get());
        eval->useSiteWalk(*BundledWalks::find("path1"));
        eval->replaySettings.drawView = false;
        eval->replaySettings.pause_us = 0;
        eval->replaySettings.hold_s = 0;
        Estimates estimates(25);
        eval->replaySettings.stop = &estimates.stop;
        eval->listeners = {&estimates};
        std::ostringstream quiet;
        const ReplayResult r = Replay::run(*eval->pf, *eval->sr, *eval->srt, *eval->srs, eval->gtw, eval->vis,
                                           eval->replaySettings, eval->listeners, quiet);
        eval->listeners.clear();
        eval->replaySettings.stop = nullptr;
        EXPECT_EQ(r.updates, 25);
        return estimates.bits;
    }
};

} // namespace

TEST_F(ThreadCountOnBundledWalk, particleStreamsGiveTheSameEstimatesOnAnyThreadCount) {
    const std::vector<uint32_t> one = run(1);
    ASSERT_EQ(one.size(), 75u);
    for (const unsigned threads : {2u, 3u, 8u}) EXPECT_EQ(run(threads), one) << threads << " threads";
    // And on a second run of the same count.
    EXPECT_EQ(run(8), one);
}
