// Moving the highlight bar through the tree list: by one entry, to the next
// or previous entry of the same level, to the parent, by pages, and by any
// number of entries for the quick search. Counts are signed, positive toward
// tree_tail.
#include "browser.h"

#include "../screen/screen.h"

// ------------------------------------------------------- distances ----

int32_t rows_to_parent(void) {
    TreeNode* parent;
    int32_t n = tree_seek_back(cur_node, SEEK_LOWER, cur_node->level, &parent);
    return n > 0 ? n : 1;
}

int32_t rows_to_next_sibling(const TreeNode* node, uint16_t level) {
    TreeNode* sibling;
    return tree_seek_forward(node, SEEK_EQUAL, level, &sibling);
}

int32_t rows_to_prev_sibling(const TreeNode* node, uint16_t level) {
    TreeNode* sibling;
    return tree_seek_back(node, SEEK_EQUAL, level, &sibling);
}

// ----------------------------------------------------------- moves ----

void fit_and_draw_bar(void) {
    fit_level_offset();
    draw_tree_row(cur_row, cur_node, ROW_BAR);
}

static void redraw_window(void) {
    clear_tree_window();
    draw_tree_window(top_node, 0);
}

void step_down(void) {
    draw_tree_row(cur_row, cur_node, ROW_NORMAL);
    if (cur_row < geometry.bottom_row) {
        cur_row++;
    } else if (top_node != tree_tail) {
        top_node = top_node->next;
        bios_scroll(1, geometry.top_row, geometry.window_right, geometry.bottom_row, win_bg, SCROLL_UP);
        draw_tree_window(top_node, 0);
    }
    cur_node = cur_node->next;
}

void step_up(void) {
    draw_tree_row(cur_row, cur_node, ROW_NORMAL);
    if (cur_row > geometry.top_row) {
        cur_row--;
    } else if (top_node != tree_head) {
        top_node = top_node->prev;
        bios_scroll(1, geometry.top_row, geometry.window_right, geometry.bottom_row, win_bg, SCROLL_DOWN);
        draw_tree_window(top_node, 0);
    }
    cur_node = cur_node->prev;
}

// The bar runs to the window edge first and the window follows: a move that
// leaves the window ends with the new entry on its bottom row (moving on) or
// its top row (moving back), cur_node being cur_row - top_row entries after
// top_node.
void walk_highlight(int32_t n) {
    cur_node = tree_step(cur_node, n);
    int32_t row = cur_row + n;
    if (row > geometry.bottom_row) {
        cur_row = geometry.bottom_row;
        top_node = tree_step(cur_node, geometry.top_row - geometry.bottom_row);
    } else if (row < geometry.top_row) {
        cur_row = geometry.top_row;
        top_node = cur_node;
    } else {
        cur_row = (int16_t)row;
    }
}

void move_highlight(int32_t n) {
    if (n == 1) {
        step_down();
    } else if (n == -1) {
        step_up();
    } else if (n >= geometry.top_row - cur_row && n <= geometry.bottom_row - cur_row) {
        // The new entry is already on the screen: only the bar moves.
        draw_tree_row(cur_row, cur_node, ROW_NORMAL);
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
    fit_and_draw_bar();
}

void jump_highlight(int32_t n) {
    walk_highlight(n);
    if (fit_level_offset() == 1) redraw_window();
    draw_tree_row(cur_row, cur_node, ROW_BAR);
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
        if (cur_row == geometry.top_row) {
            for (int i = 0; i < geometry.page; i++) {
                if (top_node != tree_head) {
                    cur_node = cur_node->prev;
                    top_node = top_node->prev;
                }
            }
            redraw_window();
        } else {
            draw_tree_row(cur_row, cur_node, ROW_NORMAL);
            while (cur_row > geometry.top_row) {
                cur_row--;
                cur_node = cur_node->prev;
            }
        }
        fit_and_draw_bar();
    }
    last_ascii = 0;
}

void page_down(void) {
    if (cur_node != tree_tail) {
        if (cur_row == geometry.bottom_row) {
            for (int i = 0; i < geometry.page; i++) {
                if (cur_node != tree_tail) {
                    cur_node = cur_node->next;
                    top_node = top_node->next;
                }
            }
            redraw_window();
        } else {
            draw_tree_row(cur_row, cur_node, ROW_NORMAL);
            while (cur_row < geometry.bottom_row && cur_node != tree_tail) {
                cur_row++;
                cur_node = cur_node->next;
            }
        }
        fit_and_draw_bar();
    }
    last_ascii = 0;
}
