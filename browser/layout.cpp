// The screen's layout: every row and column the browser draws at, from the
// screen's columns and rows. The rules are those of an 80 x 25 screen,
// carried over to any size.
#include "browser.h"

#include "../screen/screen.h"

ScreenGeometry geometry;

// The smallest screen laid out is 40 x 10. Narrower, the title's banner
// (columns 5..36) and a status path beside the search field do not both
// fit, and fewer than five levels would show at a time. Lower, the tree
// window would keep fewer than 7 rows and the progress box with its shadow
// would cover all of it. 40 columns is also the narrowest PC text mode, so
// every DOS text mode is laid out.
enum {
    TITLE_ROWS = 1,        // the title row above the tree window
    BELOW_WINDOW = 2,      // the status row and the key bar below it
    LEVEL_COLS = 4,        // indent of one level
    // Columns of a row besides its indent: 5 in front of the name, then the
    // bar's 13 cells under it.
    ROW_COLS = 18,
    // The search field: "[", 13 cells of text, "]", and one blank column
    // after it at the right end of the row.
    SEARCH_FRAME_FROM_RIGHT = 15,
    SEARCH_LAST_FROM_RIGHT = 2,
};

void take_geometry(void) {
    ScreenGeometry g;
    g.too_small = screen_size.cols < MIN_SCREEN_COLS || screen_size.rows < MIN_SCREEN_ROWS;
    int16_t cols = g.too_small ? (int16_t)MIN_SCREEN_COLS : screen_size.cols;
    int16_t rows = g.too_small ? (int16_t)MIN_SCREEN_ROWS : screen_size.rows;
    g.top_row = TITLE_ROWS + 1;
    g.bottom_row = (int16_t)(rows - BELOW_WINDOW);
    g.window_rows = (int16_t)(g.bottom_row - g.top_row + 1);
    g.window_right = cols;
    g.page = (int16_t)(g.window_rows + 1);
    // The deepest level shown keeps its whole bar on the row: with levels
    // 0..15 shown at 80 columns, a level-15 name starts in column 66 and
    // its bar ends in column 78.
    g.level_step = (int16_t)((cols - ROW_COLS) / LEVEL_COLS);
    // Ten rows above it in a window of 22, so that the entry is in the
    // middle of the window.
    g.lead_rows = (int16_t)((g.window_rows - 2) / 2);
    g.status_row = (int16_t)(rows - 1);
    g.key_row = rows;
    g.search_frame = (int16_t)(cols - SEARCH_FRAME_FROM_RIGHT);
    g.search_col = (int16_t)(g.search_frame + 1);
    g.search_last = (int16_t)(cols - SEARCH_LAST_FROM_RIGHT);
    g.status_cols = (int16_t)(g.search_frame - 1);
    g.box_x = (int16_t)((cols - BOX_COLS) / 2 + 1);
    g.box_y = (int16_t)((rows - BOX_ROWS) / 2 + 1);
    geometry = g;
}
