// The tree window (rows 2..23 on a screen of 25, geometry): one entry per
// row, indented by level, with connectors, the vertical lines of the levels
// still open and the bar.
#include "browser.h"

#include "../screen/screen.h"
#include "../base/strings.h"

LevelMark* open_levels = 0;
int32_t prev_row_level = 0;

// Glyphs of code page 437.
static const uint8_t GLYPH_VLINE = 0xB3;
static const uint8_t GLYPH_LEFT_MARK = 0x11;
static const uint8_t GLYPH_RIGHT_MARK = 0x10;

static const char CONN_ENTER_LAST[] = "\xC4\xC4\xC4\xC4";   // ────
static const char CONN_ENTER_MORE[] = "\xC2\xC4\xC4\xC4";   // ┬───
static const char CONN_LAST[] = "\xC0\xC4\xC4\xC4";         // └───
static const char CONN_MORE[] = "\xC3\xC4\xC4\xC4";         // ├───

// The bar covers 13 cells, a DOS name's 12 and one more, or a longer name's
// cells and one more; the cut mark takes a few bytes.
enum { NAME_CELLS = 13, CUT_MARK_MAX = 8 };

// ------------------------------------------------------- open levels ----

void open_levels_free(void) {
    while (open_levels != 0) {
        LevelMark* cell = open_levels;
        open_levels = cell->next;
        plat_free(cell);
    }
}

void open_level_add(uint16_t level) {
    if (level == 0) return;
    for (LevelMark* m = open_levels; m != 0; m = m->next)
        if (m->level == level) return;
    LevelMark* cell = (LevelMark*)plat_alloc(sizeof(LevelMark));
    if (cell == 0) return;  // a vertical line goes missing, nothing worse
    cell->level = level;
    cell->next = open_levels;
    open_levels = cell;
}

void open_level_drop(uint16_t level) {
    LevelMark** link = &open_levels;
    while (*link != 0) {
        LevelMark* cell = *link;
        if (cell->level == level) {
            *link = cell->next;
            plat_free(cell);
            return;
        }
        link = &cell->next;
    }
}

static void update_open_levels(const TreeNode* node) {
    if (node->last_at_level)
        open_level_drop(node->level);
    else
        open_level_add(node->level);
}

// ------------------------------------------------------------ rows ----

// A name as a row shows it from column x: whole when it reaches no further
// than the window's right edge, else as much of it as fits before the edge's
// last cell, and the cut mark in that cell. The text into shown, its cells
// as the result; 0 for a column outside the window.
static int32_t shown_name(int32_t x, const char* name, char* shown) {
    const int32_t room = geometry.window_right - x + 1;
    if (x < 1 || room < 1) {
        shown[0] = 0;
        return 0;
    }
    int32_t used;
    const size_t whole = text_fit(name, room, &used);
    if (name[whole] == 0) {
        mem_copy(shown, name, whole + 1);
        return used;
    }
    const size_t kept = text_fit(name, room - 1, &used);
    mem_copy(shown, name, kept);
    str_copy(shown + kept, NAME_FIELD + CUT_MARK_MAX - kept, plat_cut_mark());
    return used + 1;
}

// Writes a name from column x of a row (shown_name).
static void put_name(int32_t x, int16_t row, uint8_t fg, uint8_t bg, const char* name) {
    char shown[NAME_FIELD + CUT_MARK_MAX];
    if (shown_name(x, name, shown) > 0) write_at((int16_t)x, row, fg, bg, shown);
}

// Blanks columns from..to of a row, clipped to the row.
static void blank_run(int32_t from, int32_t to, int16_t row, uint8_t fg, uint8_t bg) {
    if (from < 1) from = 1;
    if (to > geometry.window_right) to = geometry.window_right;
    if (from > to) return;
    if (from == to)
        put_cell((int16_t)from, row, fg, bg, ' ');
    else
        draw_line((int16_t)from, (int16_t)to, row, LINE_ACROSS, fg, bg, LINE_BLANK);
}

