/*
 * Replays the opening updates of recorded walks through Run and checks the estimates: for the
 * shipped methods on two sites, against Eval1, with a sensor model added through the options, and
 * from a given start. FirstUpdates plays two parts in each replay, as the listener that stores
 * estimates and as the source of settings that carry a pointer to its own stop flag. Both must
 * come from the same object, and it must outlive the replay. Where two replays have to agree to
 * the bit, each runs in a forked child that sends its estimates back through a pipe.
 */
#include "app/run/Run.h"

#include "app/building/SiteDrawing.h"
#include "app/method/MethodFile.h"
#include "app/particles/SensorModel.h"
#include "app/run/Eval1.h"
#include "app/site/SiteFile.h"
#include "positioning/Exception.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string SOURCE_DIR = ORVEL_SOURCE_DIR;

// Keeps the estimates of the first `limit` updates, then stops the replay.
class FirstUpdates : public ReplayListener {
public:
    explicit FirstUpdates(const int limit) : limit(limit) {}

    void onUpdate(const ReplayUpdate& u) override {
        estimates.push_back(u.est);
        times_ms.push_back(u.ts);
        // The update that reaches the limit is stored before the flag goes up, so a limit of 15
        // leaves 15 estimates, not 14.
        if (u.cnt >= limit) stop = 1;
    }

    // The result points into this object and must not be used after it is gone. As the method is
    // const, the replay can read the flag through that pointer but not reset it.
    ReplaySettings settings() const {
        ReplaySettings s;
        s.drawView = false;
        s.pause_us = 0;
        s.hold_s = 0;
        s.stop = &stop;
        return s;
    }

    std::vector<Point3> estimates;
    // the log time of each update
    std::vector<uint64_t> times_ms;

private:
    const int limit;
    // Nothing lowers the flag again, so one object serves one replay.
    volatile std::sig_atomic_t stop = 0;
};

Site readSite(const std::string& file) {
    Site site = SiteFile::read(file);
    // Copied out first, so that the second argument of the check is not a reference into the site
    // passed as the first.
    const std::string drawing = site.drawing;
    SiteDrawing::check(site, drawing);
    return site;
}

// The site must list at least one walk, since front() of an empty vector is undefined.
RunRecording firstWalk(const Site& site) {
    const SiteWalk& w = site.walks.front();
    return {w.runName, RecordingFiles::inFolder(w.folder, w.logName), w.ids};
}

// Works on its own copy, so the caller's method keeps its particle count.
Method quick(Method m) {
    m.filter.particles = 500;
    return m;
}

// Stands in for a model of the list: pulls the particles to one spot and
// counts the updates it prepares.
class PullTowards : public SensorModel {
public:
    // The spot is copied, but the counter is a reference: it belongs to the test, which reads it
    // after the replay and must keep it alive as long as the model.
    PullTowards(const Point3 spot, int& prepared) : spot(spot), prepared(prepared) {}

    const char* name() const override { return "test pull"; }
    // Holds because score reads nothing of the state but its position, so particles at one
    // position get equal scores.
    bool byPosition() const override { return true; }
    bool prepare(const MyObservation&) override {
        ++prepared;
        return true;
    }
    // A bell curve over the distance with a deviation of 2 m, peaking at 1 on the spot. Distances
    // come in centimetres, hence the division: 200 cm gives exp(-0.5), about 0.61, and 1000 cm
    // gives exp(-12.5), about 0.000004.
    double score(const MyState& s, const MyObservation&) const override {
        const double d_m = s.pCur.getDistance(spot) / 100.0;
        return std::exp(-0.5 * d_m * d_m / 4.0);
    }

private:
    const Point3 spot;
    int& prepared;
};

// Averages from index `from` to the end, so 40 estimates and 20 give the mean of the last 20.
// `from` must be below the size: equal to it, the result is 0/0, and above it the unsigned
// difference wraps.
double meanDistance_m(const std::vector<Point3>& estimates, const Point3 spot, const size_t from) {
    double sum = 0;
    for (size_t i = from; i < estimates.size(); ++i) sum += estimates[i].getDistance(spot) / 100.0;
    return sum / static_cast<double>(estimates.size() - from);
}

} // namespace

