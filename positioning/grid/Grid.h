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
// The grid is also the data set of the kd-tree in KNN (nanoflann's
// KDTreeSingleIndexAdaptor, through KNNDataSet), which addresses nodes by
// their index.

#include "positioning/Assertions.h"
#include "positioning/Exception.h"
#include "positioning/geo/BBox2.h"
#include "positioning/geo/BBox3.h"
#include "positioning/grid/GridNode.h"
#include "positioning/grid/GridNodeBBox.h"
#include "positioning/grid/GridPoint.h"
#include "positioning/misc/KNNDataSet.h"
#include "positioning/misc/Log.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

template <typename T>
class Grid : public KNNDataSet<Grid<T>> {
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
    // The keys of one storey raster held densely: the index of the node at
    // raster step (x, y) of height step z, or -1. Storeys are looked up in
    // raster order thousands of times per node while the grid is built, and a
    // slot costs 4 bytes where a hash entry costs about 40.
    struct RasterKeys {
        std::uint64_t z = 0;
        std::uint64_t numX = 0;
        std::uint64_t numY = 0;
        std::vector<int> slots;

        bool holds(const std::uint64_t x, const std::uint64_t y) const { return x < numX && y < numY; }
        int& slot(const std::uint64_t x, const std::uint64_t y) { return slots[x * numY + y]; }
        int slot(const std::uint64_t x, const std::uint64_t y) const { return slots[x * numY + y]; }
    };

    std::vector<T> nodes;
    // Every key lives in exactly one place: the raster of its height step when
    // that raster holds its x and y, the hash otherwise.
    std::vector<RasterKeys> rasters;
    std::unordered_map<UID, int> hashes;
    const int gridSize_cm;

    static std::uint64_t keyX(const UID uid) { return uid & (MAX_XY_STEPS - 1); }
    static std::uint64_t keyY(const UID uid) { return (uid >> 20) & (MAX_XY_STEPS - 1); }
    static std::uint64_t keyZ(const UID uid) { return uid >> 40; }

    const RasterKeys* rasterOf(const UID uid) const {
        const std::uint64_t z = keyZ(uid);
        for (const RasterKeys& r : rasters) {
            if (r.z == z) return r.holds(keyX(uid), keyY(uid)) ? &r : nullptr;
        }
        return nullptr;
    }
    RasterKeys* rasterOf(const UID uid) {
        return const_cast<RasterKeys*>(static_cast<const Grid&>(*this).rasterOf(uid));
    }

    // Index of the node holding the key, or -1.
    int findKey(const UID uid) const {
        if (const RasterKeys* r = rasterOf(uid)) return r->slot(keyX(uid), keyY(uid));
        const auto it = hashes.find(uid);
        return (it == hashes.end()) ? -1 : it->second;
    }

    void setKey(const UID uid, const int idx) {
        if (RasterKeys* r = rasterOf(uid)) {
            r->slot(keyX(uid), keyY(uid)) = idx;
        } else {
            hashes[uid] = idx;
        }
    }

    void eraseKey(const UID uid) {
        if (RasterKeys* r = rasterOf(uid)) {
            r->slot(keyX(uid), keyY(uid)) = -1;
        } else {
            hashes.erase(uid);
        }
    }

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
    // Never shrinks: a reserve for a part of the grid keeps the room made for
    // all of it.
    void reserve(const int numNodes) {
        reserveNodes(numNodes);
        // unordered_map::reserve would also shrink the bucket array.
        if (static_cast<double>(numNodes) >
            static_cast<double>(hashes.bucket_count()) * hashes.max_load_factor())
            hashes.reserve(static_cast<std::size_t>(numNodes));
    }

    // Room in the node vector only, for nodes whose keys a raster holds.
    void reserveNodes(const int numNodes) {
        if (numNodes > 0) nodes.reserve(static_cast<std::size_t>(numNodes));
    }

    // Holds the keys of the raster positions 0 to numX - 1 by 0 to numY - 1
    // steps at the height z_cm densely instead of in the hash; a storey
    // raster announces itself before its nodes are added. Lookups give the
    // same nodes either way. A second raster at the same height step widens
    // the first; a height without a key, or a raster beyond the key range,
    // stays in the hash.
    void addRasterKeys(const float z_cm, const std::uint64_t numX, const std::uint64_t numY) {
        UID uid;
        if (numX == 0 || numY == 0 || !tryUID(GridPoint(0, 0, z_cm), uid)) return;
        if (numX > MAX_XY_STEPS || numY > MAX_XY_STEPS) return;
        const std::uint64_t z = keyZ(uid);
        RasterKeys wider;
        wider.z = z;
        wider.numX = numX;
        wider.numY = numY;
        std::size_t at = rasters.size();
        for (std::size_t i = 0; i < rasters.size(); ++i) {
            if (rasters[i].z != z) continue;
            if (rasters[i].numX >= numX && rasters[i].numY >= numY) return;
            wider.numX = std::max(wider.numX, rasters[i].numX);
            wider.numY = std::max(wider.numY, rasters[i].numY);
            at = i;
        }
        wider.slots.assign(static_cast<std::size_t>(wider.numX * wider.numY), -1);
        if (at < rasters.size()) {
            const RasterKeys& old = rasters[at];
            for (std::uint64_t x = 0; x < old.numX; ++x)
                for (std::uint64_t y = 0; y < old.numY; ++y) wider.slot(x, y) = old.slot(x, y);
            rasters[at] = std::move(wider);
        } else {
            rasters.push_back(std::move(wider));
        }
        // Keys added before the raster move into it.
        RasterKeys& r = (at < rasters.size()) ? rasters[at] : rasters.back();
        for (auto it = hashes.begin(); it != hashes.end();) {
            if (keyZ(it->first) == z && r.holds(keyX(it->first), keyY(it->first))) {
                r.slot(keyX(it->first), keyY(it->first)) = it->second;
                it = hashes.erase(it);
            } else {
                ++it;
            }
        }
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

    // getUID without the exception: false when the position has no key.
    bool findUID(const GridPoint& p, UID& uid) const { return tryUID(p, uid); }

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
        const int idx = findKey(uid);
        return (idx < 0) ? nullptr : &nodes[idx];
    }

