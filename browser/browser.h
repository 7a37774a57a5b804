// Tree browser: program entry, browse loop, tree view, cursor movement and
// quick search.
#ifndef QV_BROWSER_H
#define QV_BROWSER_H

#include <stddef.h>
#include <stdint.h>

#include "../platform/platform.h"
#include "../treestore/treestore.h"

// ------------------------------------------------------------- layout ----

// Where everything of the screen lies, from its columns and rows
// (screen_size). Rows and columns count from 1. At 80 x 25: the tree window
// rows 2..23 over columns 1..80, the status path in columns 1..64 of row 24,
// the search field's frame from column 65, its text in columns 66..78, the
// key bar on row 25, levels shown 15 + 1 at a time, the progress box from
// (30, 11).
struct ScreenGeometry {
    // Set when the screen is smaller than the smallest one laid out: it then
    // shows only a line that says how big it must be. The other fields are
    // then those of the smallest screen, so that the view stays coherent.
    uint8_t too_small;
    int16_t top_row, bottom_row;  // the tree window's first and last rows
    int16_t window_rows;          // bottom_row - top_row + 1
    int16_t window_right;         // the window's last column: cols
    int16_t page;                 // entries a page moves: window_rows + 1
    // Levels a sideways shift moves; level_offset is a multiple of it, and
    // levels level_offset .. level_offset + level_step are shown.
    int16_t level_step;
    // Rows of the window above the working directory's entry when the
    // program starts far enough down the list.
    int16_t lead_rows;
    int16_t status_row;           // status path and search field: rows - 1
    int16_t key_row;              // key bar: rows
    int16_t status_cols;          // the status path's field, from column 1
    int16_t search_frame;         // column of the search field's "["
    int16_t search_col, search_last;  // the search text's columns
    int16_t box_x, box_y;         // top-left corner of the progress box
};
extern ScreenGeometry geometry;

// The smallest screen laid out.
enum { MIN_SCREEN_COLS = 40, MIN_SCREEN_ROWS = 10 };
// The progress box's size; the walk's names go into the field on its third
// row, from its fifth column to its eighteenth.
enum { BOX_COLS = 21, BOX_ROWS = 4, BOX_NAME_FROM = 4, BOX_NAME_TO = 17, BOX_NAME_ROW = 2 };

// Takes the layout from screen_size: once for each screen, after
// detect_video.
void take_geometry(void);

// ------------------------------------------------ entry and browse loop ----

// View state.
extern TreeNode* cur_node;
extern TreeNode* top_node;
extern int16_t cur_row;
extern uint16_t level_offset;
extern uint8_t win_bg;
extern uint8_t win_fg;
extern uint8_t bar_attr;

// Run state of browse.
extern char start_dir[DOS_PATH_MAX];
extern uint8_t* saved_screen;
// Room for a name's bytes, the next character's and a zero byte.
enum { SEARCH_TEXT_SIZE = NAME_FIELD + 1 };
extern char search_text[SEARCH_TEXT_SIZE];
extern int16_t search_len;
// Scan code of the last key read; 0 before the first key.
extern uint8_t last_scan;

// The program's entry: the target's own startup code calls it once.
int qv_main(void);
void browse(void);
void draw_main_screen(void);
// Every global of the program, those private to their files included, back
// to its value at load, so that one process can run the program more than
// once; lists are dropped, not freed.
void reset_program_state(void);
// The three stages of browse. browse_start returns 0 when there is no tree
// to browse; browse_turn runs one turn of the key loop and returns the scan
// code it read (1 or 28 end the loop); browse_finish gives the screen buffer
// back.
int browse_start(void);
// For a run that starts on a search for text, before anything is drawn:
// loads the tree (or walks the drive), puts the highlight on the working
// directory's entry and searches from there for the nearest entry whose
// name begins with the whole text. 1 when there is one: browse_start then
// takes this tree and starts on that entry with the text in the search
// field. 0 when there is none (or no tree).
int browse_preload(const char* text);
uint8_t browse_turn(void);
void browse_finish(void);

// ------------------------------------------------------------ tree view ----

struct LevelMark {
    uint16_t level;
    LevelMark* next;
};

extern LevelMark* open_levels;
// Level of the entry processed last in full mode. 32 bits, so that levels
// above 32767 compare as the numbers they are.
extern int32_t prev_row_level;

// Row modes of draw_tree_row.
enum { ROW_FULL = 0, ROW_BAR = 1, ROW_NORMAL = 2 };

void draw_tree_row(int16_t row, TreeNode* node, uint8_t mode);
void draw_tree_window(TreeNode* top, uint8_t locate);
void clear_tree_window(void);
int fit_level_offset(void);
void open_levels_free(void);
void open_level_add(uint16_t level);
void open_level_drop(uint16_t level);

// ------------------------------------------------------ cursor movement ----

int32_t rows_to_parent(void);
int32_t rows_to_next_sibling(const TreeNode* node, uint16_t level);
int32_t rows_to_prev_sibling(const TreeNode* node, uint16_t level);

void step_down(void);
void step_up(void);
void walk_highlight(int32_t n);
void move_highlight(int32_t n);
// The end of every move: the level offset fitted to cur_node, then the bar.
void fit_and_draw_bar(void);
void jump_highlight(int32_t n);

void go_next_entry(void);
void go_next_same_level(void);
void go_prev_same_level(void);
void go_parent(void);
void page_up(void);
void page_down(void);

// --------------------------------------------------------- quick search ----

// find_prefix's answer when no entry matches: no real offset can take it.
const int32_t NO_MATCH = INT32_MIN;
// The offset of the nearest entry, from node, whose name begins with text:
// the len bytes typed before and the new character after them, up to the
// zero byte.
int32_t find_prefix(const TreeNode* node, const char* text, int16_t len);
void typed_key_step(void);
// Whether Space continues the search text: some name continues it with a
// space. Space then is typed; otherwise it moves.
int space_continues_search(void);
// Makes text the search text when a name begins with it, searching from
// cur_node: the entry's offset; NO_MATCH, with the search text empty, when
// no name does.
int32_t search_whole(const char* text);

#endif
