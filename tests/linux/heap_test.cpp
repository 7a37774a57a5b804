// The heap of the Linux target: small blocks from pools, large ones from
// malloc, every block usable over its whole size, freed blocks reused, and
// null rather than a crash when memory runs out.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>

#include <algorithm>
#include <random>
#include <vector>

#include "../../platform/platform.h"

// Under AddressSanitizer the heap's large blocks come from its malloc, which
// by default stops the program on a size it cannot serve instead of giving
// null; it is told to give null, as the plain malloc does.
#if defined(__SANITIZE_ADDRESS__)
#define QV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ASAN 1
#endif
#endif
#ifdef QV_ASAN
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

// The alignment a block of n bytes needs at most: that of the largest
// power-of-two divisor of n, up to 16.
uintptr_t needed_alignment(size_t n) {
    uintptr_t a = 1;
    while (a < 16 && n % (a * 2) == 0) a *= 2;
    return a;
}

struct Block {
    uint8_t* at;
    size_t size;
    uint8_t seed;
};

void fill(const Block& b) {
    for (size_t i = 0; i < b.size; i++) b.at[i] = (uint8_t)(b.seed + i * 7);
}

bool intact(const Block& b) {
    for (size_t i = 0; i < b.size; i++)
        if (b.at[i] != (uint8_t)(b.seed + i * 7)) return false;
    return true;
}

Block take(size_t size, uint8_t seed) {
    Block b = {(uint8_t*)plat_alloc(size), size, seed};
    return b;
}

TEST(LinuxHeap, EverySizeIsUsableWholeAndAligned) {
    // Across the pool classes, the edge to malloc and beyond it.
    std::vector<Block> blocks;
    for (size_t size = 1; size <= 600; size++) {
        Block b = take(size, (uint8_t)size);
        ASSERT_NE(b.at, nullptr) << size;
        EXPECT_EQ((uintptr_t)b.at % 8, 0u) << size;
        EXPECT_EQ((uintptr_t)b.at % needed_alignment(size), 0u) << size;
        fill(b);
        blocks.push_back(b);
    }
    for (const Block& b : blocks) {
        EXPECT_TRUE(intact(b)) << "block of " << b.size << " bytes overwritten";
        plat_free(b.at);
    }
}

TEST(LinuxHeap, ZeroBytesAndNull) {
    void* a = plat_alloc(0);
    void* b = plat_alloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    plat_free(a);
    plat_free(b);
    plat_free(nullptr);
}

TEST(LinuxHeap, FreedBlockIsReusedByItsOwnSizeClass) {
    struct Case {
        size_t first, again;
        bool same;
    } cases[] = {
        {40, 40, true},    // a tree entry freed and taken again
        {40, 33, true},    // same class of 8-byte steps
        {40, 48, false},   // another class never gets it
        {24, 16, false},
        {256, 256, true},  // the largest pool class
    };
    for (const Case& c : cases) {
        void* first = plat_alloc(c.first);
        ASSERT_NE(first, nullptr);
        plat_free(first);
        void* again = plat_alloc(c.again);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again == first, c.same) << c.first << " then " << c.again;
        plat_free(again);
    }
}

TEST(LinuxHeap, SmallBlocksCostTheirClassSizeAndNoHeader) {
    // A run of tree entries lies back to back, 40 bytes apart: no header and
    // no rounding beyond the class.
    const size_t n = 20000;
    std::vector<uint8_t*> nodes;
    for (size_t i = 0; i < n; i++) nodes.push_back((uint8_t*)plat_alloc(40));
    std::vector<uint8_t*> sorted = nodes;
    std::sort(sorted.begin(), sorted.end());
    size_t adjacent = 0;
    for (size_t i = 1; i < n; i++)
        if (sorted[i] - sorted[i - 1] == 40) adjacent++;
    // Chunk changes and blocks that earlier tests freed break a few runs.
    EXPECT_GT(adjacent, n * 95 / 100);
    for (uint8_t* p : nodes) plat_free(p);
}