void draw_tree_row(int16_t row, TreeNode* node, uint8_t mode) {
    int32_t offset = level_offset;
    int32_t level = node->level;
    const int32_t span = geometry.level_step;

    if (mode == ROW_BAR || mode == ROW_NORMAL) {
        uint8_t fg = win_fg, bg = win_bg;
        if (mode == ROW_BAR) {
            fg = (uint8_t)(bar_attr & 0x0F);
            bg = (uint8_t)(bar_attr >> 4);
        }
        int32_t n = 4 * (level - offset) + 6;
        char shown[NAME_FIELD + CUT_MARK_MAX];
        const int32_t cells = shown_name(n, tree_name(node), shown);
        blank_run(n, n + (cells < NAME_CELLS ? NAME_CELLS - 1 : cells), row, fg, bg);
        if (cells > 0) write_at((int16_t)n, row, fg, bg, shown);
        return;
    }

    for (LevelMark* m = open_levels; m != 0; m = m->next) {
        int32_t l = m->level;
        if (l >= offset && l <= offset + span)
            put_cell((int16_t)(4 * (l - offset) + 2), row, 15, win_bg, GLYPH_VLINE);
    }
    if (level < offset || level > offset + span + 1) {
        prev_row_level = level;
        return;
    }
    int32_t x = 4 * (level - offset) + 2;
    if (level > 0) {
        if (prev_row_level < offset) {
            put_text((int16_t)x, row, 15, win_bg,
                     node->last_at_level ? CONN_ENTER_LAST : CONN_ENTER_MORE);
            put_cell((int16_t)(x - 1), row, 15, win_bg, GLYPH_LEFT_MARK);
        } else {
            put_text((int16_t)x, row, 15, win_bg, node->last_at_level ? CONN_LAST : CONN_MORE);
        }
    }
    prev_row_level = level;
    if (level == offset + span + 1)
        put_cell((int16_t)(x + 4), row, win_fg, win_bg, GLYPH_RIGHT_MARK);
    else
        put_name(x + 4, row, win_fg, win_bg, tree_name(node));
}

// ---------------------------------------------------------- window ----

void clear_tree_window(void) {
    draw_box(1, geometry.top_row, geometry.window_right, geometry.bottom_row, 15, win_bg, BOX_BLANK,
             NO_SHADOW);
}

// The open levels as updating them for every entry from tree_head up to the
// entry before top leaves them, found from the other end. For any level L,
// those updates leave L open exactly when the last entry of level L before
// top is not last at its level; and with mark_last_children's flags that
// entry is not last only when no lower entry follows it before top. So the
// levels open before top are those of the entries met walking back from it
// where the level falls to a new low (top's parent, its parent's parent and
// so on), when not last at their level. None of them is deeper than top,
// and top's own level is set by top's own update before its row is drawn.
// Level 0 is never open, so the walk ends at level 1. Each of those levels
// was opened after the ones below it, so the list holds them deepest first:
// in the order they are found. Walking back from top spares a walk on from
// tree_head, which on a long list costs a key at the window's bottom edge
// more than the rest of its turn (the keys of bench/qv_bench.py).
static void open_levels_above(const TreeNode* top) {
    LevelMark** end = &open_levels;
    TreeNode* e = (TreeNode*)top;
    while (e->level > 1 && tree_seek_back(e, SEEK_LOWER, e->level, &e) > 0) {
        if (e->last_at_level || e->level == 0) continue;
        LevelMark* cell = (LevelMark*)plat_alloc(sizeof(LevelMark));
        if (cell == 0) continue;  // a vertical line goes missing, nothing worse
        cell->level = e->level;
        cell->next = 0;
        *end = cell;
        end = &cell->next;
    }
}

void draw_tree_window(TreeNode* top, uint8_t locate) {
    open_levels_free();
    if (top != 0) open_levels_above(top);
    TreeNode* e = top;
    for (int16_t i = 0; e != 0 && i < geometry.window_rows; i++, e = e->next) {
        update_open_levels(e);
        if (locate && e == cur_node) cur_row = (int16_t)(i + geometry.top_row);
        draw_tree_row((int16_t)(i + geometry.top_row), e, ROW_FULL);
    }
}

int fit_level_offset(void) {
    int32_t level = cur_node->level;
    int32_t offset = level_offset;
    const int32_t span = geometry.level_step;
    if (level > offset + span) {
        while (level > offset + span) offset += span;
    } else if (level < offset) {
        while (level < offset) offset -= span;
    } else {
        return 1;
    }
    level_offset = (uint16_t)offset;
    clear_tree_window();
    draw_tree_window(top_node, 1);
    return 0;
}
