// The test machine's in-memory drives and DOS services: searches with "."
// and ".." and the attribute mask, nested searches, changes of directory
// that must fail without a trace, the working directory, and files that
// fill the disk or fail to be written, closed or renamed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../platform/test/testplat.h"
#include "../support/fresh.h"

namespace {

// What a search reports of one entry. Equality and printing are defined so that whole listings can
// be compared in one check and a failure shows both.
struct Found {
    std::string name;
    uint8_t attr;
    bool operator==(const Found& o) const { return name == o.name && attr == o.attr; }
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
    // Without the cast the attribute, a uint8_t, would print as a character.
    return os << f.name << "/" << std::hex << int(f.attr);
}

// Runs one whole search of the current directory and returns what it delivers, in order. The
// search calls return nonzero while there is an entry in the record and 0 at the end. The closing
// check makes one more call, which counts in tp::dos_calls.
std::vector<Found> list_cwd(uint8_t mask) {
    std::vector<Found> found;
    DosFindRecord r;
    for (int ok = dos_find_first("*.*", mask, &r); ok; ok = dos_find_next(&r))
        found.push_back({r.name, r.attr});
    EXPECT_EQ(dos_find_next(&r), 0) << "a finished search stays finished";
    return found;
}

// Short forms for the expected listings. A file added without an attribute is reported with A, a
// plain directory with D.
const uint8_t D = DOS_ATTR_DIRECTORY, A = DOS_ATTR_ARCHIVE;

// C:\ holds the label, a hidden system directory, a file and a directory
// with a mixed-case name; TOOLS holds a read-only file, a hidden file, a
// system file and a subdirectory.
void sample_drive() {
    // Listings come in the order of adding, so moving a line here changes what the tests must
    // expect.
    tp::add_volume_label('C', "DISK1");
    tp::add_dir("C:\\HIDE", DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM);
    tp::add_file("C:\\CONFIG.SYS", "FILES=20");
    // On a drive without host names this is listed and reported as TOOLS.
    tp::add_dir("C:\\Tools");
    // An attribute given here takes the place of the archive bit: the file is listed as read-only
    // alone.
    tp::add_file("C:\\TOOLS\\RO.TXT", "r", DOS_ATTR_READONLY);
    tp::add_file("C:\\TOOLS\\H.BIN", "", DOS_ATTR_HIDDEN);
    tp::add_file("C:\\TOOLS\\S.BIN", "", DOS_ATTR_SYSTEM);
    tp::add_dir("C:\\TOOLS\\BIN");
}

TEST(Find, DeliversDotsLabelAndEntriesInOrderAsTheMaskAllows) {
    fresh_program();
    sample_drive();
    const uint8_t HS = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM;
    EXPECT_EQ(list_cwd(0xFF), (std::vector<Found>{{"DISK1", DOS_ATTR_VOLUME},
                                                 {"HIDE", uint8_t(D | HS)},
                                                 {"CONFIG.SYS", A},
                                                 {"TOOLS", D}}));
    // Mask 0 leaves out the label, directories, and hidden or system entries. Each of those kinds
    // has to be asked for, and the plain file comes whatever the mask.
    EXPECT_EQ(list_cwd(0), (std::vector<Found>{{"CONFIG.SYS", A}}));
    EXPECT_EQ(list_cwd(D), (std::vector<Found>{{"CONFIG.SYS", A}, {"TOOLS", D}}));
    EXPECT_EQ(list_cwd(D | DOS_ATTR_HIDDEN), (std::vector<Found>{{"CONFIG.SYS", A}, {"TOOLS", D}}))
        << "a hidden system directory needs both bits";

    ASSERT_EQ(dos_chdir("TOOLS"), 1);
    EXPECT_EQ(list_cwd(0xFF), (std::vector<Found>{{".", D},
                                                 {"..", D},
                                                 {"RO.TXT", DOS_ATTR_READONLY},
                                                 {"H.BIN", DOS_ATTR_HIDDEN},
                                                 {"S.BIN", DOS_ATTR_SYSTEM},
                                                 {"BIN", D}}));
    // Read-only needs no bit in the mask, so RO.TXT comes along with the system file, while the
    // hidden file and the directory stay out.
    EXPECT_EQ(list_cwd(DOS_ATTR_SYSTEM), (std::vector<Found>{{"RO.TXT", DOS_ATTR_READONLY},
                                                            {"S.BIN", DOS_ATTR_SYSTEM}}));
    ASSERT_EQ(dos_chdir("BIN"), 1);
    // A subdirectory with nothing in it still has its two dot entries.
    EXPECT_EQ(list_cwd(0xFF), (std::vector<Found>{{".", D}, {"..", D}}));

    // An empty root has nothing at all.
    tp::set_drive('B');
    EXPECT_EQ(list_cwd(0xFF), std::vector<Found>{});
}

TEST(Find, NestedSearchesOnSeparateRecordsDoNotDisturbEachOther) {
    fresh_program();
    for (const char* d : {"C:\\A", "C:\\A\\A1", "C:\\A\\A2", "C:\\B", "C:\\B\\B1", "C:\\C"})
        tp::add_dir(d);
    // The walk a disk scan does: into each subdirectory, search it, back up.
    std::vector<std::string> walk;
    // The place of the outer search must be held in its record, not in the current directory,
    // because the loop body changes directory and runs another search before asking for the next
    // entry.
    DosFindRecord outer;
    for (int ok = dos_find_first("*.*", 0xFF, &outer); ok; ok = dos_find_next(&outer)) {
        walk.push_back(outer.name);
        // The outer search runs in the root, which has no dot entries, so each name it gives is a
        // real subdirectory to enter. Started lower down, this loop would also enter "." and "..".
        ASSERT_EQ(dos_chdir(outer.name), 1);
        DosFindRecord inner;
        for (int in = dos_find_first("*.*", 0xFF, &inner); in; in = dos_find_next(&inner))
            walk.push_back(std::string(outer.name) + "\\" + inner.name);
        // Has to come before the next outer entry, whose name is relative to the root.
        ASSERT_EQ(dos_chdir(".."), 1);
    }
    EXPECT_EQ(walk, (std::vector<std::string>{"A", "A\\.", "A\\..", "A\\A1", "A\\A2", "B", "B\\.",
                                              "B\\..", "B\\B1", "C", "C\\.", "C\\.."}));

    // A copy of a record goes on from the same place on its own.
    DosFindRecord first, copy;
    ASSERT_EQ(dos_find_first("*.*", 0xFF, &first), 1);
    // Both records now stand after A. If the place were kept in the machine, the second of the two
    // calls below would get C instead of B.
    copy = first;
    ASSERT_EQ(dos_find_next(&first), 1);
    ASSERT_EQ(dos_find_next(&copy), 1);
    EXPECT_STREQ(first.name, "B");
    EXPECT_STREQ(copy.name, "B");
}

TEST(Find, ASearchWhoseDirectoryChangesMeanwhileStaysSane) {
    fresh_program();
    tp::add_file("C:\\ONE");
    tp::add_file("C:\\TWO");
    tp::add_file("C:\\THREE");
    DosFindRecord r;
    ASSERT_EQ(dos_find_first("*.*", 0xFF, &r), 1);
    EXPECT_STREQ(r.name, "ONE");
    // TWO goes before the search has reached it and FOUR comes in behind the last entry. The
    // search must go on with THREE, neither skipping it nor giving ONE again, and then pick up the
    // newcomer.
    ASSERT_EQ(dos_delete("C:\\TWO"), 1);
    tp::add_file("C:\\FOUR");
    std::vector<std::string> rest;
    while (dos_find_next(&r)) rest.push_back(r.name);
    EXPECT_EQ(rest, (std::vector<std::string>{"THREE", "FOUR"}));

    // A record of a machine that has since been reset finds nothing.
    ASSERT_EQ(dos_find_first("*.*", 0xFF, &r), 1);
    // The drive has an entry again after the reset, so the 0 below comes from the record being out
    // of date and not from an empty directory.
    tp::reset();
    tp::add_file("C:\\NEW");
    EXPECT_EQ(dos_find_next(&r), 0);

    DosFindRecord never;
    // Stands for a record that dos_find_first has not filled in; going on with it must end at
    // once.
    for (uint8_t& b : never.state) b = 0;
    EXPECT_EQ(dos_find_next(&never), 0);
}

// ---------------------------------------------------------------- chdir ----

TEST(Chdir, ReachesDirectoriesByEveryFormOfPath) {
    fresh_program();
    sample_drive();
    tp::add_dir("A:\\FLOPPY");
    // Each step starts where the one before it ended, so their order matters. "C:" alone succeeds
    // and stays in C:\TOOLS, and "C:..\HIDE" is taken from C:\TOOLS, giving C:\HIDE.
    struct {
        const char* path;
        const char* cwd_after;  // of C:
    } const steps[] = {
        {"C:\\TOOLS\\BIN", "C:\\TOOLS\\BIN"}, {"..", "C:\\TOOLS"},  {"bin", "C:\\TOOLS\\BIN"},
        {"\\", "C:\\"},                        {"tools\\BIN", "C:\\TOOLS\\BIN"},
        {"\\Tools", "C:\\TOOLS"},              {".", "C:\\TOOLS"},  {"C:", "C:\\TOOLS"},
        {"C:\\", "C:\\"},                      {"C:\\TOOLS\\", "C:\\TOOLS"},
        {"C:..\\HIDE", "C:\\HIDE"},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(dos_chdir(s.path), 1) << s.path;
        EXPECT_EQ(tp::cwd_of('C'), s.cwd_after) << s.path;
    }
    // Another drive's directory changes; the current drive stays.
    EXPECT_EQ(dos_chdir("A:\\FLOPPY"), 1);
    // Each drive keeps a directory of its own: C: is still where the last step left it.
    EXPECT_EQ(tp::cwd_of('A'), "A:\\FLOPPY");
    EXPECT_EQ(tp::current_drive(), 'C');
    EXPECT_EQ(tp::cwd_of('C'), "C:\\HIDE");
    // The record holds the path as the caller gave it.
    EXPECT_EQ(tp::dos_calls.back(), "chdir A:\\FLOPPY");
}

TEST(Chdir, FailsWithNothingChanged) {
    fresh_program();
    sample_drive();
    tp::add_dir("C:\\TOOLS\\BIN\\DEEP");
    // INNER exists and is not itself listed as closed, but the way to it leads through LOCKED, so
    // entering it must fail too.
    tp::add_dir("C:\\LOCKED\\INNER");
    tp::add_dir("C:\\TOOLS\\SHUT");
    // The second entry is in lower case and ends in a backslash, and must still stand for
    // C:\TOOLS\SHUT.
    tp::no_entry_dirs = {"C:\\LOCKED", "c:\\tools\\shut\\"};
    std::string too_long = "C:";
    while (too_long.size() < DOS_PATH_MAX) too_long += "\\TOOLS";
    const std::string bad[] = {
        "NOWHERE",           "C:\\NOWHERE",        "C:\\CONFIG.SYS", "C:\\TOOLS\\RO.TXT",
        "C:\\LOCKED",        "C:\\LOCKED\\INNER",  "\\TOOLS\\SHUT",  "..\\..\\..",  "..\\..\\..\\TOOLS",
        "C:\\TOOLS\\\\BIN",  "DISK1",              "D:\\",           "D:",
        "",                  too_long,
    };
    // Two levels down, so "..\..\.." passes the root at its third step, and a change that stopped
    // halfway would show as another directory. Since no failure may move it, the loop needs no
    // return to this place.
    ASSERT_EQ(dos_chdir("C:\\TOOLS\\BIN"), 1);
    for (const std::string& path : bad) {
        EXPECT_EQ(dos_chdir(path.c_str()), 0) << path.substr(0, 40);
        EXPECT_EQ(tp::cwd_of('C'), "C:\\TOOLS\\BIN") << path.substr(0, 40);
        EXPECT_EQ(tp::current_drive(), 'C');
    }
    ASSERT_EQ(dos_chdir("\\"), 1);
    EXPECT_EQ(dos_chdir(".."), 0) << "no parent above the root";
    EXPECT_EQ(tp::cwd_of('C'), "C:\\");
    EXPECT_EQ(dos_chdir(nullptr), 0);
}

TEST(GetCwd, GivesThePathWithoutDriveAndRefusesWhatDoesNotFit) {
    fresh_program();
    tp::add_dir("C:\\Tools\\BIN");
    char buffer[16];
    // The root is an empty string, as neither the drive nor the leading backslash is given.
    ASSERT_EQ(dos_get_cwd(buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "");
    tp::set_cwd("C:\\TOOLS\\BIN");
    ASSERT_EQ(dos_get_cwd(buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "TOOLS\\BIN");

    // "TOOLS\BIN" and its zero byte take 10 bytes: 10 fit, 9 do not.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(dos_get_cwd(buffer, 10), 1);
    EXPECT_STREQ(buffer, "TOOLS\\BIN");
    // The call before put its zero byte at index 9; filling the buffer anew makes sure an x found
    // there means that this call left it alone.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(dos_get_cwd(buffer, 9), 0);
    EXPECT_EQ(buffer[9], 'x') << "nothing written past the size given";

    tp::fail_get_cwd = true;
    EXPECT_EQ(dos_get_cwd(buffer, sizeof buffer), 0);
    // Drives count from 0 for A:, so C: is 2.
    EXPECT_EQ(dos_get_drive(), 2);
    // Five directory queries, the two failed ones included. tp::set_cwd is the test's own means
    // and leaves no record.
    EXPECT_EQ(tp::dos_calls, (std::vector<std::string>{"get_cwd", "get_cwd", "get_cwd", "get_cwd",
                                                      "get_cwd", "get_drive"}));
}

// A drive of host names: kept, reported and compared as given, so that two
// names alike but for case are two directories; a search pattern still
// matches without regard to case.
TEST(HostNames, AreKeptReportedAndComparedAsGiven) {
    fresh_program();
    // Set before the first entry is added, so that Music and music go in as two directories.
    tp::host_names = true;
    tp::add_dir("C:\\Music\\Jazz");
    tp::add_dir("C:\\music");
    tp::add_file("C:\\Music\\notes.txt", "x");
    EXPECT_EQ(tp::dir_names("C:\\"), (std::vector<std::string>{"Music", "music"}));
    EXPECT_EQ(list_cwd(D), (std::vector<Found>{{"Music", D}, {"music", D}}));
    ASSERT_EQ(dos_chdir("Music\\Jazz"), 1);
    EXPECT_EQ(tp::cwd_of('C'), "C:\\Music\\Jazz");
    char buffer[16];
    ASSERT_EQ(dos_get_cwd(buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "Music\\Jazz");
    EXPECT_EQ(dos_chdir("C:\\MUSIC"), 0) << "no name spelled so";
    EXPECT_EQ(dos_chdir("C:\\music"), 1);
    EXPECT_EQ(tp::cwd_of('C'), "C:\\music");
    DosFindRecord r;
    // The directory part must be spelled as stored; only the pattern *.TXT is matched without
    // regard to case.
    ASSERT_EQ(dos_find_first("C:\\Music\\*.TXT", 0, &r), 1);
    EXPECT_STREQ(r.name, "notes.txt");
    int h = dos_create("C:\\Music\\New.qvd");
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_close(h), 1);
    EXPECT_EQ(tp::dir_names("C:\\Music"), (std::vector<std::string>{"Jazz", "notes.txt", "New.qvd"}));
    tp::reset();
    EXPECT_FALSE(tp::host_names);
}

// ---------------------------------------------------------------- files ----

std::string read_all(const char* path) {
    int h = dos_open_read(path);
    // Tells a file that cannot be opened from an empty one, which gives an empty string.
    if (h < 0) return "<none>";
    std::string text;
    // Small on purpose of the loop: four bytes arrive as three and one, so reading has to go on
    // from where it stopped.
    char chunk[3];
    int32_t n;
    while ((n = dos_read(h, chunk, sizeof chunk)) > 0) text.append(chunk, (size_t)n);
    // 0 is the end of the file; a negative count would be a failed read.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(dos_close(h), 1);
    return text;
}

TEST(Files, CreateWriteReadAndTheRecordOfCalls) {
    fresh_program();
    tp::add_dir("C:\\SUB");
    tp::add_file("C:\\TREEBASE.QVD", "old contents");
    // Away from the root, so that "\TREEBASE.QVD" and a bare name lead to different directories.
    tp::set_cwd("C:\\SUB");

    int h = dos_create("\\TREEBASE.QVD");
    ASSERT_GE(h, 0);
    EXPECT_EQ(tp::file_content("C:\\TREEBASE.QVD"), "") << "an existing file is emptied";
    EXPECT_EQ(dos_write(h, "QV", 2), 2);
    EXPECT_EQ(tp::file_content("C:\\TREEBASE.QVD"), "QV") << "written bytes land at once";
    EXPECT_EQ(dos_write(h, "\0\x01", 2), 2);
    EXPECT_EQ(tp::open_handles(), 1);
    EXPECT_EQ(dos_close(h), 1);
    EXPECT_EQ(tp::open_handles(), 0);
    EXPECT_EQ(dos_close(h), 0) << "a closed handle is gone";
    // The length is given because the contents hold a zero byte, at which a plain literal would
    // end.
    EXPECT_EQ(read_all("C:\\treebase.qvd"), std::string("QV\0\x01", 4));

    int r = dos_open_read("NEW.TXT");
    EXPECT_EQ(r, -1);
    h = dos_create("new.txt");  // relative: in C:\SUB
    ASSERT_GE(h, 0);
    int reading = dos_open_read("\\TREEBASE.QVD");
    EXPECT_EQ(dos_write(reading, "x", 1), -1) << "a handle opened for reading";
    EXPECT_EQ(dos_close(reading), 1);
    EXPECT_EQ(dos_close(h), 1);
    EXPECT_TRUE(tp::exists("C:\\SUB\\NEW.TXT"));
    EXPECT_EQ(dos_create("C:\\SUB"), -1) << "a directory is no file";
    EXPECT_EQ(dos_create("C:\\NOWHERE\\X"), -1);
    EXPECT_EQ(dos_open_read("C:\\SUB"), -1);
    tp::fail_create = true;
    EXPECT_EQ(dos_create("C:\\OTHER"), -1);
    EXPECT_FALSE(tp::exists("C:\\OTHER"));

    // h is by now the handle of new.txt, while these writes went to the first file. The texts
    // agree because the number freed by the first close is given out again.
    const std::vector<std::string> opening(tp::dos_calls.begin(), tp::dos_calls.begin() + 3);
    EXPECT_EQ(opening,
              (std::vector<std::string>{"create \\TREEBASE.QVD", "write " + std::to_string(h),
                                        "write " + std::to_string(h)}));
    // A create that fails is recorded as well.
    EXPECT_EQ(tp::dos_calls.back(), "create C:\\OTHER");
}

TEST(Files, AFullDiskGivesShortWritesAcrossTheDrive) {
    fresh_program();
    tp::disk_free_bytes = 10;
    int a = dos_create("\\A.DAT");
    int b = dos_create("\\B.DAT");
    EXPECT_EQ(dos_write(a, "123456", 6), 6);
    // The ten bytes are shared by the drive: the first file took six, so four of these six fit. A
    // full disk shows as a short count, down to 0, and not as -1.
    EXPECT_EQ(dos_write(b, "abcdef", 6), 4);
    EXPECT_EQ(dos_write(a, "7", 1), 0);
    EXPECT_EQ(tp::disk_free_bytes, 0);
    EXPECT_EQ(dos_close(a), 1);
    EXPECT_EQ(dos_close(b), 1);
    EXPECT_EQ(tp::file_content("C:\\A.DAT"), "123456");
    EXPECT_EQ(tp::file_content("C:\\B.DAT"), "abcd");
}

// With clusters, a file takes whole ones: a write into its last cluster's
// unused bytes costs nothing, one past it a whole cluster, and a write that
// needs more clusters than are free stops at the end of the last one it
// gets. Get free disk space answers in clusters, or fails when told to.
TEST(Files, FilesTakeWholeClusters) {
    fresh_program();
    tp::cluster_bytes = 4;
    // Twelve bytes in clusters of four are three free clusters.
    tp::disk_free_bytes = 12;
    DosDiskSpace space{};
    ASSERT_EQ(dos_disk_space(&space), 1);
    EXPECT_EQ(space.free_clusters, 3u);
    EXPECT_EQ(space.cluster_bytes, 4u);
    int a = dos_create("\\A.DAT");
    EXPECT_EQ(dos_write(a, "1", 1), 1);
    EXPECT_EQ(tp::disk_free_bytes, 8);
    EXPECT_EQ(dos_write(a, "234", 3), 3);
    EXPECT_EQ(tp::disk_free_bytes, 8) << "the first cluster's bytes";
    // Eleven bytes would need three clusters and two are left, so eight bytes go in. With the 1
    // and 3 written before, the file ends at 12 bytes.
    EXPECT_EQ(dos_write(a, "56789abcdef", 11), 8);
    EXPECT_EQ(tp::disk_free_bytes, 0);
    EXPECT_EQ(dos_close(a), 1);
    EXPECT_EQ(tp::file_content("C:\\A.DAT"), "123456789abc");
    ASSERT_EQ(dos_disk_space(&space), 1);
    EXPECT_EQ(space.free_clusters, 0u);
    tp::fail_disk_space = true;
    EXPECT_EQ(dos_disk_space(&space), 0);
}

TEST(Files, FailedWriteCloseAndRename) {
    fresh_program();
    tp::add_file("C:\\KEEP", "k");
    int h = dos_create("C:\\T.TMP");
    EXPECT_EQ(dos_write(h, "ab", 2), 2);
    tp::fail_write = true;
    // A failed write returns -1, unlike the short count of a full disk.
    EXPECT_EQ(dos_write(h, "cd", 2), -1);
    EXPECT_EQ(tp::file_content("C:\\T.TMP"), "ab") << "the short file stays for a test to see";
    tp::fail_close = true;
    int r = dos_open_read("C:\\KEEP");
    EXPECT_EQ(dos_close(r), 1) << "only a written file fails to close";
    EXPECT_EQ(dos_close(h), 0);
    // The handle is given up even though closing it reported failure.
    EXPECT_EQ(tp::open_handles(), 0);

    EXPECT_EQ(dos_rename("C:\\T.TMP", "C:\\KEEP"), 0) << "the target exists";
    EXPECT_EQ(tp::file_content("C:\\KEEP"), "k");
    tp::fail_rename = true;
    // The target name is free here, so this failure comes from the switch and not from an existing
    // file as above.
    EXPECT_EQ(dos_rename("C:\\T.TMP", "C:\\NEW"), 0);
    EXPECT_FALSE(tp::exists("C:\\NEW"));
    tp::fail_rename = false;
    EXPECT_EQ(dos_rename("C:\\T.TMP", "\\NEW"), 1);
    EXPECT_FALSE(tp::exists("C:\\T.TMP"));
    EXPECT_EQ(tp::file_content("C:\\NEW"), "ab");

    EXPECT_EQ(dos_delete("C:\\NEW"), 1);
    EXPECT_FALSE(tp::exists("C:\\NEW"));
    EXPECT_EQ(dos_delete("C:\\NEW"), 0);
}

// The hook sees each call once its work is done; once the program counts
// as ended, no service changes the drive any more.
TEST(Files, HookAfterEachCallAndAnEndedProgram) {
    fresh_program();
    tp::add_file("C:\\OLD", "old");
    std::vector<std::string> seen;
    // Looking for NEW inside the hook shows what the drive held at that moment: the suffix on the
    // create call itself proves the file was there before the hook ran.
    tp::after_dos_call = [&](const std::string& call) {
        seen.push_back(call + (tp::exists("C:\\NEW") ? " +NEW" : ""));
    };
    int h = dos_create_new("\\NEW");
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "ab", 2), 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"create_new \\NEW +NEW", "write " + std::to_string(h) + " +NEW"}));

    // From here each service returns its failure value, and the checks of the drive further down
    // show that OLD was neither emptied nor deleted and NEW neither extended nor renamed.
    tp::program_ended = true;
    EXPECT_EQ(dos_write(h, "cd", 2), -1);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(dos_create_new("\\OTHER"), -1);
    EXPECT_EQ(dos_create("\\OLD"), -1);
    EXPECT_EQ(dos_delete("\\OLD"), 0);
    EXPECT_EQ(dos_rename("\\NEW", "\\MOVED"), 0);
    EXPECT_EQ(dos_open_read("\\OLD"), -1);
    EXPECT_EQ(dos_chdir("\\"), 0);
    DosFindRecord r;
    EXPECT_EQ(dos_find_first("*.*", 0xFF, &r), 0);
    // Two calls before the end and nine after it.
    EXPECT_EQ(seen.size(), 11u) << "calls of an ended program still reach the hook";
    // The hook refers to a local of this test and is dropped while that still exists.
    tp::after_dos_call = nullptr;
    EXPECT_EQ(tp::dir_names("C:\\"), (std::vector<std::string>{"OLD", "NEW"}));
    EXPECT_EQ(tp::file_content("C:\\NEW"), "ab");
    EXPECT_EQ(tp::file_content("C:\\OLD"), "old");
    tp::reset();
    EXPECT_FALSE(tp::program_ended);
    EXPECT_FALSE(tp::after_dos_call);
}

