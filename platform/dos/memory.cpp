// The heap of the DOS programs: the free space of the data segment, between
// the end of the bss and the stack (see dos.ld). Its cells are the size of
// a tree entry, the record qv keeps thousands of.
#include "dos.h"
#include "heap.h"

#include "../../treestore/treestore.h"

extern "C" uint8_t __heap_start[], __heap_end[];

static uint8_t heap_ready = 0;

static void heap_start(void) {
    if (heap_ready) return;
    heap_ready = 1;
    heap_init(__heap_start, (size_t)(__heap_end - __heap_start), sizeof(TreeNode));
}

void* plat_alloc(size_t size) {
    heap_start();
    return heap_alloc(size == 0 ? 1 : size);
}

void plat_free(void* block) {
    heap_start();
    heap_free(block);
}
