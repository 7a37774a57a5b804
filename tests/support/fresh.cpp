#include "fresh.h"

#include "../../browser/browser.h"
#include "../../screen/screen.h"
#include "../../treestore/treestore.h"
#include "../../platform/test/testplat.h"

void fresh_program() {
    // Lists of an earlier test are dropped, not freed: their cells may come
    // from a heap state the test has since replaced.
    tree_head = nullptr;
    tree_tail = nullptr;
    open_levels = nullptr;
    path_chain = nullptr;
    scan_depth = 0;
    status_path[0] = 0;
    full_path[0] = 0;

    cur_node = nullptr;
    top_node = nullptr;
    cur_row = 2;
    level_offset = 0;
    win_bg = 3;
    win_fg = 15;
    bar_attr = 0xE0;
    start_dir[0] = 0;
    saved_screen = nullptr;
    search_text[0] = 0;
    search_len = 0;
    prev_row_level = 0;

    video_base = nullptr;
    mono_display = 0;
    frame_set = 0;
    last_ascii = 0;

    tp::reset();
}