// A FAT root of a fixed number of entries: once full, nothing adds an entry
// to it, while subdirectories and an emptied or renamed-in-place file still
// work; a deleted entry makes room.
TEST(Files, AFullRootTakesNoNewEntry) {
    fresh_program();
    tp::add_volume_label('C', "DISK1");
    tp::add_dir("C:\\SUB");
    tp::add_file("C:\\SUB\\INNER");
    tp::add_file("C:\\OLD", "old");
    // The label takes an entry too: DISK1, SUB and OLD fill the root, while INNER counts for its
    // own directory.
    tp::root_entry_limit = 3;
    EXPECT_EQ(dos_create_new("\\NEW"), -1);
    EXPECT_EQ(dos_create("\\NEW"), -1);
    // Moving a file up into the root needs a new entry there, so it fails just as a create does.
    EXPECT_EQ(dos_rename("\\SUB\\INNER", "\\INNER"), 0);
    EXPECT_EQ(tp::dir_names("C:\\"), (std::vector<std::string>{"DISK1", "SUB", "OLD"}));

    int h = dos_create("\\OLD");
    EXPECT_GE(h, 0) << "an existing file is emptied in its own entry";
    EXPECT_EQ(dos_close(h), 1);
    // Within the same directory the file keeps its entry under the new name, so a full root does
    // not matter.
    EXPECT_EQ(dos_rename("\\OLD", "\\OLDER"), 1);
    h = dos_create_new("\\SUB\\MORE");
    EXPECT_GE(h, 0) << "a subdirectory grows";
    EXPECT_EQ(dos_close(h), 1);

    ASSERT_EQ(dos_delete("\\OLDER"), 1);
    h = dos_create_new("\\NEW");
    EXPECT_GE(h, 0);
    EXPECT_EQ(dos_close(h), 1);
    // The one entry that the delete freed has gone to NEW.
    EXPECT_EQ(dos_create_new("\\NEWER"), -1);
}