    // The node holding the key, or null: what getNodePtrFor finds for every
    // position with this key.
    T* getNodePtrForUID(const UID uid) {
        const int idx = findKey(uid);
        return (idx < 0) ? nullptr : &nodes[idx];
    }
    const T* getNodePtrForUID(const UID uid) const {
        const int idx = findKey(uid);
        return (idx < 0) ? nullptr : &nodes[idx];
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
        if (const int other = findKey(uid); other >= 0) {
            const std::string msg = "node's UID is already taken! " + node.asString() +
                                    " falls on the raster position of the node " + nodes[other].asString() +
                                    " (index " + std::to_string(other) + ")";
            // Caused by the drawing (two floors on one raster position), not a misuse.
            throw Exception(msg);
        }
        const int idx = getNumNodes();
        nodes.push_back(node);
        nodes.back()._idx = idx;
        setKey(uid, idx);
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
        eraseKey(getUID(n));
        n._idx = -1;
    }

    // Drops the removed nodes and renumbers the rest densely, keeping the order
    // of the nodes and of every neighbour list. The nodes move toward the
    // front within the vector, which then shrinks to fit.
    void cleanup() {
        debugMemoryUsage();
        Log::add("Grid", "running grid cleanup", false);
        Log::tick();

        const int num = getNumNodes();

        // A link into a removed node has no new index; renumbering it would
        // silently point it at some other node. Checked before anything changes.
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

        // Every kept node first takes its new index, which its old place then
        // tells the links into it; only then do the nodes move.
        int next = 0;
        for (T& n : nodes) {
            if (n._idx != -1) n._idx = next++;
        }
        for (T& n : nodes) {
            if (n._idx == -1) continue;
            for (int i = 0; i < n._numNeighbors; ++i) n._neighbors[i] = nodes[n._neighbors[i]]._idx;
        }
        for (int i = 0; i < num; ++i) {
            const int to = nodes[i]._idx;
            if (to != -1 && to != i) nodes[to] = nodes[i];
        }
        nodes.erase(nodes.begin() + next, nodes.end());
        releaseUnusedCapacity();
        nodes.shrink_to_fit();

        Log::tock();
        rebuildHashes();
        debugMemoryUsage();
    }

    void rebuildHashes() {
        Log::add("Grid", "rebuilding UID hashes", false);
        Log::tick();
        hashes.clear();
        for (RasterKeys& r : rasters) std::fill(r.slots.begin(), r.slots.end(), -1);
        std::size_t hashed = 0;
        for (const T& n : nodes) hashed += (rasterOf(getUID(n)) == nullptr) ? 1 : 0;
        hashes.reserve(hashed);
        for (int i = 0; i < getNumNodes(); ++i) setKey(getUID(nodes[i]), i);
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

    // The nodes as KNNDataSet reads them.
    const std::vector<T>& knnPoints() const { return nodes; }

private:
    // Hands the pages behind the last node back to the system before the
    // vector shrinks, so that the shrinking copy does not hold the whole
    // building-time vector and the kept nodes at once: after the trimming the
    // dropped part is most of it. The memory stays the vector's; a page is
    // only zero again when touched.
    void releaseUnusedCapacity() {
#if defined(__linux__)
        const long page = sysconf(_SC_PAGESIZE);
        if (page <= 0) return;
        const auto p = static_cast<std::uintptr_t>(page);
        const auto from = reinterpret_cast<std::uintptr_t>(nodes.data() + nodes.size());
        const auto to = reinterpret_cast<std::uintptr_t>(nodes.data() + nodes.capacity());
        const std::uintptr_t first = (from + p - 1) / p * p;
        const std::uintptr_t last = to / p * p;
        if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
#endif
    }

    [[noreturn]] static void notFound(const GridPoint& p) {
        const std::string msg = "element not found! no node at " + p.asString();
        Assert::doThrow(msg.c_str());
    }

    // Shifts the entries after idx one position toward the front.
    static void arrayRemove(int* arr, const int idx, const int num) {
        for (int i = idx; i < num - 1; ++i) arr[i] = arr[i + 1];
    }
};