TEST(LinuxHeap, LargeBlocksComeWholeAndGoBack) {
    for (size_t size : {size_t(257), size_t(4000), size_t(1) << 20, size_t(48) << 20}) {
        for (int round = 0; round < 3; round++) {
            uint8_t* p = (uint8_t*)plat_alloc(size);
            ASSERT_NE(p, nullptr) << size;
            EXPECT_EQ((uintptr_t)p % 16, 0u) << size;
            memset(p, 0x5A, size);
            EXPECT_EQ(p[0], 0x5A);
            EXPECT_EQ(p[size - 1], 0x5A);
            plat_free(p);
        }
    }
}

TEST(LinuxHeap, ImpossibleSizesGiveNull) {
    for (size_t size : {SIZE_MAX, SIZE_MAX - 255, SIZE_MAX / 2}) EXPECT_EQ(plat_alloc(size), nullptr) << size;
}

TEST(LinuxHeap, ManyBlocksNeverOverlapThroughFreesAndReuse) {
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> small(1, 256), any(1, 700);
    std::vector<Block> live;
    for (int i = 0; i < 200000; i++) {
        size_t size = i % 10 == 0 ? (size_t)any(rng) : (size_t)small(rng);
        Block b = take(size, (uint8_t)i);
        ASSERT_NE(b.at, nullptr);
        fill(b);
        live.push_back(b);
    }
    // Free half in random order, then take as many again of other sizes.
    std::shuffle(live.begin(), live.end(), rng);
    for (size_t i = live.size() / 2; i < live.size(); i++) plat_free(live[i].at);
    live.resize(live.size() / 2);
    for (int i = 0; i < 100000; i++) {
        Block b = take((size_t)small(rng), (uint8_t)(i * 3));
        ASSERT_NE(b.at, nullptr);
        fill(b);
        live.push_back(b);
    }
    size_t damaged = 0;
    for (const Block& b : live)
        if (!intact(b)) damaged++;
    EXPECT_EQ(damaged, 0u);
    for (const Block& b : live) plat_free(b.at);
}

long vm_size_kib() {
    FILE* f = fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmSize: %ld", &kib) == 1) break;
    fclose(f);
    return kib;
}

// Runs in a child with little address space left: small blocks until the
// heap says no, each written whole, then everything freed and taken again.
// The exit code tells what went wrong.
int run_out_of_memory() {
    long kib = vm_size_kib();
    if (kib < 0) return 10;
    struct rlimit rl;
    rl.rlim_cur = rl.rlim_max = (rlim_t)(kib + 64 * 1024) * 1024;
    if (setrlimit(RLIMIT_AS, &rl) != 0) return 11;
    if (plat_alloc(128u << 20) != nullptr) return 12;  // more than is left
    // The blocks are chained through their first word, so nothing else
    // needs memory while it runs out.
    void* chain = nullptr;
    long taken = 0;
    for (; taken < 4000000; taken++) {
        void* p = plat_alloc(40);
        if (p == nullptr) break;
        memset(p, 0xC3, 40);
        *(void**)p = chain;
        chain = p;
    }
    if (taken == 4000000) return 13;  // 160 MB under a 64 MB limit
    if (taken < 100000) return 14;    // hardly anything was handed out
    long freed = 0;
    while (chain != nullptr) {
        void* next = *(void**)chain;
        plat_free(chain);
        chain = next;
        freed++;
    }
    if (freed != taken) return 15;
    for (long i = 0; i < taken; i++) {
        void* p = plat_alloc(40);
        if (p == nullptr) return 16;  // the freed blocks are there to be had
        *(void**)p = chain;
        chain = p;
    }
    return 0;
}

TEST(LinuxHeapDeathTest, RunningOutGivesNullAndFreedBlocksComeBack) {
#ifdef QV_ASAN
    GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory up front, so no limit on "
                    "the address space can make the heap run out under it";
#endif
    EXPECT_EXIT(exit(run_out_of_memory()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
