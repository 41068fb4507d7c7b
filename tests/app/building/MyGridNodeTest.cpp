/*
 * Checks the values of a fresh node, with index -1 and importance 1, and that a grid keeps a
 * changed importance while giving the first node index 0.
 */
#include "app/building/MyGridNode.h"
#include "positioning/grid/Grid.h"

#include <gtest/gtest.h>

TEST(MyGridNode, StartsUnlinkedWithNeutralImportanceAndKeepsItInTheGrid) {
    MyGridNode n(20, 40, 380);
    EXPECT_EQ(n.getIdx(), -1);
    EXPECT_EQ(n._numNeighbors, 0);
    EXPECT_EQ(n.distToTarget, 1.0f);
    EXPECT_EQ(n.imp, 1.0f);
    EXPECT_EQ(n.cnt, 0);
    EXPECT_EQ(static_cast<const GridPoint&>(n), GridPoint(20, 40, 380));

    Grid<MyGridNode> g(20);
    n.imp = 1.25f;
    g.add(n);
    EXPECT_EQ(g[0].imp, 1.25f);
    EXPECT_EQ(g[0].getIdx(), 0);
}
