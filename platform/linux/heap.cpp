// Heap of the Linux target: small blocks from pools, large ones from malloc.
//
// The program takes one small cell from the heap per directory (a TreeNode,
// 32 bytes on a 64-bit host) and a few more per drawing, and frees them all
// together at the end. malloc gives each a header and rounds it up (48 bytes
// a TreeNode) and keeps bookkeeping that such cells never need. Here a small
// block is carved from a 64 KiB chunk that holds blocks of one size class
// only, and a freed block goes onto its class's free list. Chunks are cut
// from regions mapped from the system: a block is a pool block exactly when
// it lies in one of the regions, and the first bytes of its chunk (found by
// aligning the address down) name its class, so a block needs no header of
// its own.
//
// Blocks of n bytes are aligned to the largest power of two that divides n,
// up to 16, and to at least 8: enough for any object of that size.
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it
#endif

#include "../platform.h"

namespace {

const size_t GRAIN = 8;         // class sizes are multiples of this
const size_t SMALL_MAX = 256;   // larger blocks come from malloc
const size_t CLASSES = SMALL_MAX / GRAIN;
const size_t CHUNK = 64 * 1024;  // chunks are aligned to their size
const size_t CHUNK_HEAD = 16;    // the class, then the blocks
const size_t FIRST_REGION = 8u << 20;
const size_t LARGEST_REGION = 1u << 30;
const int MAX_REGIONS = 64;

struct Region {
    uintptr_t base;
    uintptr_t end;
};

struct Pool {
    void* free_list;  // freed blocks, linked through their first word
    uintptr_t next;   // the current chunk's blocks not yet handed out
    uintptr_t end;
};

struct PoolHeap {
    // Regions in the order they were mapped; chunks are cut from the newest.
    Region regions[MAX_REGIONS];
    int region_count;
    size_t next_region_size;
    uintptr_t uncut;  // the newest region's bytes not yet cut into chunks
    uintptr_t uncut_end;
    Pool pools[CLASSES];
};
PoolHeap heap = {{}, 0, FIRST_REGION, 0, 0, {}};

bool in_pool(const void* block) {
    uintptr_t at = (uintptr_t)block;
    for (int i = heap.region_count; i-- > 0;)
        if (at >= heap.regions[i].base && at < heap.regions[i].end) return true;
    return false;
}

// Maps a new region of about the next size, aligned to the chunk size; when
// the system has no room for it, smaller ones down to a single chunk.
bool map_region() {
    if (heap.region_count == MAX_REGIONS) return false;
    for (size_t size = heap.next_region_size; size >= CHUNK; size /= 2) {
        void* got = mmap(nullptr, size + CHUNK, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (got == MAP_FAILED) continue;
        uintptr_t start = (uintptr_t)got;
        uintptr_t base = (start + CHUNK - 1) & ~(uintptr_t)(CHUNK - 1);
        // Give back what lies before and after the aligned region.
        if (base > start) munmap(got, base - start);
        munmap((void*)(base + size), start + CHUNK - base);
        heap.regions[heap.region_count].base = base;
        heap.regions[heap.region_count].end = base + size;
        heap.region_count++;
        heap.uncut = base;
        heap.uncut_end = base + size;
        if (heap.next_region_size < LARGEST_REGION) heap.next_region_size *= 2;
        return true;
    }
    return false;
}

// Gives the pool of class index c a fresh chunk. False when no chunk can be
// had; the caller then falls back on malloc.
bool new_chunk(size_t c) {
    if (heap.uncut == heap.uncut_end && !map_region()) return false;
    uintptr_t chunk = heap.uncut;
    heap.uncut += CHUNK;
    // A class that fills more than one chunk is being built up in bulk (the
    // tree list): its further chunks get their pages in one call rather than
    // one fault each. Where the system cannot, the pages come as faults.
    if (heap.pools[c].end != 0) madvise((void*)chunk, CHUNK, MADV_POPULATE_WRITE);
    *(uint32_t*)chunk = (uint32_t)c;
    heap.pools[c].next = chunk + CHUNK_HEAD;
    heap.pools[c].end = chunk + CHUNK;
    return true;
}

// What the quick path of plat_alloc leaves: a zero size, a class whose chunk
// is used up, a large block. Kept apart so the quick path stays small.
__attribute__((noinline)) void* alloc_slow(size_t size) {
    if (size == 0) size = 1;
    if (size <= SMALL_MAX) {
        size_t c = (size - 1) / GRAIN;
        if (new_chunk(c)) {
            void* block = (void*)heap.pools[c].next;
            heap.pools[c].next += (c + 1) * GRAIN;
            return block;
        }
    }
    return malloc(size);
}

}  // namespace

void* plat_alloc(size_t size) {
    if (size - 1 < SMALL_MAX) {  // 1..256; a zero size wraps round
        size_t c = (size - 1) / GRAIN;
        Pool& p = heap.pools[c];
        void* block = p.free_list;
        if (block != nullptr) {
            p.free_list = *(void**)block;
            return block;
        }
        size_t block_size = (c + 1) * GRAIN;
        if (p.end - p.next >= block_size) {
            block = (void*)p.next;
            p.next += block_size;
            return block;
        }
    }
    return alloc_slow(size);
}

void plat_free(void* block) {
    if (block == nullptr) return;
    if (!in_pool(block)) {
        free(block);
        return;
    }
    uintptr_t chunk = (uintptr_t)block & ~(uintptr_t)(CHUNK - 1);
    Pool& p = heap.pools[*(const uint32_t*)chunk];
    *(void**)block = p.free_list;
    p.free_list = block;
}
