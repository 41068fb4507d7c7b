#pragma once

// The walkable grid: every position a pedestrian can occupy, as nodes in one
// contiguous vector, linked to the nodes that can be reached in one hop.
// Walls, stairs and floor openings exist only as the presence or absence of
// nodes and links.
//
// Two phases: while the grid is built, nodes are added, linked, removed
// (deferred: only marked) and finally compacted by cleanup(); once the first
// particle points at a node the grid must not change any more, since adding
// may move every node and cleanup renumbers them.
//
// The grid is also the dataset adaptor of the kd-tree in KNN (nanoflann's
// KDTreeSingleIndexAdaptor), which addresses nodes by their index.

#include "positioning/Assertions.h"
#include "positioning/Exception.h"
#include "positioning/geo/BBox2.h"
#include "positioning/geo/BBox3.h"
#include "positioning/grid/GridNode.h"
#include "positioning/grid/GridNodeBBox.h"
#include "positioning/grid/GridPoint.h"
#include "positioning/misc/Log.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

template <typename T>
class Grid {
    static_assert(std::is_base_of_v<GridNode, T>, "grid nodes must derive from GridNode");
    static_assert(std::is_base_of_v<GridPoint, T>, "grid nodes must derive from GridPoint");

public:
    using UID = std::uint64_t;

    // Raster steps that one key field holds: x and y have 20 bits each, z the
    // 24 bits above them, as a signed number (a storey below ground has
    // negative heights); a height of 0 or more keeps the key it always had.
    static constexpr std::uint64_t MAX_XY_STEPS = 1u << 20;
    static constexpr std::uint64_t MAX_Z_STEPS = 1u << 24;
    static constexpr std::int64_t MIN_Z_STEP = -(std::int64_t(1) << 23);
    static constexpr std::int64_t MAX_Z_STEP = (std::int64_t(1) << 23) - 1;

private:
    std::vector<T> nodes;
    std::unordered_map<UID, int> hashes;
    const int gridSize_cm;

    // std::round (half away from zero) without the library call, which
    // dominates key computation otherwise. The fraction v - trunc(v) is exact.
    static float roundHalfAway(const float v) {
        if (!(std::fabs(v) < 8388608.0f)) return v; // integral already, or NaN or infinite
        const float t = static_cast<float>(static_cast<std::int32_t>(v));
        const float frac = v - t;
        if (frac >= 0.5f) return t + 1.0f;
        if (frac <= -0.5f) return t - 1.0f;
        return t;
    }

    // One rounded key field, or false when the value lies outside [0, limit).
    static bool keyField(const float v, const float g, const std::uint64_t limit, std::uint64_t& out) {
        const float r = roundHalfAway(v / g);
        if (!(r >= 0.0f && r < static_cast<float>(limit))) return false;
        out = static_cast<std::uint64_t>(r);
        return true;
    }

    bool tryUID(const GridPoint& p, UID& uid) const {
        const float g = static_cast<float>(gridSize_cm);
        std::uint64_t x, y, z;
        if (!keyField(p.x_cm, g, MAX_XY_STEPS, x)) return false;
        if (!keyField(p.y_cm, g, MAX_XY_STEPS, y)) return false;
        const float rz = roundHalfAway(p.z_cm / g);
        if (!(rz >= static_cast<float>(MIN_Z_STEP) && rz <= static_cast<float>(MAX_Z_STEP))) return false;
        z = static_cast<std::uint64_t>(static_cast<std::int64_t>(rz)) & (MAX_Z_STEPS - 1);
        uid = (z << 40) | (y << 20) | x;
        return true;
    }

    template <typename G, typename Node>
    class NeighborIterT {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = Node*;
        using reference = Node&;

        G& grid;
        int srcNodeIdx;
        int nIdx;

        NeighborIterT(G& grid, const int srcNodeIdx, const int nIdx)
            : grid(grid), srcNodeIdx(srcNodeIdx), nIdx(nIdx) {}

