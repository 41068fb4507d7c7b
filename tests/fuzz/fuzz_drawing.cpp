// The building drawing on arbitrary bytes, as the program reads it: the SVG
// loader and the floorplan factory turn it into storeys, stairs and waypoints
// or fail with one of the program's own exceptions, and a drawing that loads
// is built into the evaluation's walkable grid. The finished grid holds only
// nodes reachable from the trimming start, with valid links and a finite,
// positive importance.

#include "Orvel/Exception.h"
#include "app/Helper.h"
#include "app/HelperGrid.h"
#include "app/MyGridNode.h"
#include "app/Settings.h"
#include "positioning/Exception.h"
#include "positioning/floorplan/Floor.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/GridPoint.h"
#include "tests/fuzz/FuzzInput.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The program does not yet refuse a drawing whose grid would be too large (a
// wide drawing takes gigabytes, or loops on an overflowing raster index), so
// the harness builds no grid for storeys wider or deeper than this: 60 cells
// of 20 cm each way keep one input well below a second. Once the program has
// its own limit, drawings beyond that limit should go to the build as well,
// which must then refuse them at once; this bound stays for the rest.
constexpr float MAX_EXTENT_cm = 1200;

bool smallEnough(const Floor& f) {
    const float w = f.getWidth_cm();
    const float d = f.getDepth_cm();
    return std::isfinite(w) && std::isfinite(d) && w <= MAX_EXTENT_cm && d <= MAX_EXTENT_cm;
}

void checkGrid(Grid<MyGridNode>& grid, const Helper::VordaFloors& floors) {
    const int num = grid.getNumNodes();
    fuzzCheck(num > 0, "the trimmed grid holds the start node");
    const GridPoint start(Helper::TRIM_START_X_cm, Helper::TRIM_START_Y_cm, floors.h0.cm());
    fuzzCheck(grid.hasNodeFor(start), "the start node survives the trimming");

    for (int i = 0; i < num; ++i) {
        const MyGridNode& n = grid[i];
        fuzzCheck(n.getIdx() == i, "a node's index is its place");
        fuzzCheck(std::isfinite(n.imp) && n.imp > 0, "the importance is finite and positive");
        for (int k = 0; k < n._numNeighbors; ++k)
            fuzzCheck(n._neighbors[k] >= 0 && n._neighbors[k] < num, "links point at nodes of the grid");
    }

    std::vector<bool> seen(static_cast<size_t>(num), false);
    std::vector<int> todo = {grid.getNodeFor(start).getIdx()};
    seen[static_cast<size_t>(todo.back())] = true;
    int reached = 0;
    while (!todo.empty()) {
        const MyGridNode& n = grid[todo.back()];
        todo.pop_back();
        ++reached;
        for (int k = 0; k < n._numNeighbors; ++k) {
            const int o = n._neighbors[k];
            if (!seen[static_cast<size_t>(o)]) {
                seen[static_cast<size_t>(o)] = true;
                todo.push_back(o);
            }
        }
    }
    fuzzCheck(reached == num, "every node is reachable from the start node");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzSilenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFiles files;
    const std::string path =
        files.write("drawing.svg", std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        const Helper::VordaFloors floors = Helper::getFloors(path);
        for (const Floor* f : {&floors.f0, &floors.f1, &floors.f2, &floors.f3})
            if (!smallEnough(*f)) return 0;

        Grid<MyGridNode> grid(MiscSettings::gridSize_cm);
        Helper::buildTheGrid(grid, floors);
        checkGrid(grid, floors);
    } catch (const Exception&) {
    } catch (const Orvel::Exception&) {
    } catch (const std::string&) {
    } catch (const char*) {
    }
    return 0;
}
