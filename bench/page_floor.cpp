// What the start from a tree file cannot go below on this machine: the
// memory for the tree list taken from the system as the Linux heap takes it
// (fresh anonymous pages, 64 KiB at a time with MADV_POPULATE_WRITE), every
// entry written and linked as tree_append writes it, one pass from the tail
// as mark_last_children makes, and the pages given back as the end of the
// run gives them. No file is read and nothing is drawn.
//
//     page_floor [entries...]     (default 100000 1000000)
//
// Prints, for each count, the median of 9 runs in ms and in ms per 100,000
// entries.
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../treestore/treestore.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

const size_t CHUNK = 64 * 1024;

double one_run(size_t entries) {
    auto start = std::chrono::steady_clock::now();
    const size_t per_chunk = CHUNK / sizeof(TreeNode);
    const size_t bytes = (entries / per_chunk + 1) * CHUNK;
    char* region = (char*)mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED) {
        perror("mmap");
        exit(1);
    }
    TreeNode* tail = nullptr;
    for (size_t i = 0; i < entries; i++) {
        if (i % per_chunk == 0) madvise(region + i / per_chunk * CHUNK, CHUNK, MADV_POPULATE_WRITE);
        TreeNode* node = (TreeNode*)(region + i / per_chunk * CHUNK) + i % per_chunk;
        memcpy(node->name, "NAME0000.EXT", sizeof node->name);
        node->level = (uint16_t)(i == 0 ? 0 : 1 + i % 11);
        node->last_at_level = 0;
        node->prev = tail;
        node->next = nullptr;
        if (tail != nullptr) tail->next = node;
        tail = node;
    }
    uint16_t after = 0;
    for (TreeNode* node = tail; node != nullptr; node = node->prev) {
        node->last_at_level = node->level > after;
        after = node->level;
    }
    munmap(region, bytes);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<size_t> counts;
    for (int i = 1; i < argc; i++) counts.push_back(strtoul(argv[i], nullptr, 10));
    if (counts.empty()) counts = {100000, 1000000};
    for (size_t n : counts) {
        std::vector<double> times;
        for (int r = 0; r < 9; r++) times.push_back(one_run(n));
        std::sort(times.begin(), times.end());
        printf("%zu entries: %.2f ms, %.2f ms per 100,000\n", n, times[4], times[4] * 1e5 / n);
    }
    return 0;
}
