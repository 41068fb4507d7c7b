/*
 * Pins down, character for character, the text a Vis sends to gnuplot. Setters either write a
 * command at once or fill a data set, and show() then sends the splot line followed by one data
 * block per entry. The VisFrame tests run a child that records this stream, while a Vis built with
 * an empty program name starts no process, so its buffer and data sets are read directly. The last
 * test feeds a full frame to a real gnuplot, if there is one.
 */
#include "app/view/Vis.h"
#include "tests/Orvel/os/ChildScripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

// Sent once, ahead of the first frame; later frames start without it.
const std::string SETUP = "set hidden3d front\nset ticslevel 0\nset cbrange[0.8:2.0]\n"
                          "unset xtics\nunset ytics\nunset ztics\nunset border\n";

// Each '-' makes gnuplot read one inline block, in this order, so the data blocks have to follow
// in the same order: walls, nodes, links, particle ticks, particles, ground truth, estimated path.
const std::string SPLOT_LINE = "splot "
                               "'-' with lines   lw 1 lc rgb '#000000' title '', "
                               "'-' with points palette   pt 7 ps 0.2 title '', "
                               "'-' with lines   lw 1 lc rgb '#000000' title '', "
                               "'-' with lines   lw 1 lc rgb '#444444' title '', "
                               "'-' with points   pt 7 ps 0.3 lc rgb '#0000ff' title '', "
                               "'-' with lines   lw 2 lc rgb '#666666' title '', "
                               "'-' with lines   lw 2 lc rgb '#000000' title '', \n";

// A view whose "gnuplot" copies everything it receives to a file.
class VisFrame : public testing::Test {
protected:
    ScratchDir dir;
    const std::string out = dir.path("frames.txt");
    // Declared last because its initializer uses dir and out; members are built in the order of
    // declaration.
    Vis vis{dir.copyToFile(out)};

    // Everything the view has sent, once the child has taken all of it.
    std::string sent() {
        // Closing the pipe and waiting comes before the read, or the file could still be
        // incomplete. It also ends the child, so call sent() once, after the last show().
        const int status = vis.gp.closeAndWait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return readFile(out);
    }
};

// A square of four nodes, 100 cm apart, linked along its sides.
Grid<MyGridNode> squareGrid() {
    // Node indices follow the order of adding, 0 to 3, and the links use them. The last node lies
    // at height 380, so its two links climb.
    Grid<MyGridNode> grid(20);
    grid.add(MyGridNode(100, 200, 0));
    grid.add(MyGridNode(200, 200, 0));
    grid.add(MyGridNode(100, 300, 0));
    grid.add(MyGridNode(200, 300, 380));
    grid.connectBiDir(0, 1);
    grid.connectBiDir(0, 2);
    grid.connectBiDir(1, 3);
    grid.connectBiDir(2, 3);
    return grid;
}

// Pending text of a headless view, without what was written before.
std::string written(Vis& vis, void (*write)(Vis&)) {
    // Flushing first drops the pending text, such as the setup. As the parameter is a plain
    // function pointer, only lambdas without captures can be passed.
    vis.gp.flush();
    write(vis);
    return vis.gp.buffer.str();
}

} // namespace

// An empty data set still sends its closing "e"; without it gnuplot would take the following lines
// as that entry's data.
TEST_F(VisFrame, FirstFrameWithoutDataHasSetupSevenEntriesAndEmptyBlocks) {
    vis.show();
    EXPECT_EQ(sent(), SETUP + SPLOT_LINE + "e\ne\ne\ne\ne\ne\ne\n" + "\n\n");
}

