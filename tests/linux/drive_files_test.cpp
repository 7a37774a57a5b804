// The file services on the host drives: the tree file in the drive's root,
// write-protected roots, rename and delete, short writes on a full disk.
#include <signal.h>
#include <sys/resource.h>

#include "drive_fixture.h"

namespace {

TEST_F(DriveTest, TreeFileLivesInTheRootOfTheCurrentDrive) {
    mkdirs({"a", "a/b"});
    start_c("a/b");
    int h = dos_create("\\TREEBASE.QVD");
    ASSERT_GE(h, 0);
    // The length is passed because the text holds zero bytes: "Q2", then one entry of level 0 (two
    // bytes), name length 2 counting its ending zero, a backslash and that zero, 7 bytes in all.
    EXPECT_EQ(dos_write(h, "Q2\0\0\2\\\0", 7), 7);
    EXPECT_EQ(dos_close(h), 1);
    EXPECT_EQ(slurp(at("TREEBASE.QVD")), std::string("Q2\0\0\2\\\0", 7));
    EXPECT_EQ(cwd(), "C:\\a\\b") << "file services leave the directory";

    // The lower-case path must find the upper-case host file: lookups ignore case even where the
    // host does not.
    h = dos_open_read("\\treebase.qvd");
    ASSERT_GE(h, 0);
    char buf[16];
    EXPECT_EQ(dos_read(h, buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "Q2");
    // Two of the 7 bytes are already read, so a request for 16 gets the remaining 5 and the next
    // one gets 0, which means end of file, not an error.
    EXPECT_EQ(dos_read(h, buf, sizeof buf), 5) << "fewer only at the end";
    EXPECT_EQ(dos_read(h, buf, sizeof buf), 0);
    EXPECT_EQ(dos_close(h), 1);

    // Creating again empties the file.
    h = dos_create("C:\\TREEBASE.QVD");
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_close(h), 1);
    EXPECT_EQ(slurp(at("TREEBASE.QVD")), "");
}

TEST_F(DriveTest, CreateKeepsAnExistingHostNameAndNamesNewFilesInUpperCase) {
    touch("treebase.qvd", "old");
    start_c();
    int h = dos_create("\\TREEBASE.QVD");
    ASSERT_GE(h, 0);
    dos_write(h, "new", 3);
    dos_close(h);
    EXPECT_EQ(slurp(at("treebase.qvd")), "new");
    // On a host that tells case apart, a create that missed the old name would leave a second file
    // beside it.
    EXPECT_FALSE(std::filesystem::exists(at("TREEBASE.QVD")));

    h = dos_create("\\other.dat");
    ASSERT_GE(h, 0);
    dos_close(h);
    EXPECT_TRUE(std::filesystem::exists(at("OTHER.DAT")));
    // Names no DOS file can have are not created.
    for (const char* p : {"\\a b", "\\long file name.txt", "\\.hidden", "\\..", "\\", "C:", "\\A\\..\\..\\X"})
        EXPECT_EQ(dos_create(p), -1) << p;
}

TEST_F(DriveTest, ReadOnlyRootIsAWriteProtectedDisk) {
    std::string root;
    if (geteuid() != 0) {
        mkdirs({"ro"});
        // The file has to be made before its directory loses the write bit, or touch itself would
        // fail.
        touch("ro/TREEBASE.QVD", "Q2");
        ASSERT_EQ(chmod(at("ro/TREEBASE.QVD").c_str(), 0444), 0);
        ASSERT_EQ(chmod(at("ro").c_str(), 0555), 0);
        root = at("ro");
    } else {
        // Root writes wherever modes forbid it; /proc refuses new files.
        root = "/proc";
    }
    std::string drive_table = "C=" + root;
    ASSERT_TRUE(start(drive_table.c_str(), root));
    EXPECT_EQ(dos_create("\\OTHER.DAT"), -1);
    if (geteuid() != 0) {
        int h = dos_open_read("\\TREEBASE.QVD");
        EXPECT_GE(h, 0) << "still read";
        dos_close(h);
    }
}

TEST_F(DriveTest, RenameFailsWhenTheTargetExists) {
    touch("NEW.TMP", "fresh");
    touch("treebase.qvd", "old");
    start_c();
    EXPECT_EQ(dos_rename("\\NEW.TMP", "\\TREEBASE.QVD"), 0) << "the target exists in another case";
    EXPECT_EQ(slurp(at("treebase.qvd")), "old");
    // Deleting the target between two identical renames shows that its existence alone made the
    // first one fail.
    EXPECT_EQ(dos_delete("\\TREEBASE.QVD"), 1);
    EXPECT_FALSE(std::filesystem::exists(at("treebase.qvd")));
    EXPECT_EQ(dos_delete("\\TREEBASE.QVD"), 0);
    EXPECT_EQ(dos_rename("\\NEW.TMP", "\\TREEBASE.QVD"), 1);
    EXPECT_EQ(slurp(at("TREEBASE.QVD")), "fresh");
    EXPECT_EQ(dos_rename("\\MISSING", "\\X"), 0);
}

TEST_F(DriveTest, DeleteAndRenameStayInsideTheRoot) {
    mkdirs({"root", "root/d"});
    touch("outside", "keep");
    touch("root/f", "f");
    std::string drive_table = "C=" + at("root");
    ASSERT_TRUE(start(drive_table.c_str(), at("root")));
    // The host file "outside" lies directly above the root, so a path allowed to climb would find
    // it, case aside, and delete it.
    EXPECT_EQ(dos_delete("\\..\\OUTSIDE"), 0);
    EXPECT_EQ(dos_delete("\\D"), 0) << "a directory is no file";
    EXPECT_EQ(dos_rename("\\F", "\\..\\G"), 0);
    // The drive table names only C:, so a target on D: must fail and leave the source in place.
    EXPECT_EQ(dos_rename("\\F", "D:\\G"), 0);
    EXPECT_EQ(dos_open_read("\\D"), -1);
    EXPECT_EQ(slurp(at("outside")), "keep");
    EXPECT_TRUE(std::filesystem::exists(at("root/f")));
}

TEST_F(DriveTest, HandlesOfOthersAreNotTouched) {
    start_c();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    char c = 0;
    // Both pipe ends are open descriptors of this process, but the file services did not hand them
    // out, so a valid number alone must not be accepted as a handle.
    EXPECT_EQ(dos_write(fds[1], "x", 1), -1);
    EXPECT_EQ(dos_read(fds[0], &c, 1), -1);
    EXPECT_EQ(dos_close(fds[0]), 0);
    EXPECT_EQ(write(fds[1], "y", 1), 1) << "still open";
    EXPECT_EQ(read(fds[0], &c, 1), 1);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(dos_close(-1), 0);
}

TEST_F(DriveTest, FullDiskGivesShortWrites) {
    start_c();
    int h = dos_create("\\TREEBASE.QVD");
    ASSERT_GE(h, 0);
    // A file size limit stands in for a full disk.
    struct rlimit saved, small = {10, 10};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ would end the test process; ignored, a write past the limit just fails
    // with an error.
    void (*old)(int) = signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops to 10. An unprivileged process could not raise a lowered hard
    // limit again.
    small.rlim_max = saved.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int32_t first = dos_write(h, "0123456", 7);
    // Seven of the 10 bytes are used, so 3 of these 9 fit; the write after it gets 0, not -1.
    int32_t second = dos_write(h, "789abcdef", 9);
    int32_t third = dos_write(h, "z", 1);
    // The limit covers every file the process writes, so it is lifted before the checks, whose
    // output may go to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 3);
    EXPECT_EQ(third, 0);
    EXPECT_EQ(dos_close(h), 1);
    EXPECT_EQ(slurp(at("TREEBASE.QVD")), "0123456789");
}

}  // namespace
