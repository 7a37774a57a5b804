// The DOS heap beside the test machine's: while it is on, every block the
// program gets on the test machine must also fit a DOS heap (the target's
// own code) of a given size, each record at its size as the DOS build lays
// it out; a block that does not fit makes the request fail. So a run on the
// test machine meets the limits QV.COM meets.
#ifndef QV_TESTS_DOS_HEAP_MODEL_H
#define QV_TESTS_DOS_HEAP_MODEL_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "dos_layout.h"

class DosHeapModel {
public:
    // Hooks into the test machine's heap (tp::heap_admit and heap_release),
    // which tp::reset() unhooks again.
    void start(const DosLayout& layout, size_t heap_bytes);
    void start(const DosLayout& layout) { start(layout, layout.heap_bytes); }
    // The DOS heap's free bytes now, and when it started.
    size_t free_bytes() const;
    size_t free_at_start() const { return free_at_start_; }

private:
    std::vector<uint8_t> region_;
    size_t free_at_start_ = 0;
    std::unordered_map<size_t, size_t> dos_size_;  // host record size -> DOS record size
    std::unordered_map<void*, void*> twin_;        // host block -> DOS block
};

#endif
