// The file services on the host drives: the tree file in the drive's root,
// write-protected roots, rename and delete, short writes on a full disk,
// reads that fail.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <functional>

#include "../../browser/browser.h"
#include "../../platform/linux/drives/system_calls.h"
#include "../treestore/tree_support.h"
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

TEST_F(DriveTest, CreateNamesNewFilesInUpperCase) {
    start_c();
    int h = dos_create("\\other.dat");
    ASSERT_GE(h, 0);
    dos_close(h);
    EXPECT_TRUE(std::filesystem::exists(at("OTHER.DAT")));
    // Names no DOS file can have are not created.
    for (const char* p : {"\\a b", "\\long file name.txt", "\\.hidden", "\\..", "\\", "C:", "\\A\\..\\..\\X"})
        EXPECT_EQ(dos_create(p), -1) << p;
}

// The program's own files are the entries of exactly their names. A user's
// file spelled alike but for case is never opened, emptied, deleted or taken
// as the tree, by the file services, a walk and its save, a load or
// --rescan: the program's file is made beside it. The directory on the way
// is still found in either case.
TEST_F(DriveTest, AFileSpelledLikeTheProgramsOwnInAnotherCaseStaysTheUsers) {
    const std::string planted = ts::file_bytes({{0, "\\"}, {1, "PLANTED"}});
    struct Case {
        const char* file;  // the user's
        std::string bytes;
        const char* dos;   // the program's file of that name
    } cases[] = {
        {"treebase.qvd", "my notes", "\\TREEBASE.QVD"},
        {"Treebase.qvd", planted, "\\TREEBASE.QVD"},
        {"qvsave00.tmp", "mine", "\\QVSAVE00.TMP"},
        {"Docs/Qvsave00.tmp", "mine too", "\\DOCS\\QVSAVE00.TMP"},
    };
    const ts::Tree walked{{0, "\\"}, {1, "Docs"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(base))
            std::filesystem::remove_all(e.path(), ec);
        mkdirs({"Docs"});
        touch(c.file, c.bytes);
        start_c();
        reset_program_state();
        detect_video();

        EXPECT_EQ(dos_open_read(c.dos), -1);
        EXPECT_EQ(dos_delete(c.dos), 0);
        int h = dos_create(c.dos);
        EXPECT_GE(h, 0);
        EXPECT_EQ(dos_close(h), 1);
        EXPECT_EQ(dos_delete(c.dos), 1) << "the program's own file, made beside the user's";
        EXPECT_EQ(slurp(at(c.file)), c.bytes) << "after the file services";

        load_or_scan();
        EXPECT_EQ(tree_file_loaded(), 0);
        EXPECT_EQ(ts::list(), walked);
        EXPECT_EQ(slurp(at("TREEBASE.QVD")), ts::file_bytes(walked));
        EXPECT_EQ(slurp(at(c.file)), c.bytes) << "after a walk and its save";
        tree_free();
        EXPECT_EQ(load_tree_file(), 1);
        EXPECT_EQ(ts::list(), walked);
        tree_free();
        EXPECT_EQ(forget_tree_file(), 1);
        EXPECT_FALSE(std::filesystem::exists(at("TREEBASE.QVD")));
        EXPECT_EQ(slurp(at(c.file)), c.bytes) << "after --rescan";
    }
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
    touch("TREEBASE.QVD", "old");
    start_c();
    EXPECT_EQ(dos_rename("\\NEW.TMP", "\\TREEBASE.QVD"), 0);
    EXPECT_EQ(slurp(at("TREEBASE.QVD")), "old");
    EXPECT_EQ(dos_delete("\\TREEBASE.QVD"), 1);
    EXPECT_FALSE(std::filesystem::exists(at("TREEBASE.QVD")));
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

// Each way a service of a file fails leaves the DOS error that says why,
// for get extended error, and leaves the user's files as they were.
TEST_F(DriveTest, EveryFailingFileServiceSaysWhy) {
    mkdirs({"c", "c/A", "c/A/SUB", "d"});
    touch("c/A/FILE.TXT", "file");
    touch("c/A/OTHER.TXT", "other");
    ASSERT_EQ(mkfifo(at("c/A/PIPE").c_str(), 0644), 0);
    std::string drive_table = "C=" + at("c") + ";D=" + at("d");
    ASSERT_TRUE(start(drive_table.c_str(), at("c")));
    const struct {
        const char* what;
        std::function<int()> call;
        int failure;
        uint16_t error;
    } cases[] = {
        {"open a missing file", [] { return dos_open_read("C:\\A\\NONE.TXT"); }, -1, DOS_ERROR_FILE_NOT_FOUND},
        {"open in a missing directory", [] { return dos_open_read("C:\\NONE\\FILE.TXT"); }, -1,
         DOS_ERROR_PATH_NOT_FOUND},
        {"open a directory", [] { return dos_open_read("C:\\A\\SUB"); }, -1, DOS_ERROR_ACCESS_DENIED},
        {"open a pipe", [] { return dos_open_read("C:\\A\\PIPE"); }, -1, DOS_ERROR_ACCESS_DENIED},
        {"create over a directory", [] { return dos_create("C:\\A\\SUB"); }, -1, DOS_ERROR_ACCESS_DENIED},
        {"create a name no new file gets", [] { return dos_create("C:\\A\\NEW FILE"); }, -1,
         DOS_ERROR_ACCESS_DENIED},
        {"create new over a file", [] { return dos_create_new("C:\\A\\FILE.TXT"); }, -1, DOS_ERROR_FILE_EXISTS},
        {"delete a missing file", [] { return dos_delete("C:\\A\\NONE.TXT"); }, 0, DOS_ERROR_FILE_NOT_FOUND},
        {"delete a directory", [] { return dos_delete("C:\\A\\SUB"); }, 0, DOS_ERROR_ACCESS_DENIED},
        {"delete a missing tree file", [] { return dos_delete("C:\\TREEBASE.QVD"); }, 0, DOS_ERROR_FILE_NOT_FOUND},
        {"rename a missing file", [] { return dos_rename("C:\\A\\NONE.TXT", "C:\\A\\X.TXT"); }, 0,
         DOS_ERROR_FILE_NOT_FOUND},
        {"rename onto a file", [] { return dos_rename("C:\\A\\OTHER.TXT", "C:\\A\\FILE.TXT"); }, 0,
         DOS_ERROR_ACCESS_DENIED},
        {"rename to another drive", [] { return dos_rename("C:\\A\\OTHER.TXT", "D:\\OTHER.TXT"); }, 0,
         DOS_ERROR_NOT_SAME_DEVICE},
        {"read a handle not opened here",
         [] {
             char c;
             return (int)dos_read(0, &c, 1);
         },
         -1, DOS_ERROR_INVALID_HANDLE},
        {"write a handle not opened here", [] { return (int)dos_write(1, "x", 1); }, -1, DOS_ERROR_INVALID_HANDLE},
        {"close a handle not opened here", [] { return dos_close(2); }, 0, DOS_ERROR_INVALID_HANDLE},
        {"a read that fails",
         [] {
             int h = dos_open_read("C:\\A\\FILE.TXT");
             system_calls.read = [](int, void*, size_t) -> ssize_t {
                 errno = EIO;
                 return -1;
             };
             char buf[4];
             int r = (int)dos_read(h, buf, sizeof buf);
             system_calls.read = real_system_calls.read;
             dos_close(h);
             return r;
         },
         -1, DOS_ERROR_GENERAL_FAILURE},
    };
    for (const auto& c : cases) {
        DosFindRecord stale = {};
        ASSERT_EQ(dos_find_next(&stale), 0);  // an error of another kind before
        ASSERT_EQ(dos_extended_error(), DOS_ERROR_NO_MORE_FILES);
        EXPECT_EQ(c.call(), c.failure) << c.what;
        EXPECT_EQ(dos_extended_error(), c.error) << c.what;
    }
    EXPECT_EQ(slurp(at("c/A/FILE.TXT")), "file");
    EXPECT_EQ(slurp(at("c/A/OTHER.TXT")), "other");
    EXPECT_FALSE(std::filesystem::exists(at("d/OTHER.TXT")));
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


// A disk that fails reads of a file from one offset on: a read that would
// reach it delivers the bytes before it, as a kernel does before a bad
// sector, and the next fails with the error. EINTR fails once.
struct ReadFault {
    off_t from = -1;
    int error = 0;
} read_fault;

ssize_t failing_read(int fd, void* data, size_t n) {
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (read_fault.from < 0 || at < 0 || at + (off_t)n <= read_fault.from)
        return real_system_calls.read(fd, data, n);
    if (at < read_fault.from) return real_system_calls.read(fd, data, (size_t)(read_fault.from - at));
    errno = read_fault.error;
    if (read_fault.error == EINTR) read_fault.from = -1;
    return -1;
}

// A read error in the middle of the tree file is not its end: the load
// fails and the drive is walked, its tree saved, as for a file that cannot
// be opened. A read that a signal cut short is taken up again.
TEST_F(DriveTest, AReadErrorInsideTheTreeFileMakesTheRunWalkTheDrive) {
    const ts::Tree stale = ts::generated_tree(5000);
    const std::string bytes = ts::file_bytes(stale);
    const off_t block = TREE_IO_BUFFER;
    ASSERT_GT(bytes.size(), (size_t)(2 * block));
    const ts::Tree walked{{0, "\\"}, {1, "ALPHA"}, {1, "BETA"}};
    struct Case {
        const char* what;
        off_t from;
        int error;
        bool loads;
    } cases[] = {
        {"EIO on the second block", block, EIO, false},
        {"EIO inside the second block", block + 100, EIO, false},
        {"EIO on the last bytes", (off_t)bytes.size() - 1, EIO, false},
        {"EIO on the first block", 0, EIO, false},
        {"EINTR on the second block", block, EINTR, true},
    };
    mkdirs({"ALPHA", "BETA"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        touch("TREEBASE.QVD", bytes);
        start_c();
        reset_program_state();
        detect_video();
        read_fault = {c.from, c.error};
        system_calls.read = failing_read;
        load_or_scan();
        system_calls = real_system_calls;
        EXPECT_EQ(tree_file_loaded(), c.loads ? 1 : 0);
        ts::Tree tree = ts::list();
        if (c.loads) {
            EXPECT_EQ(tree, stale);
        } else {
            auto by_name = [](const ts::Entry& a, const ts::Entry& b) { return a.name < b.name; };
            std::sort(tree.begin() + 1, tree.end(), by_name);  // the host's order
            EXPECT_EQ(tree, walked);
            EXPECT_EQ(slurp(at("TREEBASE.QVD")), ts::file_bytes(ts::list())) << "the walk's tree saved";
        }
        tree_free();
    }
}

// A file a create made but cannot hand out (the look at what was opened
// fails) is removed again, so that no file of the program's is left for
// good; a file that was there before stays.
TEST_F(DriveTest, ANewFileThatCannotBeHandedOutIsRemovedAgain) {
    struct Case {
        const char* what;
        int (*create)(const char*);
        const char* name;
        bool existed;
    } cases[] = {
        {"create new", dos_create_new, "QVSAVE00.TMP", false},
        {"create of a new name", dos_create, "OTHER.DAT", false},
        {"create of an existing file", dos_create, "OTHER.DAT", true},
    };
    start_c();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(at(c.name));
        if (c.existed) touch(c.name, "before");
        system_calls.fstat = [](int, struct stat*) {
            errno = EIO;
            return -1;
        };
        int h = c.create((std::string("\\") + c.name).c_str());
        system_calls = real_system_calls;
        EXPECT_EQ(h, -1);
        EXPECT_EQ(std::filesystem::exists(at(c.name)), c.existed);
    }
}

}  // namespace
