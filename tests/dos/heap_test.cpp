// The DOS target's heap, on the host: blocks and cells never overlap and
// keep their bytes, every byte of the region is either given out or free,
// freed room is reused and merged, and a full heap answers null.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "../../platform/dos/heap.h"

namespace {

enum { CELL = 24 };

struct Live {
    uint8_t* at;
    size_t size;
    uint8_t fill;
};

class DosHeapTest : public ::testing::Test {
protected:
    std::vector<uint8_t> region;
    std::vector<Live> live;

    void start(size_t bytes, size_t cell = CELL) {
        region.assign(bytes, 0xEE);
        live.clear();
        heap_init(region.data(), region.size(), cell);
    }

    void* take(size_t size, uint8_t fill) {
        uint8_t* p = (uint8_t*)heap_alloc(size);
        if (p) {
            std::fill(p, p + size, fill);
            live.push_back({p, size, fill});
        }
        return p;
    }

    void give(size_t index) {
        Live l = live[index];
        for (size_t i = 0; i < l.size; i++) ASSERT_EQ(l.at[i], l.fill) << "block changed under its owner";
        heap_free(l.at);
        live.erase(live.begin() + (long)index);
    }

    // Live blocks lie in the region, apart from each other, with their bytes
    // as written; what they take and what is free make up the whole region.
    void check() {
        size_t taken = 0;
        std::vector<Live> sorted = live;
        std::sort(sorted.begin(), sorted.end(), [](const Live& a, const Live& b) { return a.at < b.at; });
        for (size_t k = 0; k < sorted.size(); k++) {
            const Live& l = sorted[k];
            ASSERT_GE(l.at, region.data());
            ASSERT_LE(l.at + l.size, region.data() + region.size());
            if (k + 1 < sorted.size()) {
                ASSERT_LE(l.at + l.size, sorted[k + 1].at) << "blocks overlap";
            }
            for (size_t i = 0; i < l.size; i++) ASSERT_EQ(l.at[i], l.fill);
            size_t footprint = heap_taken_bytes(l.at);
            ASSERT_GE(footprint, l.size + (footprint == CELL ? 0 : HEAP_HEADER_BYTES));
            taken += footprint;
        }
        EXPECT_EQ(taken + heap_free_bytes(), region.size());
    }
};

TEST_F(DosHeapTest, RandomAllocationsAndFreesKeepEveryBlockWholeAndAccounted) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        start(6000);
        std::mt19937 random(seed);
        const size_t sizes[] = {1, 2, 7, 8, 20, 24, 25, 26, 100, 333, 1000};
        for (int step = 0; step < 3000; step++) {
            bool grow = live.empty() || random() % 3 != 0;
            if (grow) {
                size_t size = sizes[random() % (sizeof sizes / sizeof sizes[0])];
                take(size, (uint8_t)(step & 0xFF));
            } else {
                give(random() % live.size());
            }
            if (step % 50 == 0) {
                check();
            }
            if (HasFatalFailure()) return;
        }
        check();
        while (!live.empty()) give(live.size() - 1);
        EXPECT_EQ(heap_free_bytes(), region.size()) << seed;
    }
}

// Freed neighbours are merged: after the three blocks are back, in any
// order, one block of their joint size fits where they were.
TEST_F(DosHeapTest, FreedNeighboursMergeIntoOneBlock) {
    const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}};
    for (const auto& order : orders) {
        start(1000, 0);
        void* a = heap_alloc(300);
        void* b = heap_alloc(300);
        void* c = heap_alloc(300);
        void* rest = heap_alloc(1000 - 3 * 302 - 2);
        ASSERT_TRUE(a && b && c && rest);
        EXPECT_EQ(heap_alloc(1), nullptr) << "the heap should be full";
        void* blocks[] = {a, b, c};
        for (int i : order) heap_free(blocks[i]);
        EXPECT_EQ(heap_alloc(3 * 302 - 2), a) << order[0] << order[1] << order[2];
    }
}

// Small requests take headerless cells: a region holds one per cell size,
// bar the rest that cannot be a cell; larger requests still find the room
// the cells left.
TEST_F(DosHeapTest, CellsTakeNoHeader) {
    start(24 * 100 + 4);
    int cells = 0;
    while (take(CELL, (uint8_t)cells)) cells++;
    EXPECT_EQ(cells, 100);
    check();
    EXPECT_EQ(heap_block_bytes(CELL), (size_t)CELL);
    EXPECT_EQ(heap_block_bytes(CELL + 1), (size_t)CELL + 4);
    // A freed cell is the next one handed out, for a request of any small size.
    uint8_t* cell = live[50].at;
    give(50);
    EXPECT_EQ(heap_alloc(5), cell);
    EXPECT_EQ(heap_alloc(5), nullptr);
}

TEST_F(DosHeapTest, BlocksAndCellsShareTheRegionUntilItIsFull) {
    start(4000);
    void* big = take(3000, 1);
    ASSERT_NE(big, nullptr);
    int cells = 0;
    while (take(CELL, 2)) cells++;
    EXPECT_EQ(cells, (4000 - 3002) / CELL);
    check();
    // The big block goes back and merges with what the cells left over
    // (14 bytes); cells never go back, so that is all a block can have.
    give(0);
    const size_t left = 3002 + (4000 - 3002) % CELL;
    EXPECT_EQ(heap_free_bytes(), left);
    EXPECT_EQ(heap_alloc(left - HEAP_HEADER_BYTES + 1), nullptr);
    EXPECT_NE(take(left - HEAP_HEADER_BYTES, 3), nullptr);
    check();
}

// When no cell can be had, a small request takes a block with a header.
TEST_F(DosHeapTest, SmallRequestsTakeABlockWhenNoCellFits) {
    start(30);  // one cell, then 6 bytes: too few for a second cell
    ASSERT_NE(take(CELL, 1), nullptr);
    EXPECT_NE(take(4, 2), nullptr);
    EXPECT_EQ(heap_alloc(1), nullptr);
    check();
}

TEST_F(DosHeapTest, NullAndRepeatedFreesOfBlocksAreIgnored) {
    start(200, 0);
    heap_free(nullptr);
    void* a = heap_alloc(50);
    void* b = heap_alloc(50);
    heap_free(a);
    heap_free(a);
    void* c = heap_alloc(50);
    EXPECT_EQ(c, a);
    EXPECT_NE(c, b);
    EXPECT_EQ(heap_free_bytes(), 200u - 2 * 52);
}

TEST_F(DosHeapTest, RequestsLargerThanTheRegionFail) {
    start(1000);
    EXPECT_EQ(heap_alloc(999), nullptr);
    EXPECT_EQ(heap_alloc(70000), nullptr);
    EXPECT_NE(heap_alloc(998), nullptr);
}

}  // namespace
