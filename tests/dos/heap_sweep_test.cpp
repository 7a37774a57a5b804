// Whole sessions of qv (start-up with a load or a walk, a dozen keys, Enter)
// on the test machine with the heap held to a DOS heap of QV.COM's layout,
// of every size from none up to more than the session needs: where memory
// runs out is where QV.COM's would. Each run must end normally with the DOS
// heap whole again, keep the title line and key bar on every screen, save
// no tree file that lacks part of the drive, and end in the highlighted
// directory or where it started.
#include <gtest/gtest.h>

#include <string>

#include "../browser/tree_fixture.h"
#include "dos_heap_model.h"
#include "dos_layout.h"

namespace {

struct Key {
    uint8_t scan, ch;
};
const Key ENTER = {28, 0x0D}, SPACE = {57, ' '}, UP = {72, 0}, DOWN = {80, 0}, LEFT = {75, 0},
          RIGHT = {77, 0}, PGUP = {73, 0}, PGDN = {81, 0}, F1 = {59, 0};

const bt::Tree kDisk = {
    {0, "\\"},           {1, "A"},            {2, "B"},            {3, "C"},
    {2, "C"},            {1, "B"},            {2, "C"},            {1, "LONGNAME.ONE"},
    {2, "LONGNAME.TWO"}, {3, "LONGNAME.THR"}, {4, "LONGNAME.FOU"}, {5, "LONGNAME.FIV"},
    {6, "LAST"},         {1, "TOOLS"},        {2, "T1"},           {2, "T2"},
};

// Ends on LAST, whose path is long enough to be shortened.
const Key kSession[] = {DOWN, SPACE, UP, PGDN, {0x26, 'l'}, {0x18, 'o'}, SPACE, SPACE, SPACE,
                        F1, PGUP, LEFT, RIGHT, {0x1E, 'a'}, UP, {0x26, 'l'}, RIGHT, RIGHT,
                        RIGHT, RIGHT, RIGHT, ENTER};
const std::string kDeepest =
    "C:\\LONGNAME.ONE\\LONGNAME.TWO\\LONGNAME.THR\\LONGNAME.FOU\\LONGNAME.FIV\\LAST";

enum class Start { LOAD, WALK };

struct Outcome {
    long waits = 0;
    std::string fault;  // the first thing wrong, "" when none
};

Outcome run_session(const DosLayout& layout, Start start, size_t heap_bytes) {
    fresh_program();
    bt::put_on_drive(kDisk, start == Start::LOAD);
    tp::set_cwd("C:\\A\\B");
    for (const Key& k : kSession) tp::push_key(k.scan, k.ch);
    DosHeapModel heap;
    heap.start(layout, heap_bytes);

    Outcome o;
    tp::on_key_wait = [&o] {
        o.waits++;
        if (!o.fault.empty()) return;
        if (tp::row_text(1, 5, 36) != "QV Change Directory Manager V1.5")
            o.fault = "title line at key " + std::to_string(o.waits);
        else if (tp::row_text(25, 1, 8) != " F1 Help" || tp::row_text(25, 75, 80) != "FA QCD")
            o.fault = "key bar at key " + std::to_string(o.waits);
        else if (tp::cursor_y() != 24 || tp::cursor_x() < 66 || tp::cursor_x() > 79)
            o.fault = "cursor off the search field at key " + std::to_string(o.waits);
    };
    int result = qv_main();
    tp::on_key_wait = nullptr;
    const std::string whole = bt::tree_file_bytes(kDisk);
    const std::string cwd = tp::cwd_of('C');
    if (!o.fault.empty()) return o;
    if (result != 0) o.fault = "qv_main returned " + std::to_string(result);
    else if (heap.free_bytes() != heap.free_at_start()) o.fault = "the DOS heap did not get everything back";
    else if (tp::open_handles() != 0) o.fault = "a file left open";
    else if (start == Start::WALK && tp::exists("C:\\TREEBASE.QVD") &&
             tp::file_content("C:\\TREEBASE.QVD") != whole)
        o.fault = "a tree file that is not the drive's whole tree";
    else if (start == Start::LOAD && tp::file_content("C:\\TREEBASE.QVD") != whole)
        o.fault = "the loaded tree file changed";
    else if (o.waits != 0 && tp::keys_left() != 0) o.fault = "the loop ended before Enter";
    else if (o.waits != 0 && cwd != "C:\\A\\B" && !tp::is_dir(cwd)) o.fault = "Enter went to " + cwd;
    else if (o.waits == 0 && cwd != "C:\\A\\B") o.fault = "without a tree the directory moved to " + cwd;
    return o;
}

TEST(DosHeapSweep, SessionsWithEveryHeapSizeEndSoundly) {
    const DosLayout layout = read_dos_layout(QV_DOS_SYM);
    for (Start start : {Start::LOAD, Start::WALK}) {
        const char* how = start == Start::LOAD ? "load" : "walk";
        // With the whole heap the session reaches the deepest entry.
        Outcome full = run_session(layout, start, layout.heap_bytes);
        ASSERT_EQ(full.fault, "") << how;
        ASSERT_EQ(tp::cwd_of('C'), kDeepest) << how;
        long reached = 0, refused = 0;
        for (size_t bytes = 0; bytes <= 6000; bytes += 2) {
            Outcome o = run_session(layout, start, bytes);
            ASSERT_EQ(o.fault, "") << how << " with a heap of " << bytes << " bytes";
            (tp::cwd_of('C') == kDeepest ? reached : refused)++;
        }
        // Small heaps keep the run from the deep entry, large ones do not.
        EXPECT_GT(refused, 0) << how;
        EXPECT_GT(reached, 0) << how;
    }
}

}  // namespace