        Node& operator*() const { return grid.getNeighbor(srcNodeIdx, nIdx); }
        Node* operator->() const { return &grid.getNeighbor(srcNodeIdx, nIdx); }
        NeighborIterT& operator++() {
            ++nIdx;
            return *this;
        }
        NeighborIterT operator++(int) {
            NeighborIterT old = *this;
            ++nIdx;
            return old;
        }
        // The grid is not compared: both iterators must come from one grid.
        bool operator==(const NeighborIterT& o) const { return srcNodeIdx == o.srcNodeIdx && nIdx == o.nIdx; }
        bool operator!=(const NeighborIterT& o) const { return !(*this == o); }
    };

    template <typename G, typename Node>
    class NeighborForEachT {
    public:
        G& grid;
        int srcNodeIdx;

        NeighborForEachT(G& grid, const int srcNodeIdx) : grid(grid), srcNodeIdx(srcNodeIdx) {}

        NeighborIterT<G, Node> begin() const { return NeighborIterT<G, Node>(grid, srcNodeIdx, 0); }
        NeighborIterT<G, Node> end() const {
            return NeighborIterT<G, Node>(grid, srcNodeIdx, grid[srcNodeIdx]._numNeighbors);
        }
    };

public:
    using NeighborIter = NeighborIterT<Grid, T>;
    using NeighborForEach = NeighborForEachT<Grid, T>;
    using ConstNeighborIter = NeighborIterT<const Grid, const T>;
    using ConstNeighborForEach = NeighborForEachT<const Grid, const T>;

    explicit Grid(const int gridSize_cm) : hashes(10), gridSize_cm(gridSize_cm) {}

    int getGridSize_cm() const { return gridSize_cm; }

    // Removed nodes count until cleanup() drops them.
    int getNumNodes() const { return static_cast<int>(nodes.size()); }

    auto begin() { return nodes.begin(); }
    auto end() { return nodes.end(); }
    auto begin() const { return nodes.begin(); }
    auto end() const { return nodes.end(); }

    T& operator[](const int idx) {
        Assert::isBetween(idx, 0, getNumNodes() - 1, "index out of bounds");
        return nodes[idx];
    }
    const T& operator[](const int idx) const {
        Assert::isBetween(idx, 0, getNumNodes() - 1, "index out of bounds");
        return nodes[idx];
    }

    // Room for numNodes nodes in all, so that a large batch of additions
    // neither reallocates the node vector nor rehashes the keys repeatedly.
    void reserve(const int numNodes) {
        if (numNodes <= 0) return;
        nodes.reserve(static_cast<std::size_t>(numNodes));
        hashes.reserve(static_cast<std::size_t>(numNodes));
    }

    // Key of the raster position nearest to p (halves rounded away from zero).
    // Positions whose rounded x or y lies outside 0 to 2^20 - 1 raster steps,
    // or z outside -2^23 to 2^23 - 1, have no key: they would collide with others.
    UID getUID(const GridPoint& p) const {
        UID uid;
        if (!tryUID(p, uid)) {
            throw Exception(
                "grid position " + p.asString() +
                " has no key: x and y must lie within 0 to 1048575 raster steps and z within -8388608 to "
                "8388607 raster steps of " +
                std::to_string(gridSize_cm) + " cm");
        }
        return uid;
    }

    // A position outside the key range has no node; looking it up is no error.
    bool hasNodeFor(const GridPoint& p) const { return getNodePtrFor(p) != nullptr; }

    T& getNodeFor(const GridPoint& p) {
        T* n = getNodePtrFor(p);
        if (n == nullptr) notFound(p);
        return *n;
    }
    const T& getNodeFor(const GridPoint& p) const {
        const T* n = getNodePtrFor(p);
        if (n == nullptr) notFound(p);
        return *n;
    }

    T* getNodePtrFor(const GridPoint& p) {
        return const_cast<T*>(static_cast<const Grid&>(*this).getNodePtrFor(p));
    }
    const T* getNodePtrFor(const GridPoint& p) const {
        UID uid;
        if (!tryUID(p, uid)) return nullptr;
        const auto it = hashes.find(uid);
        return (it == hashes.end()) ? nullptr : &nodes[it->second];
    }

    BBox2 getBBox(const GridPoint& node) const { return GridNodeBBox(node, gridSize_cm); }