// DOSBox builds each path whole and refuses one of 80 characters or more:
// a directory of 76 can be entered but not searched with "*.*".
TEST(Find, ASearchPathAtTheLimitFails) {
    fresh_program();
    const std::string parent = "C:\\DIRECTRY.000\\DIRECTRY.001\\DIRECTRY.002\\DIRECTRY.003\\DIRECTRY.004";
    const std::string at75 = parent + "\\LONGNAM.XY", at76 = parent + "\\LONGNAME.XY";
    // The lengths leave out "C:\". Five names of 12 and four backslashes make 64, and
    // "\LONGNAM.XY" adds 11, which gives 75; the other path is one longer.
    ASSERT_EQ(at75.size(), 3u + 75);
    tp::add_dir(at75 + "\\SUB");
    tp::add_dir(at76 + "\\SUB");
    tp::find_path_limit = 80;
    DosFindRecord r;
    ASSERT_EQ(dos_chdir(at75.c_str()), 1);
    EXPECT_EQ(dos_find_first("*.*", 0xFF, &r), 1);
    ASSERT_EQ(dos_chdir(at76.c_str()), 1);
    EXPECT_EQ(dos_find_first("*.*", 0xFF, &r), 0);
    EXPECT_EQ(dos_find_first("*", 0xFF, &r), 1) << "79 characters";
    // 0 takes the limit away, and the search that failed above now works in the same directory.
    tp::find_path_limit = 0;
    EXPECT_EQ(dos_find_first("*.*", 0xFF, &r), 1);
}

