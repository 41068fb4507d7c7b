#pragma once

// The live 3-D view of an evaluation run: the walls of every storey, the
// particles with their walking directions, the ground-truth path, the path of
// the estimates, vertical markers at the current estimate and ground truth,
// and the elapsed time. Everything is drawn in centimetres of the building
// frame; each show() sends one complete frame to gnuplot.
//
// The gnuplot program is a setting: an empty path gives a headless view that
// starts no child. For a picture instead of a window, write "set terminal
// pngcairo" and "set output" to `gp` before the first show() and end with
// gp.closeAndWait().

#include "Orvel/misc/gnuplot/Gnuplot.h"
#include "Orvel/misc/gnuplot/GnuplotPoint3.h"
#include "Orvel/misc/gnuplot/GnuplotSplot.h"
#include "Orvel/misc/gnuplot/GnuplotSplotElementColorPoints.h"
#include "Orvel/misc/gnuplot/GnuplotSplotElementLines.h"
#include "Orvel/misc/gnuplot/GnuplotSplotElementPoints.h"
#include "app/building/MyGridNode.h"
#include "app/truth/GroundTruthWay.h"
#include "positioning/floorplan/Floor.h"
#include "positioning/geo/Angle.h"
#include "positioning/geo/Length.h"
#include "positioning/geo/Point2.h"
#include "positioning/geo/Point3.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/walk/GridWalkState.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class Vis {
public:
    // The evaluation writes its own labels and arrows through it; label 1 and
    // objects 2 and 3 belong to the view.
    Orvel::Gnuplot gp;

    Orvel::GnuplotSplot splot;
    Orvel::GnuplotSplotElementLines floors;
    Orvel::GnuplotSplotElementColorPoints gridNodes;
    Orvel::GnuplotSplotElementLines gridEdges;
    Orvel::GnuplotSplotElementPoints particles;
    Orvel::GnuplotSplotElementLines particleDir;
    Orvel::GnuplotSplotElementLines estPath;
    Orvel::GnuplotSplotElementLines groundTruth;

    /// Starts gnuplot at `gnuplotProgram` (none when empty). Nothing is sent before the first show().
    explicit Vis(const std::string& gnuplotProgram = Orvel::Gnuplot::DEFAULT_PROGRAM) : gp(gnuplotProgram) {
        groundTruth.setLineWidth(2);
        groundTruth.setColorHex("#666666");
        particles.setColorHex("#0000ff");
        particles.setPointSize(0.3f);
        particleDir.setColorHex("#444444");
        estPath.setLineWidth(2);

        splot.add(&floors);
        splot.add(&gridNodes);
        splot.add(&gridEdges);
        splot.add(&particleDir);
        splot.add(&particles);
        splot.add(&groundTruth);
        splot.add(&estPath);

        gp << "set hidden3d front\n";
        gp << "set ticslevel 0\n";
        gp << "set cbrange[0.8:2.0]\n";
        gp << "unset xtics\n";
        gp << "unset ytics\n";
        gp << "unset ztics\n";
        gp << "unset border\n";
    }

    Vis& addFloor(const Floor& f, const LengthF height) {
        const float h = height.cm();
        for (const Line2& l : f.getObstacles()) {
            floors.addSegment(Orvel::GnuplotPoint3(l.p1.x, l.p1.y, h),
                              Orvel::GnuplotPoint3(l.p2.x, l.p2.y, h));
        }
        return *this;
    }

    void addGroundTruth(const GroundTruthWay& gtw) {
        groundTruth.clear();
        for (const auto& e : gtw.getWay()) groundTruth.add(toGp(e.value));
    }

    void addEstPath(const std::vector<Point3>& est) {
        estPath.clear();
        for (const Point3& p : est) estPath.add(toGp(p));
    }

    /// Elapsed seconds since the first call of any view in this process.
    void setTimestamp(const uint64_t ts) {
        static const uint64_t origin = ts;
        const float elapsed_s = static_cast<float>(ts - origin) / 1000.0f;
        gp << "set label 1 \"" << elapsed_s << "\" at screen 0.02,0.98\n";
    }

    void clearStates() {
        particles.clear();
        particleDir.clear();
    }

    /// One particle with an 85 cm tick in its walking direction; the state must stand on a node.
    void addState(const GridWalkState<MyGridNode>& n) {
        const Orvel::GnuplotPoint3 p1(n.node->x_cm, n.node->y_cm, n.node->z_cm);
        const Point2 d = Angle::getPointer(n.heading.getRAD());
        const Orvel::GnuplotPoint3 p2 = p1 + Orvel::GnuplotPoint3(d.x, d.y, 0) * 85;
        particles.add(p1);
        particleDir.addSegment(p1, p2);
    }

    /// Replaces the particles by the states' node positions, without direction ticks.
    Vis& showStates(const std::vector<GridWalkState<MyGridNode>>& states) {
        particles.clear();
        for (const GridWalkState<MyGridNode>& s : states) {
            particles.add(Orvel::GnuplotPoint3(s.node->x_cm, s.node->y_cm, s.node->z_cm));
        }
        return *this;
    }

    /// Every node and every link of `grid`, each link drawn once.
    Vis& addGrid(const Grid<MyGridNode>& grid) {
        gp << "set cbrange[0.0:1.0]\n";
        std::set<std::pair<int, int>> drawn;
        for (const MyGridNode& n : grid) {
            const Orvel::GnuplotPoint3 p(n.x_cm, n.y_cm, n.z_cm);
            gridNodes.add(p, 0);
            for (const MyGridNode& o : grid.neighbors(n)) {
                const std::pair<int, int> edge = std::minmax(n.getIdx(), o.getIdx());
                if (!drawn.insert(edge).second) continue;
                gridEdges.addSegment(p, Orvel::GnuplotPoint3(o.x_cm, o.y_cm, o.z_cm));
            }
        }
        return *this;
    }

    void removeGrid() { gridNodes.clear(); }

    /// A vertical bar 200 cm high standing at `p`; redefining `idx` moves it.
    void addObject(const int idx, const Point3& p) {
        gp << "set object " << idx << " polygon ";
        gp << "from " << p.x << "," << p.y << "," << p.z;
        gp << "  to " << p.x << "," << p.y << "," << p.z + 200;
        gp << "  to " << p.x << "," << p.y << "," << p.z;
        gp << " lw 2 ";
        gp << "\n";
    }

    void setEstAndShould(const Point3& est, const Point3& should) {
        addObject(2, est);
        addObject(3, should);
    }

    void show() {
        gp.draw(splot);
        gp.flush();
    }

private:
    static Orvel::GnuplotPoint3 toGp(const Point3& p) { return Orvel::GnuplotPoint3(p.x, p.y, p.z); }
};