    // Over every entry of the node vector, removed ones included.
    BBox3 getBBox() const {
        BBox3 bb;
        for (const T& n : nodes) bb.add(Point3(n.x_cm, n.y_cm, n.z_cm));
        return bb;
    }

    // Coordinates are truncated to whole centimetres first, so 20.5 counts as
    // aligned for a spacing of 20.
    void assertAligned(const GridPoint& node) const {
        if (static_cast<int>(node.x_cm) % gridSize_cm != 0) throw Exception("element's x is not aligned!");
        if (static_cast<int>(node.y_cm) % gridSize_cm != 0) throw Exception("element's y is not aligned!");
        if (static_cast<int>(node.z_cm) % gridSize_cm != 0) throw Exception("element's z is not aligned!");
    }

    int add(const T& node) {
        assertAligned(node);
        return addUnaligned(node);
    }

    // Stores a copy; only the copy carries the index. Adding may move every
    // stored node: references and pointers to nodes become invalid, indices
    // stay valid.
    int addUnaligned(const T& node) {
        const UID uid = getUID(node);
        if (const auto it = hashes.find(uid); it != hashes.end()) {
            const std::string msg = "node's UID is already taken! " + node.asString() +
                                    " falls on the raster position of the node " +
                                    nodes[it->second].asString() + " (index " + std::to_string(it->second) +
                                    ")";
            Assert::doThrow(msg.c_str());
        }
        const int idx = getNumNodes();
        nodes.push_back(node);
        nodes.back()._idx = idx;
        hashes[uid] = idx;
        return idx;
    }

    // No check for duplicate links: callers avoid them.
    void connectUniDir(T& n1, const T& n2) {
        Assert::isBetween(n1._numNeighbors, 0, GridNode::MAX_NEIGHBORS - 1,
                          "number of neighbors out of bounds!");
        n1._neighbors[n1._numNeighbors] = n2._idx;
        ++n1._numNeighbors;
    }

    // Both sides are checked first, so a failure never leaves a one-way link.
    void connectBiDir(T& n1, T& n2) {
        Assert::isBetween(n1._numNeighbors, 0, GridNode::MAX_NEIGHBORS - 1,
                          "number of neighbors out of bounds!");
        Assert::isBetween(n2._numNeighbors, 0, GridNode::MAX_NEIGHBORS - 1,
                          "number of neighbors out of bounds!");
        connectUniDir(n1, n2);
        connectUniDir(n2, n1);
    }
    void connectBiDir(const int idx1, const int idx2) { connectBiDir((*this)[idx1], (*this)[idx2]); }

    // Removes the first entry naming n2, keeping the order of the others.
    void disconnectUniDir(T& n1, const T& n2) {
        for (int i = 0; i < n1._numNeighbors; ++i) {
            if (n1._neighbors[i] == n2._idx) {
                arrayRemove(n1._neighbors, i, n1._numNeighbors);
                --n1._numNeighbors;
                return;
            }
        }
    }

    void disconnectBiDir(T& n1, T& n2) {
        disconnectUniDir(n1, n2);
        disconnectUniDir(n2, n1);
    }
    void disconnectBiDir(const int idx1, const int idx2) { disconnectBiDir((*this)[idx1], (*this)[idx2]); }

    // Unlinks the node from both sides of every link it holds and marks it
    // removed; it stays in the vector until cleanup(). Links that other nodes
    // hold into it without a link back are not found here (cleanup() fails on
    // them). Removing a node that is already removed changes nothing: its key
    // may meanwhile belong to a node added at the same position.
    void remove(T& node) {
        if (node._idx == -1) return;
        T& n = (*this)[node._idx];
        while (n._numNeighbors > 0) disconnectBiDir(n._idx, n._neighbors[0]);
        hashes.erase(getUID(n));
        n._idx = -1;
    }

