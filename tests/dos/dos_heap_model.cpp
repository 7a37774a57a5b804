/*
 * Pairs blocks of the test machine with twins on the DOS heap through two hooks. The admit hook
 * takes a twin at the record's DOS size and refuses the request when there is none to be had; the
 * release hook gives it back. Both hooks hold a pointer to the model, so it must outlive them.
 */
#include "dos_heap_model.h"

#include "../../browser/browser.h"
#include "../../platform/dos/heap.h"
#include "../../platform/test/testplat.h"

void DosHeapModel::start(const DosLayout& layout, size_t heap_bytes) {
    region_.assign(heap_bytes, 0);
    twin_.clear();
    heap_init(region_.data(), region_.size(), layout.tree_node);
    free_at_start_ = heap_free_bytes();
    // Records are known by their size on the host; other blocks (the screen
    // buffer) are the same size on both.
    dos_size_.clear();
    dos_size_[sizeof(TreeNode)] = layout.tree_node;
    dos_size_[sizeof(PathLink)] = layout.path_link;
    dos_size_[sizeof(LevelMark)] = layout.level_mark;
    tp::heap_admit = [this](void* block, size_t size) {
        auto mapped = dos_size_.find(size);
        void* dos = heap_alloc(mapped == dos_size_.end() ? size : mapped->second);
        if (!dos) return false;
        twin_[block] = dos;
        return true;
    };
    tp::heap_release = [this](void* block) {
        auto found = twin_.find(block);
        // A block handed out before the hooks were set has no twin to free.
        if (found == twin_.end()) return;
        heap_free(found->second);
        twin_.erase(found);
    };
}

size_t DosHeapModel::free_bytes() const { return heap_free_bytes(); }
