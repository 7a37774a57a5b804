// Test machine: a counting heap that can be made to fail, and the captured
// standard output.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory_resource>
#include <unordered_map>

#include "machine.h"
#include "testplat.h"

namespace tp {

long heap_fail_after = -1;
long heap_fail_at = -1;
long heap_requests = 0;
long heap_blocks = 0;
long heap_bytes = 0;
long heap_peak_bytes = 0;
std::function<bool(void*, size_t)> heap_admit;
std::function<void(void*)> heap_release;
uint32_t tree_index_min_entries = 4096;
std::string stdout_text;

// Blocks handed out before the last reset are still freed properly, but no
// longer change the counters of the new machine: each reset starts a new
// generation.
struct HeapState {
    unsigned long generation = 1;
};
static HeapState heap;

namespace {
struct BlockInfo {
    unsigned long generation;
    size_t size;
};

// Blocks handed out and not yet freed, so that freeing anything else (twice,
// or a pointer the heap never gave) stops the run before it does harm. What
// the heap knows of a block is kept here, in a pool of its own, and not in a
// header beside it: a block is just what malloc gave, and a write past its
// end cannot change what the heap counts. The table is never destroyed:
// blocks that tests drop stay reachable through it to the very end, so that
// a leak checker at exit does not take them for the program's leaks.
std::pmr::unordered_map<void*, BlockInfo>& live_blocks() {
    static auto* pool = new std::pmr::unsynchronized_pool_resource;
    static auto* blocks = new std::pmr::unordered_map<void*, BlockInfo>(pool);
    return *blocks;
}
}  // namespace

void reset_heap() {
    heap_fail_after = -1;
    heap_fail_at = -1;
    heap_requests = 0;
    heap_blocks = 0;
    heap_bytes = 0;
    heap_peak_bytes = 0;
    heap_admit = nullptr;
    heap_release = nullptr;
    tree_index_min_entries = 4096;
    heap = HeapState{heap.generation + 1};
}

void reset_output() { stdout_text.clear(); }

}  // namespace tp

using namespace tp;

void* plat_alloc(size_t size) {
    if (heap_requests++ == heap_fail_at) return nullptr;
    if (heap_fail_after == 0) return nullptr;
    if (heap_fail_after > 0) --heap_fail_after;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) return nullptr;
    if (heap_admit && !heap_admit(block, size)) {
        std::free(block);
        return nullptr;
    }
    live_blocks()[block] = BlockInfo{heap.generation, size};
    ++heap_blocks;
    heap_bytes += (long)size;
    if (heap_bytes > heap_peak_bytes) heap_peak_bytes = heap_bytes;
    return block;
}

void plat_free(void* block) {
    if (!block) return;
    auto found = live_blocks().find(block);
    if (found == live_blocks().end()) {
        std::fprintf(stderr, "plat_free: %p is no live heap block (freed twice?)\n", block);
        std::abort();
    }
    if (found->second.generation == heap.generation) {
        --heap_blocks;
        heap_bytes -= (long)found->second.size;
        if (heap_release) heap_release(block);
    }
    live_blocks().erase(found);
    std::free(block);
}

uint32_t plat_tree_index_min_entries(void) { return tree_index_min_entries; }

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
