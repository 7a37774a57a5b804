// The allocation-failure sweep on the test machine's heap: whole sessions
// with the heap failing once at, or for good from, every request the session
// makes.
#include <gtest/gtest.h>

#include "alloc_sweep.h"

namespace {

using namespace sweep;

enum class Failing { ONCE, FROM_THEN_ON };

// A session whose heap fails at request n (n < 0: never).
Session run_failing(Start start, Failing failing, long n) {
    return run_session(start, [=] {
        if (n < 0) return;
        if (failing == Failing::ONCE) tp::heap_fail_at = n;
        else tp::heap_fail_after = n;
    });
}

long allocations_of_a_session(Start start) {
    run_failing(start, Failing::ONCE, -1);
    return tp::heap_requests;
}

TEST(AllocationSweep, UnfailingSessionReachesTheDeepEntry) {
    for (Start start : {Start::LOAD, Start::WALK}) {
        const Session s = run_failing(start, Failing::ONCE, -1);
        EXPECT_EQ(check(start, s), "");
        EXPECT_EQ(s.waits, (long)kSession.size());
        EXPECT_EQ(tp::cwd_of('C'), "C:\\A\\B\\C");
        EXPECT_EQ(tp::file_content("C:\\TREEBASE.QVD"), bt::tree_file_bytes(kDisk));
    }
}

TEST(AllocationSweep, EveryAllocationOfASessionMayFail) {
    for (Start start : {Start::LOAD, Start::WALK}) {
        const long total = allocations_of_a_session(start);
        ASSERT_GT(total, 40) << "a session makes some allocations";
        for (Failing failing : {Failing::ONCE, Failing::FROM_THEN_ON}) {
            long refused = 0;
            for (long n = 0; n <= total; n++) {
                SCOPED_TRACE(testing::Message() << (start == Start::LOAD ? "load" : "walk") << ", "
                                                << (failing == Failing::ONCE ? "only" : "from")
                                                << " allocation " << n << " of " << total);
                const Session s = run_failing(start, failing, n);
                const std::string fault = check(start, s);
                EXPECT_EQ(fault, "");
                if (!fault.empty()) break;
                if (tp::cwd_of('C') != "C:\\A\\B\\C") refused++;
            }
            // Failures that hit the tree or the chain keep the run from
            // reaching the deep entry; those that hit nothing lasting do not.
            EXPECT_GT(refused, 0);
            if (failing == Failing::ONCE) {
                EXPECT_LT(refused, total);
            }
        }
    }
}

}  // namespace
