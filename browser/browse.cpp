// Program entry and the browse loop: the main screen, start-up, one turn of
// the key loop with its dispatch, and the end of the run.
#include "browser.h"

#include "../screen/screen.h"
#include "../base/strings.h"

TreeNode* cur_node = 0;
TreeNode* top_node = 0;
int16_t cur_row = 2;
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

static const char BANNER[] = "QV Change Directory Manager V1.5";
static const char KEY_BAR[] =
    " ~F~1 Help\xB3~F~2 Rescan\xB3~F~3 DRIVE\xB3~F~4 Move\xB3~F~5 Copy"
    "\xB3~F~6 Ren\xB3~F~7 Make\xB3~F~8 Del\xB3~F~9 Size\xB3~F~A QCD";
static const char KEY_SEPARATOR = '\xB3';
static const char EXPLORE_TITLE[] = " DISK EXPLORE        ";
static const char SEARCH_FRAME[] = "[             ]";
static const char TOO_SMALL[] = "qv needs at least ";

// The key bar across the screen's width: the labels that fit, each whole,
// with its separator in front. At 80 columns all ten fill the row exactly.
// On the last row the bar's text stops at the screen's last cell; what it
// shows of a label that does not fit is blanked again.
static void draw_key_bar(void) {
    int32_t fit = 0, shown = 0;
    for (size_t i = 0;; i++) {
        char c = KEY_BAR[i];
        if (c == 0 || c == KEY_SEPARATOR) {
            if (shown > screen_size.cols) break;
            fit = shown;
            if (c == 0) break;
        }
        if (c != '~') shown++;  // a marker colours the character after it
    }
    put_hot_text(1, geometry.key_row, 8, 15, KEY_BAR);
    if (fit < screen_size.cols)
        draw_line((int16_t)(fit + 1), screen_size.cols, geometry.key_row, LINE_ACROSS, 0, 15, LINE_BLANK);
}

// A screen too small to be laid out says, on one line, how big it must be.
static void draw_size_needed(void) {
    const int sides[] = {MIN_SCREEN_COLS, MIN_SCREEN_ROWS};
    const char* const between[] = {TOO_SMALL, " x "};
    int16_t x = 1;
    for (int i = 0; i < 2; i++) {
        write_clipped(x, 1, 15, win_bg, between[i], screen_size.cols);
        x = (int16_t)(x + str_len(between[i]));
        char digits[6];
        size_t count = sizeof digits - 1;
        digits[count] = 0;
        int n = sides[i];
        do {
            digits[--count] = (char)('0' + n % 10);
            n /= 10;
        } while (n > 0 && count > 0);
        write_clipped(x, 1, 15, win_bg, digits + count, screen_size.cols);
        x = (int16_t)(x + str_len(digits + count));
    }
}

