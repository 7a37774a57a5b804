// The DOS target's heap beside the test machine's: every block the program
// gets on the test machine must also be had from the DOS heap (the target's
// own code) over a region of the given size, at the record's size in the
// DOS build; when it cannot, the request fails as it would in QV.COM.
#ifndef QV_TESTS_DOS_HEAP_MODEL_H
#define QV_TESTS_DOS_HEAP_MODEL_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "../../browser/browser.h"
#include "../../platform/dos/heap.h"
#include "../../platform/test/testplat.h"
#include "dos_layout.h"

struct DosHeapModel {
    std::vector<uint8_t> region;
    std::map<size_t, size_t> dos_size;  // host record size -> DOS record size
    std::unordered_map<void*, void*> twin;
    long refused = 0;  // requests the DOS heap could not meet

    // Call after the machine's reset, which forgets the hooks.
    void start(const DosLayout& layout, size_t heap_bytes) {
        region.assign(heap_bytes, 0);
        twin.clear();
        refused = 0;
        heap_init(region.data(), region.size(), layout.tree_node);
        dos_size[sizeof(TreeNode)] = layout.tree_node;
        dos_size[sizeof(PathLink)] = layout.path_link;
        dos_size[sizeof(LevelMark)] = layout.level_mark;
        tp::heap_admit = [this](void* block, size_t size) {
            auto mapped = dos_size.find(size);
            void* dos = heap_alloc(mapped == dos_size.end() ? size : mapped->second);
            if (!dos) {
                refused++;
                return false;
            }
            twin[block] = dos;
            return true;
        };
        tp::heap_release = [this](void* block) {
            auto found = twin.find(block);
            if (found == twin.end()) return;
            heap_free(found->second);
            twin.erase(found);
        };
    }
};

#endif
