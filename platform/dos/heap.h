// The heap of the DOS target, over one region of at most 64 KB. Plain
// portable code, so that it can be tried on the host.
//
// Small requests (up to the cell size given at the start, that of a tree
// entry) take a cell without a header from the top of the region; the tree
// of a drive is thousands of them. Larger requests take a block with a
// 2-byte header, first fit, from the bottom. Freed cells and blocks are
// reused; freed blocks are merged with free neighbours. A request that
// nothing can meet gets null.
#ifndef QV_DOS_HEAP_H
#define QV_DOS_HEAP_H

#include <stddef.h>
#include <stdint.h>

enum {
    HEAP_HEADER_BYTES = 2,  // in front of every block
    HEAP_REGION_MAX = 0xFFFE
};

// Makes the size bytes at region (cut to HEAP_REGION_MAX and to an even
// count) free; whatever was allocated before is forgotten. Requests of up
// to cell_bytes take cells (0: no cells, every request takes a block).
void heap_init(void* region, size_t size, size_t cell_bytes);
void* heap_alloc(size_t size);
// Null is allowed. A block or cell must not be freed twice.
void heap_free(void* block);

// The bytes a request of size takes from the heap while cells can be had.
size_t heap_block_bytes(size_t size);
// The bytes an allocated block or cell takes, header included.
size_t heap_taken_bytes(const void* block);
// The bytes of all free blocks and cells, headers included.
size_t heap_free_bytes(void);

#endif