TEST(Reset, LeavesOneEmptyCurrentDriveCAndNoTraces) {
    fresh_program();
    sample_drive();
    tp::add_dir("A:\\X");
    tp::set_drive('A');
    tp::set_cwd("A:\\X");
    tp::fail_write = true;
    tp::no_entry_dirs.push_back("C:\\TOOLS");
    // Left open, so that the count of handles after the reset has something to prove.
    dos_create("A:\\F");
    tp::reset();
    EXPECT_EQ(tp::current_drive(), 'C');
    EXPECT_EQ(tp::cwd_of('C'), "C:\\");
    EXPECT_EQ(tp::cwd_of('A'), "") << "no drive A: any more";
    EXPECT_EQ(dos_chdir("A:\\"), 0);
    EXPECT_FALSE(tp::exists("C:\\TOOLS"));
    EXPECT_EQ(list_cwd(0xFF), std::vector<Found>{});
    EXPECT_EQ(tp::open_handles(), 0);
    EXPECT_FALSE(tp::fail_write);
    EXPECT_TRUE(tp::no_entry_dirs.empty());
    // The failed chdir, then the two calls list_cwd makes on an empty root: the first search and
    // the one after its end. Asking through tp:: is not recorded.
    EXPECT_EQ(tp::dos_calls.size(), 3u);  // those of the check above only
}

}  // namespace
