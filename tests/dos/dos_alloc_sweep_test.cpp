// The allocation-failure sweep on the DOS target's heap: the sessions of the
// test machine's sweep, with every block also taken from the DOS heap at its
// size in QV.COM (QV.SYM). Once over regions from too small for anything to
// large enough for the whole session, so that the session runs out where the
// DOS heap runs out, cells and blocks alike; once at QV.COM's own heap size
// with the Nth request failing, for every N. Each session passes the sweep's
// checks and leaves the DOS heap with every byte free again.
#include <gtest/gtest.h>

#include "../browser/alloc_sweep.h"
#include "dos_heap_model.h"

namespace {

using namespace sweep;

class DosAllocationSweep : public ::testing::Test {
protected:
    DosLayout layout;
    DosHeapModel heap;

    void SetUp() override { layout = read_dos_layout(QV_DOS_SYM); }

    // One session over a DOS heap of heap_bytes, failing at request fail_at
    // (-1: never); "" when it passed every check. A heap that only runs out
    // leaves every entry shown its whole path: each key's status line has
    // every name, and Enter changes to the highlighted directory.
    std::string run(Start start, size_t heap_bytes, long fail_at) {
        size_t free_at_start = 0;
        const Session s = run_session(start, [&] {
            heap.start(layout, heap_bytes);
            free_at_start = heap_free_bytes();
            tp::heap_fail_at = fail_at;
        });
        std::string fault = check(start, s);
        if (fault.empty() && (!heap.twin.empty() || heap_free_bytes() != free_at_start))
            fault = "the DOS heap did not get every byte back";
        if (fault.empty() && fail_at < 0 && s.waits > 0) {
            if (!s.every_chain_whole) fault = "a path without all its names";
            else if (tp::cwd_of('C') != s.target) fault = "Enter left " + tp::cwd_of('C') + ", not " + s.target;
        }
        tp::heap_admit = nullptr;
        tp::heap_release = nullptr;
        return fault;
    }
};

TEST_F(DosAllocationSweep, EveryHeapSizeUpToEnoughForTheSession) {
    for (Start start : {Start::LOAD, Start::WALK}) {
        long sizes = 0;
        size_t bytes = 0;
        for (;; bytes += 2) {
            SCOPED_TRACE(testing::Message() << (start == Start::LOAD ? "load" : "walk") << ", heap of "
                                            << bytes << " bytes");
            ASSERT_LE(bytes, layout.heap_bytes) << "QV.COM's heap holds the session";
            const std::string fault = run(start, bytes, -1);
            ASSERT_EQ(fault, "");
            sizes++;
            if (heap.refused == 0) break;
        }
        // The session asks for the screen buffer and a few hundred bytes
        // of cells and blocks more.
        EXPECT_GT(bytes, 4000u);
        EXPECT_GT(sizes, 1000);
        EXPECT_EQ(tp::cwd_of('C'), "C:\\A\\B\\C") << "with enough room, Enter goes where it should";
    }
}

TEST_F(DosAllocationSweep, EveryRequestMayFailOnQvComsHeap) {
    for (Start start : {Start::LOAD, Start::WALK}) {
        ASSERT_EQ(run(start, layout.heap_bytes, -1), "");
        const long total = tp::heap_requests;
        for (long n = 0; n <= total; n++) {
            SCOPED_TRACE(testing::Message() << (start == Start::LOAD ? "load" : "walk")
                                            << ", request " << n << " of " << total << " fails");
            const std::string fault = run(start, layout.heap_bytes, n);
            ASSERT_EQ(fault, "");
            EXPECT_EQ(heap.refused, 0) << "QV.COM's heap itself never ran out";
        }
    }
}

}  // namespace
