// Test machine: a counting heap that can be made to fail, and the captured
// standard output.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "machine.h"
#include "testplat.h"

namespace tp {

long heap_fail_after = -1;
long heap_blocks = 0;
long heap_bytes = 0;
long heap_peak_bytes = 0;
std::string stdout_text;

// Blocks handed out before the last reset are still freed properly, but no
// longer change the counters of the new machine.
static unsigned long heap_generation = 1;

namespace {
struct alignas(alignof(std::max_align_t)) BlockHeader {
    unsigned long generation;
    size_t size;
};

// Blocks handed out and not yet freed, so that freeing anything else (twice,
// or a pointer the heap never gave) stops the run before it does harm.
std::unordered_set<void*>& live_blocks() {
    static std::unordered_set<void*> blocks;
    return blocks;
}
}  // namespace

void reset_heap() {
    heap_fail_after = -1;
    heap_blocks = 0;
    heap_bytes = 0;
    heap_peak_bytes = 0;
    ++heap_generation;
}

void reset_output() { stdout_text.clear(); }

}  // namespace tp

using namespace tp;

void* plat_alloc(size_t size) {
    if (heap_fail_after == 0) return nullptr;
    if (heap_fail_after > 0) --heap_fail_after;
    BlockHeader* header = (BlockHeader*)std::malloc(sizeof(BlockHeader) + size);
    if (!header) return nullptr;
    header->generation = heap_generation;
    header->size = size;
    ++heap_blocks;
    heap_bytes += (long)size;
    if (heap_bytes > heap_peak_bytes) heap_peak_bytes = heap_bytes;
    live_blocks().insert(header + 1);
    return header + 1;
}

void plat_free(void* block) {
    if (!block) return;
    if (live_blocks().erase(block) == 0) {
        std::fprintf(stderr, "plat_free: %p is no live heap block (freed twice?)\n", block);
        std::abort();
    }
    BlockHeader* header = (BlockHeader*)block - 1;
    if (header->generation == heap_generation) {
        --heap_blocks;
        heap_bytes -= (long)header->size;
    }
    std::free(header);
}

int plat_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        std::string text((size_t)n + 1, '\0');
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize((size_t)n);
        stdout_text += text;
    }
    va_end(again);
    return n;
}
