// The evaluation's set-up on the bundled building: the particles it places,
// what fails before a recording is selected, and the recording selection with
// its ground truth.

#include "app/run/Eval1.h"
#include "Orvel/Exception.h"
#include "app/eval/BundledWalks.h"
#include "app/reader/RecordingFiles.h"
#include "app/reader/SensorFileError.h"
#include "positioning/Exception.h"
#include "tests/app/eval/EvalTestFiles.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <unistd.h>

namespace {

class Eval1OnBundledBuilding : public ::testing::Test {
protected:
    // Built once: the grid of the bundled building takes a second or two.
    static inline std::unique_ptr<Eval1> eval;

    static void SetUpTestSuite() { eval = std::make_unique<Eval1>(""); }
    static void TearDownTestSuite() { eval.reset(); }
};

TEST_F(Eval1OnBundledBuilding, places7500ParticlesOnGridNodesDuringConstruction) {
    const auto& particles = eval->pf->getParticles();
    ASSERT_EQ(particles.size(), 7500u);
    const MyGridNode* first = &eval->grid[0];
    const MyGridNode* last = &eval->grid[eval->grid.getNumNodes() - 1];
    for (const auto& p : particles) {
        const MyGridNode* n = p.state.walkState.node;
        ASSERT_TRUE(n >= first && n <= last);
        ASSERT_EQ(p.state.pCur, static_cast<Point3>(*n));
    }
}

TEST_F(Eval1OnBundledBuilding, selectsARecordingOnlyOnceItsFilesOpenAndDerivesItsGroundTruth) {
    // Without a recording neither the replay nor a filter update can run.
    EXPECT_THROW(eval->run(), Exception);
    try {
        eval->pf->update(nullptr, MyObservation());
        ADD_FAILURE() << "an update without a transition ran";
    } catch (const Orvel::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("transition MUST not be null"), std::string::npos) << e.what();
    }

    // From a folder without the measurements tree the data-set method cannot open the log.
    TempDir elsewhere;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir(elsewhere.getPath().c_str()), 0);
    std::string message;
    try {
        eval->bergwerk_path1_nexus_simple();
    } catch (const SensorFileError& e) {
        message = e.what();
    }
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_NE(message.find("cannot open for reading: No such file or directory"), std::string::npos)
        << message;
    EXPECT_NE(message.find("1454775984079.csv"), std::string::npos) << message;
    EXPECT_EQ(eval->sr, nullptr);

    // The start of path1dbl: the first two markers both stand for waypoint 29.
    TempDir rec;
    rec.write("1000.csv", "1000;6;0;0;0;\n2000;99;1\n3000;99;1\n4000;99;1\n");
    rec.write("Steps2.txt", "");
    rec.write("Turns.txt", "");
    const std::vector<int> walked = EvalBase::sequence("path1dbl");
    const std::vector<int> start(walked.begin(), walked.begin() + 3);
    eval->useRecording("test", RecordingFiles::inFolder(rec.getPath()), start);

    const auto& way = eval->gtw.getWay();
    ASSERT_EQ(way.size(), 3u);
    EXPECT_EQ(way[0].key, 2000u);
    EXPECT_EQ(way[0].value, eval->floors.gtwp.at(29));
    EXPECT_EQ(way[1].value, eval->floors.gtwp.at(29));
    EXPECT_EQ(way[2].value, eval->floors.gtwp.at(28));
    EXPECT_EQ(eval->runName, "test");
    ASSERT_NE(eval->pf->getTransition(), nullptr);
    // The log is back at its first record for the replay.
    EXPECT_EQ(eval->sr->getNext().ts, 1000u);
}

// The kept data-set methods and sequence members answer as the current API
// does: the site's walk of that name, its sequence.
TEST_F(Eval1OnBundledBuilding, keptDataSetMethodsSelectTheSitesWalkOfTheirName) {
    struct Case {
        const char* walk;
        void (Eval1::*select)();
        std::vector<int> EvalBase::*sequence;
        std::vector<int> EvalBase::*walked;
    };
    const std::vector<Case> cases = {
        {"path1", &Eval1::bergwerk_path1_nexus_simple, &EvalBase::path1, &EvalBase::path1dbl},
        {"path2", &Eval1::bergwerk_path2_nexus_simple, &EvalBase::path2, &EvalBase::path2dbl},
        {"path3", &Eval1::bergwerk_path3_nexus_simple, &EvalBase::path3, &EvalBase::path3dbl},
        {"path4", &Eval1::bergwerk_path4_nexus_simple, &EvalBase::path4, &EvalBase::path4dbl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walk);
        const BundledWalk* walk = BundledWalks::find(c.walk);
        ASSERT_NE(walk, nullptr);
        EXPECT_EQ((*eval).*c.sequence, EvalBase::sequence(c.walk));
        EXPECT_EQ((*eval).*c.walked, EvalBase::sequence(std::string(c.walk) + "dbl"));
        EXPECT_EQ((*eval).*c.walked, walk->ids);

        ((*eval).*c.select)();
        const std::string keptName = eval->runName;
        const auto keptWay = eval->gtw.getWay();
        eval->useSiteWalk(*walk);
        EXPECT_EQ(keptName, eval->runName);
        const auto& way = eval->gtw.getWay();
        ASSERT_EQ(keptWay.size(), way.size());
        ASSERT_FALSE(way.empty());
        for (size_t i = 0; i < way.size(); ++i) {
            EXPECT_EQ(keptWay[i].key, way[i].key) << i;
            EXPECT_EQ(keptWay[i].value, way[i].value) << i;
        }
    }
}

} // namespace
