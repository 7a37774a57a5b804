// The disk scan: rebuilds the tree list by walking every directory of the
// current drive from its root, depth first, showing each name as it is
// found, and stores the new tree in the tree file.
#include "treestore.h"

#include "../browser/browser.h"
#include "../screen/screen.h"

int16_t scan_depth = 0;

enum { PROGRESS_FG = 0, PROGRESS_BG = 15 };

// 1 when the tree was walked and saved; 0 when it was not saved (drive A:
// or B:, a failed save, or a directory left out for want of memory or not
// read whole: the save refuses a list that lost entries).
int rescan_tree(void) {
    tree_clear();
    scan_depth = 0;
    tree_reserve_start();
    tree_append(0, "\\");
    scan_dir("\\");
    tree_reserve_release();
    return save_tree_file();
}

// Each name replaces the one before it, so one that would not be seen before
// the next comes is not drawn. A screen too small for the progress box
// shows none. Kept out of scan_dir, so that each level of the walk's
// recursion does not carry its room on the stack.
__attribute__((noinline)) static void show_progress(const char* name) {
    if (!plat_screen_due() || geometry.too_small) return;
    int16_t x1 = (int16_t)(geometry.box_x + BOX_NAME_FROM), x2 = (int16_t)(geometry.box_x + BOX_NAME_TO);
    int16_t y = (int16_t)(geometry.box_y + BOX_NAME_ROW);
    draw_line(x1, x2, y, LINE_ACROSS, PROGRESS_FG, PROGRESS_BG, LINE_BLANK);
    write_at(x1, y, PROGRESS_FG, PROGRESS_BG, name);
}

// After a change of directory or a search failed: whether the directory was
// read whole all the same. It was when the search ran out of entries, and
// when there is no such directory or it can never be read (it then stays an
// entry without subdirectories). Any other failure (no free handle, no
// memory, a drive that failed) may have cut the directory short.
static int read_whole(void) {
    switch (dos_extended_error()) {
    case DOS_ERROR_NO_MORE_FILES:
    case DOS_ERROR_FILE_NOT_FOUND:
    case DOS_ERROR_PATH_NOT_FOUND:
    case DOS_ERROR_ACCESS_DENIED:
        return 1;
    default:
        return 0;
    }
}

// Enters the directory named by path ("\" for the root, else the bare name of
// a subdirectory of the current directory), appends each of its
// subdirectories in the order the search delivers them, walks each of them
// in turn and goes back to the parent. A directory that cannot be entered is
// left as an entry without subdirectories: its parent is neither searched a
// second time nor left. A directory that was not read whole marks the tree
// list as lacking entries, so that the tree is shown but not saved.
void scan_dir(const char* path) {
    if (!dos_chdir(path)) {
        if (!read_whole()) tree_note_lost_entries();
        return;
    }
    DosFindRecord record;  // this level's own search
    int found = dos_find_first("*.*", 0xFF, &record);
    while (found) {
        if ((record.attr & DOS_ATTR_DIRECTORY) != 0 && record.name[0] != '.') {
            // The name is used where it lies, made sure to end within its
            // field: the search keeps its state in the record's first bytes
            // only, and every level's copy would cost stack on DOS.
            char* name = record.name;
            name[sizeof record.name - 1] = 0;
            scan_depth++;
            tree_append_field((uint16_t)scan_depth, name);
            show_progress(name);
            scan_dir(name);
            scan_depth--;
        }
        found = dos_find_next(&record);
    }
    if (!read_whole()) tree_note_lost_entries();
    // At the root this fails, which leaves the root current after a scan.
    // Below it the walk would go on in the wrong directory.
    if (!dos_chdir("..") && scan_depth > 0) tree_note_lost_entries();
}
