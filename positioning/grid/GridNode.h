#pragma once

// The linkage part of a grid node: its own index in the grid's node vector
// and the indices of the nodes it is linked to. The neighbour list is a fixed
// array inside the node so that walking the grid never allocates.

struct GridNode {
    static constexpr int MAX_NEIGHBORS = 10;

    // -1 while the node is not in a grid, and after it has been removed.
    int _idx = -1;

    // Number of valid entries at the front of _neighbors.
    int _numNeighbors = 0;

    // Indices of the linked nodes, in the order the links were made.
    int _neighbors[MAX_NEIGHBORS] = {};

    int getIdx() const { return _idx; }
};