    // Drops the removed nodes and renumbers the rest densely, keeping the order
    // of the nodes and of every neighbour list.
    void cleanup() {
        debugMemoryUsage();
        Log::add("Grid", "running grid cleanup", false);
        Log::tick();

        const int num = getNumNodes();
        std::vector<int> oldToNew(static_cast<std::size_t>(num), 0);
        int next = 0;
        for (int i = 0; i < num; ++i) {
            if (nodes[i]._idx != -1) oldToNew[i] = next++;
        }

        // A link into a removed node has no new index; renumbering it would
        // silently point it at some other node.
        for (const T& n : nodes) {
            if (n._idx == -1) continue;
            for (int i = 0; i < n._numNeighbors; ++i) {
                const int nIdx = n._neighbors[i];
                if (nIdx < 0 || nIdx >= num) {
                    throw Exception("grid cleanup: node " + n.asString() + " links to the invalid index " +
                                    std::to_string(nIdx));
                }
                if (nodes[nIdx]._idx == -1) {
                    throw Exception("grid cleanup: node " + n.asString() + " links to the removed node " +
                                    nodes[nIdx].asString());
                }
            }
        }

        std::vector<T> kept;
        kept.reserve(static_cast<std::size_t>(next));
        for (T& n : nodes) {
            if (n._idx == -1) continue;
            n._idx = oldToNew[n._idx];
            for (int i = 0; i < n._numNeighbors; ++i) n._neighbors[i] = oldToNew[n._neighbors[i]];
            kept.push_back(n);
        }
        nodes = std::move(kept);

        Log::tock();
        rebuildHashes();
        debugMemoryUsage();
    }

    void rebuildHashes() {
        Log::add("Grid", "rebuilding UID hashes", false);
        Log::tick();
        hashes.clear();
        hashes.reserve(nodes.size());
        for (int i = 0; i < getNumNodes(); ++i) hashes[getUID(nodes[i])] = i;
        Log::tock();
    }

    // Only the node vector is counted.
    void debugMemoryUsage() const {
        const std::uint64_t bytes = static_cast<std::uint64_t>(nodes.size()) * sizeof(T);
        char buf[128];
        std::snprintf(buf, sizeof(buf), "memory: %f MB in %u nodes", bytes / 1024.0f / 1024.0f,
                      static_cast<unsigned>(nodes.size()));
        Log::add("Grid", buf);
    }

    // The nth linked node; nth must be below the node's _numNeighbors. Not
    // range-checked: this is the walkers' inner loop.
    T& getNeighbor(const T& node, const int nth) { return nodes[node._neighbors[nth]]; }
    const T& getNeighbor(const T& node, const int nth) const { return nodes[node._neighbors[nth]]; }
    T& getNeighbor(const int nodeIdx, const int nth) { return nodes[nodes[nodeIdx]._neighbors[nth]]; }
    const T& getNeighbor(const int nodeIdx, const int nth) const {
        return nodes[nodes[nodeIdx]._neighbors[nth]];
    }

    // The node's neighbours in link order; the node must be in this grid.
    NeighborForEach neighbors(const T& node) { return NeighborForEach(*this, node._idx); }
    ConstNeighborForEach neighbors(const T& node) const { return ConstNeighborForEach(*this, node._idx); }

    // nanoflann dataset adaptor.
    std::size_t kdtree_get_point_count() const { return nodes.size(); }

    // dim 0, 1, 2 give x, y, z; any other dim throws "index out of bounds".
    float kdtree_get_pt(const std::size_t idx, const int dim) const { return nodes[idx][dim]; }

    // Squared distance in cm²; size is ignored (always 3).
    float kdtree_distance(const float* p1, const std::size_t idx_p2, std::size_t /*size*/) const {
        const T& n = nodes[idx_p2];
        const float dx = p1[0] - n.x_cm;
        const float dy = p1[1] - n.y_cm;
        const float dz = p1[2] - n.z_cm;
        return dx * dx + dy * dy + dz * dz;
    }

    // false: the index computes the bounding box itself.
    template <typename BBOX>
    bool kdtree_get_bbox(BBOX& /*bb*/) const {
        return false;
    }

private:
    [[noreturn]] static void notFound(const GridPoint& p) {
        const std::string msg = "element not found! no node at " + p.asString();
        Assert::doThrow(msg.c_str());
    }

    // Shifts the entries after idx one position toward the front.
    static void arrayRemove(int* arr, const int idx, const int num) {
        for (int i = idx; i < num - 1; ++i) arr[i] = arr[i + 1];
    }
};
