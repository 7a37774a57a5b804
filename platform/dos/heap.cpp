// The heap of the DOS target.
//
// The region holds blocks from its start up to cells_from and cells from
// there to its end. Each block starts with a 16-bit word: its length in
// bytes, header included (always even), with bit 0 set while the block is
// allocated. Free blocks are on a list in address order, linked by 16-bit
// offsets from the region's start kept in their first payload word, so that
// a block being freed finds its neighbours on the list and is merged with
// them; allocation takes the first free block that is large enough and
// splits off the rest when that can still be a block. Cells are all of one
// size and have no header; free cells are on a list of their own. The cell
// area grows downwards, taking its room from the end of the last free block;
// cells are never given back to the blocks. When no cell can be had, a small
// request takes a block instead.
#include "heap.h"

enum { USED = 1, NONE = 0xFFFF, MIN_BLOCK = 4 };

// The words of the heap overlay whatever the blocks held before.
typedef uint16_t __attribute__((may_alias)) HeapWord;

struct DosHeap {
    uint8_t* base;
    uint16_t region_bytes;
    uint16_t cell_size;     // 0: no cells
    uint16_t cells_from;    // start of the cell area
    HeapWord first_free;
    HeapWord first_free_cell;
};
static DosHeap heap = {0, 0, 0, 0, NONE, NONE};

static HeapWord& word(uint16_t at) { return *(HeapWord*)(heap.base + at); }
static HeapWord& header(uint16_t at) { return word(at); }
static HeapWord& next_free(uint16_t at) { return word((uint16_t)(at + HEAP_HEADER_BYTES)); }

void heap_init(void* region, size_t size, size_t cell_bytes) {
    if (size > HEAP_REGION_MAX) size = HEAP_REGION_MAX;
    heap = DosHeap{(uint8_t*)region, (uint16_t)(size & ~(size_t)1), 0, 0, NONE, NONE};
    // A cell holds at least the link of the free list, and stays even.
    if (cell_bytes > 0 && cell_bytes < heap.region_bytes)
        heap.cell_size = (uint16_t)((cell_bytes < 2 ? 2 : cell_bytes + 1) & ~(size_t)1);
    if (heap.base == 0 || heap.region_bytes < MIN_BLOCK) heap.region_bytes = 0;
    heap.cells_from = heap.region_bytes;
    if (heap.region_bytes == 0) return;
    header(0) = heap.region_bytes;
    next_free(0) = NONE;
    heap.first_free = 0;
}

static size_t block_bytes(size_t size) {
    size_t bytes = (size + HEAP_HEADER_BYTES + 1) & ~(size_t)1;
    return bytes < MIN_BLOCK ? (size_t)MIN_BLOCK : bytes;
}

size_t heap_block_bytes(size_t size) {
    return heap.cell_size != 0 && size <= heap.cell_size ? heap.cell_size : block_bytes(size);
}

// One more cell below the cell area, from the end of the last free block
// when that block reaches the cell area; offset of the cell, or NONE.
static uint16_t new_cell(void) {
    HeapWord* link = &heap.first_free;
    while (*link != NONE && next_free(*link) != NONE) link = &next_free(*link);
    uint16_t last = *link;
    if (last == NONE || last + header(last) != heap.cells_from) return NONE;
    uint16_t have = header(last);
    if (have == heap.cell_size) {
        *link = NONE;
    } else if (have - heap.cell_size >= MIN_BLOCK) {
        header(last) = (uint16_t)(have - heap.cell_size);
    } else {
        return NONE;
    }
    heap.cells_from = (uint16_t)(heap.cells_from - heap.cell_size);
    return heap.cells_from;
}

static void* block_alloc(size_t size) {
    uint16_t want = (uint16_t)block_bytes(size);
    HeapWord* link = &heap.first_free;
    while (*link != NONE) {
        uint16_t at = *link;
        uint16_t have = header(at);
        if (have >= want) {
            if (have - want >= MIN_BLOCK) {
                // The rest stays free, in the block's place on the list.
                uint16_t rest = (uint16_t)(at + want);
                header(rest) = (uint16_t)(have - want);
                next_free(rest) = next_free(at);
                *link = rest;
                have = want;
            } else {
                *link = next_free(at);
            }
            header(at) = (uint16_t)(have | USED);
            return heap.base + at + HEAP_HEADER_BYTES;
        }
        link = &next_free(at);
    }
    return 0;
}

void* heap_alloc(size_t size) {
    if (size > HEAP_REGION_MAX) return 0;
    if (heap.cell_size != 0 && size <= heap.cell_size) {
        uint16_t at = heap.first_free_cell;
        if (at != NONE) {
            heap.first_free_cell = word(at);
            return heap.base + at;
        }
        at = new_cell();
        if (at != NONE) return heap.base + at;
    }
    return block_alloc(size);
}

static void block_free(uint16_t at) {
    uint16_t bytes = header(at);
    if ((bytes & USED) == 0) return;
    bytes &= (uint16_t)~USED;
    if (bytes < MIN_BLOCK || (uint32_t)at + bytes > heap.cells_from) return;

    // The free blocks around it on the list, in address order.
    uint16_t before = NONE, after = heap.first_free;
    while (after != NONE && after < at) {
        before = after;
        after = next_free(after);
    }
    header(at) = bytes;
    next_free(at) = after;
    if (after != NONE && at + bytes == after) {
        header(at) = (uint16_t)(bytes + header(after));
        next_free(at) = next_free(after);
    }
    if (before == NONE) {
        heap.first_free = at;
    } else if (before + header(before) == at) {
        header(before) = (uint16_t)(header(before) + header(at));
        next_free(before) = next_free(at);
    } else {
        next_free(before) = at;
    }
}

void heap_free(void* block) {
    if (block == 0 || heap.base == 0) return;
    uint8_t* p = (uint8_t*)block;
    if (p < heap.base || p >= heap.base + heap.region_bytes) return;
    uint16_t at = (uint16_t)(p - heap.base);
    if (at >= heap.cells_from) {
        if ((heap.region_bytes - at) % heap.cell_size != 0) return;
        word(at) = heap.first_free_cell;
        heap.first_free_cell = at;
        return;
    }
    if (at < HEAP_HEADER_BYTES || (at & 1) != 0) return;
    block_free((uint16_t)(at - HEAP_HEADER_BYTES));
}

size_t heap_taken_bytes(const void* block) {
    uint16_t at = (uint16_t)((const uint8_t*)block - heap.base);
    if (at >= heap.cells_from) return heap.cell_size;
    return header((uint16_t)(at - HEAP_HEADER_BYTES)) & (uint16_t)~USED;
}

size_t heap_free_bytes(void) {
    size_t total = 0;
    for (uint16_t at = heap.first_free; at != NONE; at = next_free(at)) total += header(at);
    for (uint16_t at = heap.first_free_cell; at != NONE; at = word(at)) total += heap.cell_size;
    return total;
}
