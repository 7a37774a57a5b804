// Program entry and the browse loop: the main screen, start-up, one turn of
// the key loop with its dispatch, and the end of the run.
#include "browser.h"

#include "../screen/screen.h"
#include "../screen/strings.h"

TreeNode* cur_node = 0;
TreeNode* top_node = 0;
int8_t cur_row = 2;
uint16_t level_offset = 0;
uint8_t win_bg = 3;
uint8_t win_fg = 15;
uint8_t bar_attr = 0xE0;

char start_dir[DOS_PATH_MAX] = {0};
uint8_t* saved_screen = 0;
uint8_t last_scan = 0;

enum {
    SCAN_ESC = 1,
    SCAN_ENTER = 28,
    SCAN_SPACE = 57,
    SCAN_UP = 72,
    SCAN_PGUP = 73,
    SCAN_LEFT = 75,
    SCAN_RIGHT = 77,
    SCAN_DOWN = 80,
    SCAN_PGDN = 81
};

enum { SCREEN_BYTES = 4000, STATUS_ROW = 24, SEARCH_COL = 66 };

static const char BANNER[] = "QV Change Directory Manager V1.5";
static const char KEY_BAR[] =
    " ~F~1 Help\xB3~F~2 Rescan\xB3~F~3 DRIVE\xB3~F~4 Move\xB3~F~5 Copy"
    "\xB3~F~6 Ren\xB3~F~7 Make\xB3~F~8 Del\xB3~F~9 Size\xB3~F~A QCD";
static const char EXPLORE_TITLE[] = " DISK EXPLORE        ";
static const char SEARCH_FRAME[] = "[             ]";

void draw_main_screen(void) {
    detect_video();
    set_blinking(0);
    fill_screen(win_bg, win_fg);
    draw_line(1, 80, 1, LINE_ACROSS, 3, 15, ' ');
    draw_line(1, 80, 25, LINE_ACROSS, 0, 15, ' ');
    put_text(5, 1, 0, 15, BANNER);
    put_hot_text(1, 1, 0, 11, "[~-]");
    put_hot_text(1, 25, 8, 15, KEY_BAR);
}

// Fills start_dir with the drive-qualified working directory; leaves it empty
// when the directory cannot be had whole, so that Esc then changes nothing.
static void remember_start_dir(void) {
    start_dir[0] = (char)('A' + dos_get_drive());
    start_dir[1] = ':';
    start_dir[2] = '\\';
    start_dir[3] = 0;
    if (!dos_get_cwd(start_dir + 3, DOS_PATH_MAX - 3)) start_dir[0] = 0;
}

// The run state and the view state as a run starts with them.
static void start_state(void) {
    last_scan = 0;
    search_len = 0;
    search_text[0] = 0;
    cur_row = 2;
    win_bg = 3;
    win_fg = 15;
    bar_attr = 0xE0;
    level_offset = 0;
}

int browse_start(void) {
    start_state();
    remember_start_dir();
    saved_screen = (uint8_t*)plat_alloc(SCREEN_BYTES);
    draw_main_screen();
    if (saved_screen != 0) save_screen(saved_screen);
    draw_box(30, 11, 50, 14, 7, 15, BOX_BLANK, WITH_SHADOW);
    put_text(30, 11, 14, 3, EXPLORE_TITLE);
    load_or_scan();
    // Without a save buffer the main screen is painted again instead.
    if (saved_screen != 0)
        restore_screen(saved_screen);
    else
        draw_main_screen();
    if (tree_head == 0) return 0;
    if (!locate_cwd(start_dir)) {
        top_node = tree_head;
        cur_node = tree_head;
    }
    draw_tree_window(top_node, 0);
    fit_and_draw_bar();
    put_text(65, STATUS_ROW, 14, win_bg, SEARCH_FRAME);
    return 1;
}

static void return_to_start_dir(void) {
    if (start_dir[0] != 0) dos_chdir(start_dir);
}

uint8_t browse_turn(void) {
    build_path_chain();
    make_status_path(1);
    draw_line(1, 64, STATUS_ROW, LINE_ACROSS, 15, win_bg, LINE_BLANK);
    // A shortened path of up to 71 characters runs over the search field's
    // opening bracket, which nothing else redraws: put it back first, so a
    // shorter path later leaves the frame whole.
    put_cell(65, STATUS_ROW, 14, win_bg, SEARCH_FRAME[0]);
    write_at(1, STATUS_ROW, 15, win_bg, status_path);
    con_goto((int16_t)(SEARCH_COL + search_len), STATUS_ROW);
    last_scan = read_key();
    switch (last_scan) {
    case SCAN_ESC:
        return_to_start_dir();
        break;
    case SCAN_ENTER:
        make_status_path(0);
        if (full_path[0] != 0) dos_chdir(full_path);
        break;
    case SCAN_SPACE:
    case SCAN_RIGHT:
        go_next_entry();
        break;
    case SCAN_UP:
        go_prev_same_level();
        break;
    case SCAN_LEFT:
        go_parent();
        break;
    case SCAN_DOWN:
        go_next_same_level();
        break;
    case SCAN_PGUP:
        page_up();
        break;
    case SCAN_PGDN:
        page_down();
        break;
    default:
        break;
    }
    typed_key_step();
    draw_line(SEARCH_COL, 78, STATUS_ROW, LINE_ACROSS, 15, win_bg, LINE_BLANK);
    write_at(SEARCH_COL, STATUS_ROW, 15, win_bg, search_text);
    return last_scan;
}

void browse_finish(void) {
    plat_free(saved_screen);
    saved_screen = 0;
}

void browse(void) {
    if (browse_start()) {
        do {
            browse_turn();
        } while (last_scan != SCAN_ESC && last_scan != SCAN_ENTER);
    } else {
        // No tree at all (not even the root could be stored): nothing to
        // browse; undo the scan's change of directory and end.
        return_to_start_dir();
    }
    browse_finish();
}

int qv_main(void) {
    browse();
    // Nothing that follows shows: the user need not wait for it.
    plat_screen_done();
    open_levels_free();
    tree_free();
    path_chain_free();
    con_set_bg(0);
    con_clear();
    return 0;
}

void reset_program_state(void) {
    tree_store_reset();
    start_state();
    cur_node = 0;
    top_node = 0;
    start_dir[0] = 0;
    saved_screen = 0;
    open_levels = 0;
    prev_row_level = 0;
    video_base = 0;
    mono_display = 0;
    frame_set = 0;
    last_ascii = 0;
}
