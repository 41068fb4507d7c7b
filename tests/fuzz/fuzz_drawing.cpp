// The building drawing on arbitrary bytes, as the program reads it: the SVG
// loader and the floorplan factory turn it into storeys, stairs and waypoints
// or fail with one of the program's own exceptions, and a drawing that loads
// is built into the evaluation's walkable grid. The finished grid holds only
// nodes reachable from the trimming start, with valid links and a finite,
// positive importance.

#include "Orvel/Exception.h"
#include "app/Settings.h"
#include "app/building/Helper.h"
#include "app/building/HelperGrid.h"
#include "app/building/MyGridNode.h"
#include "positioning/Exception.h"
#include "positioning/floorplan/Floor.h"
#include "positioning/grid/Grid.h"
#include "positioning/grid/GridPoint.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzSite.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Every drawing that loads goes to the grid build, whose size limit must
// refuse a large one at once, before anything is allocated. The limit is
// lowered to about 60 cells of 20 cm each way on four storeys, which keeps
// one input well below a second.
constexpr std::uint64_t MAX_GRID_NODES = 4 * 61 * 61;

void checkGrid(Grid<MyGridNode>& grid, const Helper::VordaFloors& floors) {
    const int num = grid.getNumNodes();
    fuzzCheck(num > 0, "the trimmed grid holds the start node");
    const GridPoint start(Site::current().startX_cm, Site::current().startY_cm, floors.h0().cm());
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
    fuzzUseBundledSite();
    MiscSettings::maxGridNodes = MAX_GRID_NODES;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFiles files;
    const std::string path =
        files.write("drawing.svg", std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        const Helper::VordaFloors floors = Helper::getFloors(path);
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