TEST_F(VisFrame, FrameOfARunUpdate) {
    const Grid<MyGridNode> grid = squareGrid();
    Floor floor;
    floor.addObstacle(Line2(0, 0, 1000, 0));
    floor.addObstacle(Line2(1000, 0, 1000, 500));
    // The height is given in metres: 3.8 becomes z 380 in the wall lines.
    vis.addFloor(floor, LengthF(3.8f));
    vis.show();

    GroundTruthWay gtw;
    gtw.add(1000, Point3(100, 200, 0));
    gtw.add(3000, Point3(150, 250, 380));

    // The state added next is cleared again and must leave no trace in the frame. The floor is not
    // cleared and comes back in the second frame.
    vis.clearStates();
    vis.addState(GridWalkState<MyGridNode>(&grid[3], Heading(4.0f)));
    vis.clearStates();
    vis.addState(GridWalkState<MyGridNode>(&grid[0], Heading(0.0f)));
    vis.addState(GridWalkState<MyGridNode>(&grid[2], Heading(1.5707964f)));
    // Ground truth and estimated path are each set twice: the later call replaces the earlier one,
    // so every point appears once.
    vis.addGroundTruth(gtw);
    vis.addGroundTruth(gtw);
    vis.addEstPath({Point3(10, 20, 30)});
    vis.addEstPath({Point3(110, 210, 0), Point3(120.5f, 220, 0)});
    vis.setEstAndShould(Point3(120.5f, 220, 0), Point3(150, 250, 380));
    vis.gp << "set label 111 '" << 0.71f << ":" << 0 << "' at screen 0.1,0.1\n";
    vis.show();

    // Each wall is a block of two points closed by blank lines, which keep gnuplot from joining it
    // to the next wall.
    const std::string walls = "0 0 380\n1000 0 380\n\n\n1000 0 380\n1000 500 380\n\n\ne\n";
    const std::string first = SETUP + SPLOT_LINE + walls + "e\ne\ne\ne\ne\ne\n" + "\n\n";
    const std::string second =
        "set object 2 polygon from 120.5,220,0  to 120.5,220,200  to 120.5,220,0 lw 2 \n"
        "set object 3 polygon from 150,250,380  to 150,250,580  to 150,250,380 lw 2 \n"
        "set label 111 '0.71:0' at screen 0.1,0.1\n" +
        SPLOT_LINE + walls + "e\n" + "e\n" +
        // one 85 cm tick per particle, along x for heading 0 and along y for π/2
        "100 200 0\n185 200 0\n\n\n100 300 0\n100 385 0\n\n\ne\n" + "100 200 0\n100 300 0\ne\n" +
        "100 200 0\n150 250 380\ne\n" + "110 210 0\n120.5 220 0\ne\n" + "\n\n";
    EXPECT_EQ(sent(), first + second);
}

TEST(Vis, AddGridDrawsEveryNodeAndEachLinkOnce) {
    Vis vis("");
    EXPECT_EQ(vis.gp.proc, nullptr);
    // Only the colour range is written at once; nodes and links wait in their data sets. The grid
    // is a temporary gone by the time these are read below, so addGrid has to copy what it needs.
    EXPECT_EQ(written(vis, [](Vis& v) { v.addGrid(squareGrid()); }), "set cbrange[0.0:1.0]\n");

    std::stringstream nodes;
    vis.gridNodes.addDataTo(nodes);
    EXPECT_EQ(nodes.str(), "100 200 0 0\n200 200 0 0\n100 300 0 0\n200 300 380 0\ne\n");

    std::stringstream edges;
    vis.gridEdges.addDataTo(edges);
    // Every link was made in both directions, eight in all, yet only four segments are drawn.
    EXPECT_EQ(edges.str(), "100 200 0\n200 200 0\n\n\n"
                           "100 200 0\n100 300 0\n\n\n"
                           "200 200 0\n200 300 380\n\n\n"
                           "100 300 0\n200 300 380\n\n\n"
                           "e\n");

    vis.removeGrid();
    std::stringstream none;
    vis.gridNodes.addDataTo(none);
    EXPECT_EQ(none.str(), "e\n");
}

TEST(Vis, MarkersAreVerticalBarsOfTwoMetres) {
    Vis vis("");
    // The bar rises 200 cm from the point, 380 to 580, and returns to its start to close the
    // polygon.
    EXPECT_EQ(written(vis, [](Vis& v) { v.addObject(2, Point3(100, 200, 380)); }),
              "set object 2 polygon from 100,200,380  to 100,200,580  to 100,200,380 lw 2 \n");
    EXPECT_EQ(
        written(vis, [](Vis& v) { v.addObject(7, Point3(-0.5f, 1234.56f, 1060)); }),
        "set object 7 polygon from -0.5,1234.56,1060  to -0.5,1234.56,1260  to -0.5,1234.56,1060 lw 2 \n");
}

