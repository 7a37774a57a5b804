// Tree browser: program entry, browse loop, tree view, cursor movement and
// quick search.
#ifndef QV_BROWSER_H
#define QV_BROWSER_H

#include <stddef.h>
#include <stdint.h>

#include "../platform/platform.h"
#include "../treestore/treestore.h"

// ------------------------------------------------ entry and browse loop ----

// View state.
extern TreeNode* cur_node;
extern TreeNode* top_node;
extern int8_t cur_row;
extern uint16_t level_offset;
extern uint8_t win_bg;
extern uint8_t win_fg;
extern uint8_t bar_attr;

// Run state of browse.
extern char start_dir[DOS_PATH_MAX];
extern uint8_t* saved_screen;
extern char search_text[14];
extern int8_t search_len;
// Scan code of the last key read; 0 before the first key.
extern uint8_t last_scan;

// The program's entry: the target's own startup code calls it once.
int qv_main(void);
void browse(void);
void draw_main_screen(void);
// Every global of the program, those private to their files included, back
// to its value at load; lists are dropped, not freed.
void reset_program_state(void);
// The three stages of browse. browse_start returns 0 when there is no tree
// to browse; browse_turn runs one turn of the key loop and returns the scan
// code it read (1 or 28 end the loop); browse_finish gives the screen buffer
// back.
int browse_start(void);
uint8_t browse_turn(void);
void browse_finish(void);

// ------------------------------------------------------------ tree view ----

// 0 (the default): window drawings take the open levels from the top entry's
// ancestors, and moves whose target is already known go straight to it.
// 1: the plain walks (open levels rebuilt from tree_head at every drawing,
// moves stepped entry by entry). Both give the same screens; the plain way
// is kept so that tests and the benchmark can compare the two.
extern uint8_t plain_walks;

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
// cur_node's parent and its distance, as build_path_chain's walk met them,
// for go_parent in the same turn; parent_for is the entry they belong to.
// Any window drawing or freed list forgets them (parent_for null).
extern const TreeNode* parent_for;
extern TreeNode* parent_seen;
extern int32_t parent_rows;
int32_t rows_to_next_sibling(const TreeNode* node, uint16_t level);
int32_t rows_to_prev_sibling(const TreeNode* node, uint16_t level);

void step_down(void);
void step_up(void);
void walk_highlight(int32_t n);
void move_highlight(int32_t n);
// The end of every move: the level offset fitted to cur_node, then the bar.
void fit_and_draw_bar(void);
void jump_highlight(int32_t n);
// jump_highlight for a caller that has found the target entry, n entries
// away, already.
void jump_highlight_to(int32_t n, TreeNode* target);

void go_next_entry(void);
void go_next_same_level(void);
void go_prev_same_level(void);
void go_parent(void);
void page_up(void);
void page_down(void);

// --------------------------------------------------------- quick search ----

// find_prefix's answer when no entry matches: no real offset can take it.
const int32_t NO_MATCH = INT32_MIN;
int32_t find_prefix(const TreeNode* node, const char* text, int8_t len);
// find_prefix that also gives the entry found (null with NO_MATCH).
int32_t find_prefix_entry(const TreeNode* node, const char* text, int8_t len, TreeNode** found);
void typed_key_step(void);

#endif
