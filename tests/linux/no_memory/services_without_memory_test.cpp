// The DOS services of the host drives when memory runs out: each allocation
// of a service is made to fail in turn. The program calling them is built
// without exceptions, so a service never throws: it fails with "not enough
// memory" as its DOS error, holds no descriptor more than before, and
// changes neither the current directory nor a file of the user's.
//
// This program has an operator new of its own, which fails the allocation
// a test asks for, on the test's thread alone.
#include <dirent.h>

#include <cstdlib>
#include <functional>
#include <new>

#include "../drive_fixture.h"

namespace {

// Allocations on this thread until the one that fails: -1 for none.
thread_local long allocations_to_failure = -1;
thread_local bool allocation_failed = false;

}  // namespace

// The blocks come from malloc and go back to free, which the compiler,
// seeing both, takes for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
    if (allocations_to_failure >= 0 && allocations_to_failure-- == 0) {
        allocation_failed = true;
        throw std::bad_alloc();
    }
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { ::operator delete(block); }

namespace {

// Descriptors this process holds.
int open_descriptors() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d) != nullptr) n++;
    closedir(d);
    return n;
}

class ServicesWithoutMemory : public DriveTest {};

// Paths long enough that their text takes memory of its own.
const char kDir[] = "C:\\FIRSTDIR\\SECONDDIR";
const char kFile[] = "C:\\FIRSTDIR\\SECONDDIR\\FILE.TXT";
const char kNew[] = "C:\\FIRSTDIR\\SECONDDIR\\NEW.TXT";
const char kMoved[] = "C:\\FIRSTDIR\\MOVED.TXT";

TEST_F(ServicesWithoutMemory, EachAllocationFailedInTurnFailsTheServiceAlone) {
    mkdirs({"FIRSTDIR", "FIRSTDIR/SECONDDIR"});
    touch("FIRSTDIR/SECONDDIR/FILE.TXT", "file");
    touch("TREEBASE.QVD", "Q2");
    // Each service with a path that takes it through directories not open
    // yet, called in the current directory given; the call's result, and
    // what undoes a call that succeeded.
    const struct {
        const char* what;
        const char* in;
        std::function<long()> call;
        long failure;
        std::function<void(long)> undo;
    } cases[] = {
        {"change directory", "C:\\", [] { return (long)dos_chdir(kDir); }, 0,
         [](long) { dos_chdir("C:\\"); }},
        {"get the current directory", kDir,
         [] {
             char buf[DOS_PATH_MAX];
             return (long)dos_get_cwd(buf, sizeof buf);
         },
         0, [](long) {}},
        {"find first", "C:\\",
         [] {
             DosFindRecord r;
             return (long)dos_find_first("C:\\FIRSTDIR\\SECONDDIR\\*.*", 0xFF, &r);
         },
         0, [](long) {}},
        {"open", "C:\\", [] { return (long)dos_open_read(kFile); }, -1, [](long h) { dos_close((int)h); }},
        {"open the tree file", "C:\\", [] { return (long)dos_open_read("\\TREEBASE.QVD"); }, -1,
         [](long h) { dos_close((int)h); }},
        {"create", "C:\\", [] { return (long)dos_create(kNew); }, -1,
         [](long h) {
             dos_close((int)h);
             dos_delete(kNew);
         }},
        {"create new", "C:\\", [] { return (long)dos_create_new(kNew); }, -1,
         [](long h) {
             dos_close((int)h);
             dos_delete(kNew);
         }},
        {"delete", "C:\\", [] { return (long)dos_delete(kFile); }, 0,
         [](long) {
             int h = dos_create(kFile);
             dos_write(h, "file", 4);
             dos_close(h);
         }},
        {"rename", "C:\\", [] { return (long)dos_rename(kFile, kMoved); }, 0,
         [](long) { dos_rename(kMoved, kFile); }},
    };
    start_c();
    for (const auto& c : cases) {
        long failures = 0;
        for (long n = 0;; n++) {
            ASSERT_LT(n, 10000) << c.what << ": never done";
            ASSERT_EQ(dos_chdir(c.in), 1);
            const int descriptors = open_descriptors();
            allocations_to_failure = n;
            allocation_failed = false;
            long result = c.failure;
            try {
                result = c.call();
            } catch (const std::bad_alloc&) {
                allocations_to_failure = -1;
                ADD_FAILURE() << c.what << ", allocation " << n << ": the service threw";
                break;
            }
            allocations_to_failure = -1;
            if (!allocation_failed) {
                EXPECT_NE(result, c.failure) << c.what << ": done without a failure";
                c.undo(result);
                break;
            }
            failures++;
            SCOPED_TRACE(std::string(c.what) + ", allocation " + std::to_string(n));
            if (result != c.failure) {
                c.undo(result);  // the allocation that failed was not the service's own need
                continue;
            }
            EXPECT_EQ(dos_extended_error(), DOS_ERROR_NOT_ENOUGH_MEMORY);
            EXPECT_EQ(open_descriptors(), descriptors);
            EXPECT_EQ(cwd(), c.in);
            EXPECT_EQ(slurp(at("FIRSTDIR/SECONDDIR/FILE.TXT")), "file");
            EXPECT_FALSE(std::filesystem::exists(at("FIRSTDIR/SECONDDIR/NEW.TXT")));
            EXPECT_FALSE(std::filesystem::exists(at("FIRSTDIR/MOVED.TXT")));
        }
        EXPECT_GT(failures, 0) << c.what << ": the service allocates nothing";
    }
}

}  // namespace