TEST(Vis, ShowStatesReplacesParticlesWithoutTicks) {
    const Grid<MyGridNode> grid = squareGrid();
    Vis vis("");
    vis.addState(GridWalkState<MyGridNode>(&grid[0], Heading(0.0f)));
    // Both new states replace the earlier point but add no tick. The tick left at the end is that
    // of the state added before, from x 100 to 185.
    vis.showStates({GridWalkState<MyGridNode>(&grid[1], Heading(0.0f)),
                    GridWalkState<MyGridNode>(&grid[3], Heading(2.0f))});

    std::stringstream points;
    vis.particles.addDataTo(points);
    EXPECT_EQ(points.str(), "200 200 0\n200 300 380\ne\n");
    std::stringstream ticks;
    vis.particleDir.addDataTo(ticks);
    EXPECT_EQ(ticks.str(), "100 200 0\n185 200 0\n\n\ne\n");
}

// A whole evaluation frame, as the run sends it, rendered by the installed
// gnuplot into a picture without a single complaint.
TEST(Vis, InstalledGnuplotRendersACompleteFrame) {
    if (!Orvel::Process::isExecutable(Orvel::Gnuplot::DEFAULT_PROGRAM))
        GTEST_SKIP() << "no gnuplot installed";
    ScratchDir dir;
    const std::string png = dir.path("frame.png");
    const Grid<MyGridNode> grid = squareGrid();

    Floor floor(2000, 1000);
    floor.addObstacle(Line2(0, 0, 2000, 0));
    floor.addObstacle(Line2(2000, 0, 2000, 1000));
    floor.addObstacle(Line2(2000, 1000, 0, 1000));
    GroundTruthWay gtw;
    gtw.add(1000, Point3(100, 200, 0));
    gtw.add(3000, Point3(150, 250, 380));
    gtw.add(5000, Point3(900, 600, 720));

    // Capturing has to begin before the child starts, so that gnuplot inherits the redirected
    // standard error.
    testing::internal::CaptureStderr();
    int status = -1;
    {
        Vis vis;
        vis.gp << "set terminal pngcairo size 640,480\n"
               << "set output '" << png << "'\n";
        for (const float h_cm : {0.0f, 380.0f, 720.0f, 1060.0f}) vis.addFloor(floor, LengthF::cm(h_cm));
        vis.floors.setColorHex("#666666");
        vis.groundTruth.setCustomAttr("dashtype 3");
        vis.groundTruth.setColorHex("#009900");
        vis.gp << "unset cbrange\n";

        // The second frame replaces the contents of the first, so the commands also have to be
        // valid when repeated in a running gnuplot.
        for (int frame = 0; frame < 2; ++frame) {
            vis.clearStates();
            for (int i = 0; i < grid.getNumNodes(); ++i) {
                vis.addState(
                    GridWalkState<MyGridNode>(&grid[i], Heading(0.5f * static_cast<float>(i + frame))));
            }
            vis.setTimestamp(1454775984079 + 600 * frame);
            vis.addGroundTruth(gtw);
            vis.addEstPath({Point3(110, 210, 0), Point3(300.25f, 400, 380)});
            vis.setEstAndShould(Point3(300.25f, 400, 380), Point3(150, 250, 380));
            vis.gp << "set label 112 'baro: " << -0.0123f << "' at screen 0.1,0.2\n";
            vis.gp << "set label 111 '" << 1.42f << ":" << 0.785398f << "' at screen 0.1,0.1\n";
            vis.gp << "set arrow 999 from screen " << 0.1f << "," << 0.1f << " to screen " << 0.135355f << ","
                   << 0.135355f << "\n";
            vis.show();
        }
        // The picture is complete only once gnuplot has ended, so the wait comes before the file
        // is read.
        status = vis.gp.closeAndWait();
    }
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // A warning can leave the exit status at 0, so the captured text is checked as well.
    EXPECT_EQ(err, "");
    const std::string image = readFile(png);
    ASSERT_GT(image.size(), 8u);
    // These eight bytes are the signature that opens every PNG file.
    EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");
}