TEST(Run, BuildsEveryShippedMethodOnTheBundledAndTheExampleSiteAndReplaysIt) {
    for (const std::string& siteFile :
         {std::string("measurements/bergwerk/site.toml"), SOURCE_DIR + "/measurements/annex/site.toml"}) {
        const Site site = readSite(siteFile);
        std::vector<std::vector<Point3>> byMethod;
        for (const auto& entry : std::filesystem::directory_iterator(SOURCE_DIR + "/methods")) {
            const std::string file = entry.path().string();
            LoadedMethod method = MethodFile::read(file);
            // A method that needs fingerprints runs only where the site has them.
            if (method.method.fingerprints.enabled && site.fingerprints.empty()) continue;
            // An empty origin means that no source set the azimuth, and the site's value fills in.
            // An azimuth the method does set is kept.
            if (method.originOf("heading.building_azimuth_deg").empty())
                method.method.heading.building_azimuth_deg = site.azimuth_deg;
            RunOptions options;
            // Dead reckoning starts where it is told to.
            if (method.method.baseline.kind == Method::BaselineKind::Pdr)
                options.start = GivenStart{site.startX_cm, site.startY_cm, site.startStorey, {}, {}};
            ::Run run(site, quick(method.method), firstWalk(site), options, TruthChoice{}, std::nullopt);
            FirstUpdates first(15);
            const ReplayResult r = run.replay(first.settings(), {&first});
            EXPECT_EQ(r.updates, 15) << file << " on " << siteFile;
            // Fatal, unlike the check before it, because the pairwise comparison below calls
            // back() on each stored list.
            ASSERT_EQ(first.estimates.size(), 15u) << file << " on " << siteFile;
            for (const Point3& e : first.estimates)
                EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z)) << file;
            EXPECT_GT(run.grid().getNumNodes(), 0) << siteFile;
            byMethod.push_back(first.estimates);
        }
        // Each method's keys take effect: no two shipped methods track alike.
        for (size_t i = 0; i < byMethod.size(); ++i)
            for (size_t j = i + 1; j < byMethod.size(); ++j)
                EXPECT_NE(byMethod[i].back().x, byMethod[j].back().x) << siteFile;
    }
}

// The initial headings continue one sequence for the whole process
// (Heading::rnd), so that two runs compare only each first in its own process.
template <typename F>
std::vector<Point3> estimatesOfAFreshProcess(const F& replay) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    // The child inherits the heading sequence as it stands here. Two calls compare fairly only if
    // the parent replays nothing in between.
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(fds[0]);
        int status = 0;
        try {
            for (const Point3& e : replay()) {
                // Raw floats keep every bit, which the exact comparison needs. Each estimate is
                // one 12-byte write, small enough for a pipe to take whole, so the reader gets
                // complete triples.
                const float xyz[3] = {e.x, e.y, e.z};
                if (write(fds[1], xyz, sizeof(xyz)) != static_cast<ssize_t>(sizeof(xyz))) status = 2;
            }
        } catch (...) {
            status = 1;
        }
        close(fds[1]);
        // Leaves without running the static destructors and exit handlers inherited from the
        // parent, and keeps the child from returning into the test. Status 1 stands for an
        // exception, 2 for an incomplete write.
        _exit(status);
    }
    // While the parent holds a write end, the pipe never reports its end and the loop below would
    // wait forever.
    close(fds[1]);
    std::vector<Point3> estimates;
    float xyz[3];
    while (read(fds[0], xyz, sizeof(xyz)) == static_cast<ssize_t>(sizeof(xyz)))
        estimates.emplace_back(xyz[0], xyz[1], xyz[2]);
    close(fds[0]);
    int status = 0;
    // Waits only after the pipe is drained: a child blocked on a full pipe would never exit.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the replay failed");
    return estimates;
}

TEST(Run, TheDefaultMethodGivesTheDefinedEvaluationsEstimates) {
    const Site& site = Site::current();
    const Method m = quick(Method());

    const std::vector<Point3> defined = estimatesOfAFreshProcess([&] {
        Eval1 eval("", m);
        eval.useSiteWalk(site.walks.front());
        FirstUpdates first(40);
        eval.replaySettings = first.settings();
        eval.listeners.push_back(&first);
        eval.run();
        return first.estimates;
    });
    const std::vector<Point3> assembled = estimatesOfAFreshProcess([&] {
        ::Run run(site, m, firstWalk(site), RunOptions{}, TruthChoice{}, std::nullopt);
        FirstUpdates first(40);
        run.replay(first.settings(), {&first});
        return first.estimates;
    });

    ASSERT_EQ(defined.size(), 40u);
    ASSERT_EQ(assembled.size(), defined.size());
    // Compared without a tolerance: both paths must draw the same random numbers in the same
    // order, and one extra draw in either would show here.
    for (size_t i = 0; i < defined.size(); ++i) {
        EXPECT_EQ(assembled[i].x, defined[i].x) << "update " << i + 1;
        EXPECT_EQ(assembled[i].y, defined[i].y) << "update " << i + 1;
        EXPECT_EQ(assembled[i].z, defined[i].z) << "update " << i + 1;
    }
}