void draw_main_screen(void) {
    detect_video();
    take_geometry();
    set_blinking(0);
    fill_screen(win_bg, win_fg);
    if (geometry.too_small) {
        draw_size_needed();
        return;
    }
    draw_line(1, screen_size.cols, 1, LINE_ACROSS, 3, 15, ' ');
    draw_line(1, screen_size.cols, geometry.key_row, LINE_ACROSS, 0, 15, ' ');
    put_text(5, 1, 0, 15, BANNER);
    put_hot_text(1, 1, 0, 11, "[~-]");
    draw_key_bar();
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

// The end of the search text that the field shows, and its cells: as many
// of its last characters as leave the field's last cell to the cursor.
static const char* search_shown(int32_t* cells) {
    const int32_t room = geometry.search_last - geometry.search_col;
    const char* p = search_text;
    *cells = text_cells(p);
    while (*cells > room) {
        uint16_t width;
        p += plat_char_span(p, &width);
        *cells -= width;
    }
    return p;
}

static void show_search_text(void) {
    int32_t cells;
    write_at(geometry.search_col, geometry.status_row, 15, win_bg, search_shown(&cells));
}

// The saved screen, as large as the screen.
static void take_saved_screen(void) {
    saved_screen = (uint8_t*)plat_alloc((size_t)screen_size.cells * 2);
}

// The tree window from top_node with the bar on cur_node, and the search
// field's frame.
static void draw_view(void) {
    draw_tree_window(top_node, 0);
    fit_and_draw_bar();
    put_text(geometry.search_frame, geometry.status_row, 14, win_bg, SEARCH_FRAME);
}

// A run that took its tree before the screen (browse_preload), and where
// its search put the highlight.
static struct StartState {
    uint8_t preloaded;
    int32_t offset;
} start;

// The highlight on the working directory's entry, else on the root; 0 when
// there is no tree.
static int place_highlight(void) {
    if (tree_head == 0) return 0;
    if (!locate_cwd(start_dir)) {
        top_node = tree_head;
        cur_node = tree_head;
    }
    return 1;
}

int browse_preload(const char* text) {
    // The walk's progress goes to screen memory, unseen until the screen is
    // drawn.
    detect_video();
    take_geometry();
    start_state();
    remember_start_dir();
    load_or_scan();
    start.preloaded = 1;
    start.offset = 0;
    if (!place_highlight()) return 0;
    start.offset = search_whole(text);
    return start.offset != NO_MATCH;
}

int browse_start(void) {
    const int preloaded = start.preloaded;
    start.preloaded = 0;
    if (!preloaded) {
        start_state();
        remember_start_dir();
    }
    draw_main_screen();
    take_saved_screen();
    if (!preloaded) {
        if (saved_screen != 0) save_screen(saved_screen);
        if (!geometry.too_small) {
            draw_box(geometry.box_x, geometry.box_y, (int16_t)(geometry.box_x + BOX_COLS - 1),
                     (int16_t)(geometry.box_y + BOX_ROWS - 1), 7, 15, BOX_BLANK, WITH_SHADOW);
            put_text(geometry.box_x, geometry.box_y, 14, 3, EXPLORE_TITLE);
        }
        load_or_scan();
        // Without a save buffer the main screen is painted again instead.
        if (saved_screen != 0)
            restore_screen(saved_screen);
        else
            draw_main_screen();
        if (!place_highlight()) return 0;
    } else if (tree_head == 0) {
        return 0;
    }
    const int jump = preloaded && start.offset != NO_MATCH && start.offset != 0;
    if (!geometry.too_small) {
        draw_view();
        if (jump) jump_highlight(start.offset);
        if (preloaded) show_search_text();
    } else if (jump) {
        // Nothing is drawn on a screen too small: the bar waits on the entry
        // found, at the window's top, for the screen to grow.
        cur_node = tree_step(cur_node, start.offset);
        top_node = cur_node;
        cur_row = geometry.top_row;
    }
    return 1;
}

// The window after a change of its size: the bar stays on cur_node, on its
// row when the window still has it, else on the window's last row.
static void keep_bar_in_window(void) {
    if (cur_row > geometry.bottom_row) {
        top_node = tree_step(top_node, cur_row - geometry.bottom_row);
        cur_row = geometry.bottom_row;
    } else if (cur_row < geometry.top_row) {
        top_node = cur_node;
        cur_row = geometry.top_row;
    }
}

// Everything drawn anew at the screen's new size, the saved screen taken
// again at that size.
static void redraw_at_new_size(void) {
    plat_free(saved_screen);
    draw_main_screen();
    take_saved_screen();
    keep_bar_in_window();
    // The offset was a multiple of the old step: it is fitted from 0 again.
    level_offset = 0;
    if (!geometry.too_small) draw_view();
}

static void return_to_start_dir(void) {
    if (start_dir[0] != 0) dos_chdir(start_dir);
}

// The status line: the path of cur_node, shortened when it would reach the
// search field, and the cursor in the search field.
static void draw_status(void) {
    build_path_chain();
    make_status_path(1);
    draw_line(1, geometry.status_cols, geometry.status_row, LINE_ACROSS, 15, win_bg, LINE_BLANK);
    // A shortened path of up to 71 characters runs over the search field's
    // opening bracket, which nothing else redraws: put it back first, so a
    // shorter path later leaves the frame whole. On a narrow screen the path
    // stops before the closing bracket.
    put_cell(geometry.search_frame, geometry.status_row, 14, win_bg, SEARCH_FRAME[0]);
    write_clipped(1, geometry.status_row, 15, win_bg, status_path, geometry.search_last);
    int32_t search_cells;
    search_shown(&search_cells);
    con_goto((int16_t)(geometry.search_col + search_cells), geometry.status_row);
}

// The next key. A change of the screen's size while waiting draws the
// screen anew; the wait goes on when it brought no key. On a screen too
// small to be laid out only Esc is taken.
static uint8_t next_key(void) {
    for (;;) {
        uint8_t scan = read_key();
        if (screen_size_changed()) {
            redraw_at_new_size();
            if (!geometry.too_small) draw_status();
            if (scan == 0 && last_ascii == 0) continue;
        }
        if (geometry.too_small && scan != SCAN_ESC) continue;
        return scan;
    }
}

uint8_t browse_turn(void) {
    if (!geometry.too_small) draw_status();
    last_scan = next_key();
    if (geometry.too_small) {
        // Only Esc comes here: nothing of the view is on the screen.
        return_to_start_dir();
        return last_scan;
    }
    switch (last_scan) {
    case SCAN_ESC:
        return_to_start_dir();
        break;
    case SCAN_ENTER:
        make_status_path(0);
        if (full_path[0] != 0) dos_chdir(full_path);
        break;
    case SCAN_SPACE:
        // Typed when a name continues the search text with a space.
        if (!space_continues_search()) go_next_entry();
        break;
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
    draw_line(geometry.search_col, geometry.search_last, geometry.status_row, LINE_ACROSS, 15, win_bg,
              LINE_BLANK);
    show_search_text();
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
    start = StartState();
    saved_screen = 0;
    open_levels = 0;
    prev_row_level = 0;
    video_base = 0;
    mono_display = 0;
    screen_size = ScreenSize();
    geometry = ScreenGeometry();
    frame_set = 0;
    last_ascii = 0;
}
