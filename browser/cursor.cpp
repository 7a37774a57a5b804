// Moving the highlight bar through the tree list: by one entry, to the next
// or previous entry of the same level, to the parent, by pages, and by any
// number of entries for the quick search. Counts are signed, positive toward
// tree_tail.
#include "browser.h"

#include "../screen/screen.h"

enum { TOP_ROW = 2, BOTTOM_ROW = 23, PAGE = 23 };

// ------------------------------------------------------- distances ----

int32_t rows_to_parent(void) {
    int32_t count = 1;
    for (const TreeNode* e = cur_node->prev; e != 0; e = e->prev, count++)
        if (e->level < cur_node->level) return count;
    return 1;
}

int32_t rows_to_next_sibling(const TreeNode* node, uint16_t level) {
    int32_t count = 1;
    for (const TreeNode* e = node->next; e != 0; e = e->next, count++)
        if (e->level == level) return count;
    return -1;
}

int32_t rows_to_prev_sibling(const TreeNode* node, uint16_t level) {
    int32_t count = 1;
    for (const TreeNode* e = node->prev; e != 0; e = e->prev, count++)
        if (e->level == level) return count;
    return -1;
}

// ----------------------------------------------------------- moves ----

static void redraw_window(void) {
    clear_tree_window();
    draw_tree_window(top_node, 0);
}

void step_down(void) {
    draw_tree_row(cur_row, cur_node, 2);
    if (cur_row < BOTTOM_ROW) {
        cur_row++;
    } else if (top_node != tree_tail) {
        top_node = top_node->next;
        bios_scroll(1, TOP_ROW, 80, BOTTOM_ROW, win_bg, 1);
        draw_tree_window(top_node, 0);
    }
    cur_node = cur_node->next;
}

void step_up(void) {
    draw_tree_row(cur_row, cur_node, 2);
    if (cur_row > TOP_ROW) {
        cur_row--;
    } else if (top_node != tree_head) {
        top_node = top_node->prev;
        bios_scroll(1, TOP_ROW, 80, BOTTOM_ROW, win_bg, 0);
        draw_tree_window(top_node, 0);
    }
    cur_node = cur_node->prev;
}

void walk_highlight(int32_t n) {
    for (; n > 0; n--) {
        if (cur_row < BOTTOM_ROW)
            cur_row++;
        else
            top_node = top_node->next;
        cur_node = cur_node->next;
    }
    for (; n < 0; n++) {
        if (cur_row > TOP_ROW)
            cur_row--;
        else
            top_node = top_node->prev;
        cur_node = cur_node->prev;
    }
}

void move_highlight(int32_t n) {
    if (n == 1) {
        step_down();
    } else if (n == -1) {
        step_up();
    } else if (n >= TOP_ROW - cur_row && n <= BOTTOM_ROW - cur_row) {
        // The new entry is already on the screen: only the bar moves.
        draw_tree_row(cur_row, cur_node, 2);
        for (; n > 0; n--) {
            cur_row++;
            cur_node = cur_node->next;
        }
        for (; n < 0; n++) {
            cur_row--;
            cur_node = cur_node->prev;
        }
    } else {
        walk_highlight(n);
        redraw_window();
    }
    fit_level_offset();
    draw_tree_row(cur_row, cur_node, 1);
}

void jump_highlight(int32_t n) {
    walk_highlight(n);
    if (fit_level_offset() == 1) redraw_window();
    draw_tree_row(cur_row, cur_node, 1);
}

// ----------------------------------------------------- key actions ----

void go_next_entry(void) {
    if (cur_node != tree_tail) move_highlight(1);
    last_ascii = 0;
}

void go_next_same_level(void) {
    if (cur_node != tree_tail) {
        int32_t n = rows_to_next_sibling(cur_node, cur_node->level);
        if (n == -1) n = 1;
        move_highlight(n);
    }
    last_ascii = 0;
}

void go_prev_same_level(void) {
    if (cur_node != tree_head) {
        int32_t n = rows_to_prev_sibling(cur_node, cur_node->level);
        if (n == -1) n = 1;
        move_highlight(-n);
    }
    last_ascii = 0;
}

void go_parent(void) {
    if (cur_node != tree_head) move_highlight(-rows_to_parent());
    last_ascii = 0;
}

void page_up(void) {
    if (cur_node != tree_head) {
        if (cur_row == TOP_ROW) {
            for (int i = 0; i < PAGE; i++) {
                if (top_node != tree_head) {
                    cur_node = cur_node->prev;
                    top_node = top_node->prev;
                }
            }
            redraw_window();
        } else {
            draw_tree_row(cur_row, cur_node, 2);
            while (cur_row > TOP_ROW) {
                cur_row--;
                cur_node = cur_node->prev;
            }
        }
        fit_level_offset();
        draw_tree_row(cur_row, cur_node, 1);
    }
    last_ascii = 0;
}

void page_down(void) {
    if (cur_node != tree_tail) {
        if (cur_row == BOTTOM_ROW) {
            for (int i = 0; i < PAGE; i++) {
                if (cur_node != tree_tail) {
                    cur_node = cur_node->next;
                    top_node = top_node->next;
                }
            }
            redraw_window();
        } else {
            draw_tree_row(cur_row, cur_node, 2);
            while (cur_row < BOTTOM_ROW && cur_node != tree_tail) {
                cur_row++;
                cur_node = cur_node->next;
            }
        }
        fit_level_offset();
        draw_tree_row(cur_row, cur_node, 1);
    }
    last_ascii = 0;
}
