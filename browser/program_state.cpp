// Every global of the program back to the value it has when the program is
// loaded, so that one process can run the program more than once (the tests
// start it afresh for each case).
#include "browser.h"

#include "../screen/screen.h"

void reset_program_state(void) {
    // Lists are dropped, not freed: their cells may belong to a heap the
    // caller has since replaced. A caller that wants the cells back frees
    // the lists first.
    tree_head = 0;
    tree_tail = 0;
    open_levels = 0;
    path_chain = 0;
    reset_tree_list_state();
    reset_tree_index_state();
    reset_tree_file_state();
    reset_path_state();

    scan_depth = 0;
    status_path[0] = 0;
    full_path[0] = 0;

    cur_node = 0;
    top_node = 0;
    cur_row = 2;
    level_offset = 0;
    win_bg = 3;
    win_fg = 15;
    bar_attr = 0xE0;
    start_dir[0] = 0;
    saved_screen = 0;
    search_text[0] = 0;
    search_len = 0;
    last_scan = 0;

    plain_walks = 0;
    prev_row_level = 0;
    parent_for = 0;
    parent_seen = 0;
    parent_rows = 0;

    video_base = 0;
    mono_display = 0;
    frame_set = 0;
    last_ascii = 0;
}