TEST(Run, AModelAddedOnlyToTheListIsPreparedEveryUpdateAndScoresTheParticles) {
    const Site& site = Site::current();
    const Method m = quick(MethodFile::read(SOURCE_DIR + "/methods/tracking.toml").method);

    ::Run plain(site, m, firstWalk(site), RunOptions{}, TruthChoice{}, std::nullopt);
    // A walkable spot of the building, far from where the walk starts.
    const Point3 start = [&] {
        // A run of its own finds the start, so that `plain` has not replayed anything before its
        // measured replay.
        FirstUpdates one(1);
        ::Run probe(site, m, firstWalk(site), RunOptions{}, TruthChoice{}, std::nullopt);
        probe.replay(one.settings(), {&one});
        return one.estimates.front();
    }();
    // Begins at distance 0, so the first node away from the start replaces it, and the loop ends
    // on the farthest one.
    Point3 spot = start;
    for (int i = 0; i < plain.grid().getNumNodes(); ++i) {
        const Point3 p = plain.grid()[i];
        if (p.getDistance(start) > spot.getDistance(start)) spot = p;
    }
    // In centimetres: 30 m of separation keeps the 5 m and 15 m limits below meaningful.
    ASSERT_GT(spot.getDistance(start), 3000.0f);

    FirstUpdates without(40);
    plain.replay(without.settings(), {&without});

    int prepared = 0;
    RunOptions options;
    // The factory captures both variables by reference, so they are declared before the run that
    // uses them.
    options.models.push_back([&](const Site&) { return std::make_unique<PullTowards>(spot, prepared); });
    ::Run pulled(site, m, firstWalk(site), options, TruthChoice{}, std::nullopt);
    FirstUpdates with(40);
    const ReplayResult r = pulled.replay(with.settings(), {&with});

    EXPECT_EQ(prepared, r.updates);
    // The first 20 updates are left out, as the cloud may still be on its way to the spot.
    EXPECT_LT(meanDistance_m(with.estimates, spot, 20), 5.0);
    EXPECT_GT(meanDistance_m(without.estimates, spot, 20), 15.0);
}

namespace {

// The first `n` estimates and their log times of the site's first walk with 500 particles, from `start` if
// given.
FirstUpdates firstUpdatesFrom(const Site& site, const std::optional<GivenStart>& start, const int n) {
    RunOptions options;
    options.start = start;
    ::Run run(site, quick(Method()), firstWalk(site), options, TruthChoice{}, std::nullopt);
    FirstUpdates first(n);
    run.replay(first.settings(), {&first});
    return first;
}

Point3 firstEstimateFrom(const Site& site, const std::optional<GivenStart>& start) {
    // at() throws if the replay delivered no update, where an index would read past the end.
    return firstUpdatesFrom(site, start, 1).estimates.at(0);
}

} // namespace

TEST(Run, AGivenStartPlacesEveryParticleOnTheNearestNodeOfItsStoreyAtItsTime) {
    const Site site = readSite("measurements/bergwerk/site.toml");
    const int top = site.numStoreys() - 1;
    // About 36 cm from the site's own start in plan, and on the top storey, the last index.
    const GivenStart start{site.startX_cm + 30, site.startY_cm - 20, top, {}, {}};
    const Point3 given(start.x_cm, start.y_cm, static_cast<float>(site.height_cm(top)));
    const Point3 started = firstEstimateFrom(site, start);
    // One update walks the particles a few metres at most.
    EXPECT_LT(started.getDistance(given), 500.0f);
    // The estimate's height within 1 cm of the storey's shows that the cloud is not spread over
    // several storeys.
    EXPECT_NEAR(started.z, given.z, 1.0f);
    EXPECT_GT(firstEstimateFrom(site, std::nullopt).getDistance(given), 1000.0f)
        << "the spread cloud's mean lies far from it";

    // With a time, the cloud stays the method's own until the first update at or after it
    const FirstUpdates spread = firstUpdatesFrom(site, std::nullopt, 6);
    GivenStart timed = start;
    // Index 3 is the fourth update, and the time equals its own, which tests the "at" in "at or
    // after": estimates 0 to 2 must match the untimed run exactly, and estimate 3 must already lie
    // near the given start.
    timed.time_ms = spread.times_ms.at(3);
    const FirstUpdates later = firstUpdatesFrom(site, timed, 6);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(later.estimates.at(i), spread.estimates.at(i)) << i;
    EXPECT_LT(later.estimates.at(3).getDistance(given), 500.0f);
    EXPECT_NEAR(later.estimates.at(3).z, given.z, 1.0f);
}
