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
// to its value at load, so that one process can run the program more than
// once; lists are dropped, not freed.
void reset_program_state(void);
// The three stages of browse. browse_start returns 0 when there is no tree
// to browse; browse_turn runs one turn of the key loop and returns the scan
// code it read (1 or 28 end the loop); browse_finish gives the screen buffer
// back.
int browse_start(void);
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
int32_t find_prefix(const TreeNode* node, const char* text, int8_t len);
void typed_key_step(void);

#endif
