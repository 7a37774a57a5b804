// Moving the highlight bar through the tree list: by one entry, to the next
// or previous entry of the same level, to the parent, by pages, and by any
// number of entries for the quick search. Counts are signed, positive toward
// tree_tail.
#include "browser.h"

#include "../screen/screen.h"

enum { TOP_ROW = 2, BOTTOM_ROW = 23, PAGE = 23 };

const TreeNode* parent_for = 0;
TreeNode* parent_seen = 0;
int32_t parent_rows = 0;

// ------------------------------------------------------- distances ----

// The distance functions, each also giving the entry it found.
static int32_t parent_entry(TreeNode** found) {
    if (parent_for == cur_node && !plain_walks) {
        *found = parent_seen;
        return parent_rows;
    }
    if (index_walks()) {
        int32_t n = tree_index_back(cur_node, FIND_LOWER, cur_node->level, found);
        if (n > 0) return n;
        *found = cur_node->prev;
        return 1;
    }
    int32_t count = 1;
    for (TreeNode* e = cur_node->prev; e != 0; e = e->prev, count++) {
        if (e->level < cur_node->level) {
            *found = e;
            return count;
        }
    }
    *found = cur_node->prev;
    return 1;
}

static int32_t next_sibling(const TreeNode* node, uint16_t level, TreeNode** found) {
    if (index_walks()) return tree_index_forward(node, FIND_EQUAL, level, found);
    int32_t count = 1;
    for (TreeNode* e = node->next; e != 0; e = e->next, count++) {
        if (e->level == level) {
            *found = e;
            return count;
        }
    }
    *found = 0;
    return -1;
}

static int32_t prev_sibling(const TreeNode* node, uint16_t level, TreeNode** found) {
    if (index_walks()) return tree_index_back(node, FIND_EQUAL, level, found);
    int32_t count = 1;
    for (TreeNode* e = node->prev; e != 0; e = e->prev, count++) {
        if (e->level == level) {
            *found = e;
            return count;
        }
    }
    *found = 0;
    return -1;
}

int32_t rows_to_parent(void) {
    TreeNode* found;
    return parent_entry(&found);
}

int32_t rows_to_next_sibling(const TreeNode* node, uint16_t level) {
    TreeNode* found;
    return next_sibling(node, level, &found);
}

int32_t rows_to_prev_sibling(const TreeNode* node, uint16_t level) {
    TreeNode* found;
    return prev_sibling(node, level, &found);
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
    if (cur_row < BOTTOM_ROW) {
        cur_row++;
    } else if (top_node != tree_tail) {
        top_node = top_node->next;
        bios_scroll(1, TOP_ROW, 80, BOTTOM_ROW, win_bg, SCROLL_UP);
        draw_tree_window(top_node, 0);
    }
    cur_node = cur_node->next;
}

void step_up(void) {
    draw_tree_row(cur_row, cur_node, ROW_NORMAL);
    if (cur_row > TOP_ROW) {
        cur_row--;
    } else if (top_node != tree_head) {
        top_node = top_node->prev;
        bios_scroll(1, TOP_ROW, 80, BOTTOM_ROW, win_bg, SCROLL_DOWN);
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

// walk_highlight (n) for a caller that knows the entry n entries away: the
// same end state, without stepping through the entries in between.
static void walk_to(int32_t n, TreeNode* target) {
    if (target == 0 || plain_walks) {
        walk_highlight(n);
        return;
    }
    if (n > 0 && n > BOTTOM_ROW - cur_row) {
        TreeNode* top = target;
        for (int i = TOP_ROW; i < BOTTOM_ROW; i++) top = top->prev;
        top_node = top;
        cur_row = BOTTOM_ROW;
    } else if (n < 0 && n < TOP_ROW - cur_row) {
        top_node = target;
        cur_row = TOP_ROW;
    } else {
        cur_row = (int8_t)(cur_row + n);
    }
    cur_node = target;
}

// move_highlight (n), target being the entry n entries away or null.
static void move_to(int32_t n, TreeNode* target) {
    if (n == 1) {
        step_down();
    } else if (n == -1) {
        step_up();
    } else if (n >= TOP_ROW - cur_row && n <= BOTTOM_ROW - cur_row) {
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
        walk_to(n, target);
        redraw_window();
    }
    fit_and_draw_bar();
}

void move_highlight(int32_t n) { move_to(n, 0); }

void jump_highlight_to(int32_t n, TreeNode* target) {
    walk_to(n, target);
    if (fit_level_offset() == 1) redraw_window();
    draw_tree_row(cur_row, cur_node, ROW_BAR);
}

void jump_highlight(int32_t n) { jump_highlight_to(n, 0); }

// The move of go_parent when the target is known but its distance is not:
// only whether it is on the screen above the bar matters to the move.
static void move_back_to(TreeNode* target) {
    int32_t reach = cur_row - TOP_ROW;
    if (reach < 1) reach = 1;
    TreeNode* e = cur_node;
    for (int32_t k = 1; k <= reach && e->prev != 0; k++) {
        e = e->prev;
        if (e == target) {
            move_to(-k, target);
            return;
        }
    }
    move_to(-(reach + 1), target);
}

// ----------------------------------------------------- key actions ----

void go_next_entry(void) {
    if (cur_node != tree_tail) move_highlight(1);
    last_ascii = 0;
}

void go_next_same_level(void) {
    if (cur_node != tree_tail) {
        TreeNode* target;
        int32_t n = next_sibling(cur_node, cur_node->level, &target);
        if (n == -1) {
            n = 1;
            target = cur_node->next;
        }
        move_to(n, target);
    }
    last_ascii = 0;
}

void go_prev_same_level(void) {
    if (cur_node != tree_head) {
        TreeNode* target;
        int32_t n = prev_sibling(cur_node, cur_node->level, &target);
        if (n == -1) {
            n = 1;
            target = cur_node->prev;
        }
        move_to(-n, target);
    }
    last_ascii = 0;
}

void go_parent(void) {
    if (cur_node != tree_head) {
        // A level-1 entry's parent is the root when the root is the only
        // level-0 entry (its flag says so): no need to count the way there.
        if (!plain_walks && cur_node->level == 1 && tree_head->level == 0 &&
            tree_head->last_at_level) {
            move_back_to(tree_head);
        } else {
            TreeNode* target;
            int32_t n = parent_entry(&target);
            move_to(-n, target);
        }
    }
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
            draw_tree_row(cur_row, cur_node, ROW_NORMAL);
            while (cur_row > TOP_ROW) {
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
        if (cur_row == BOTTOM_ROW) {
            for (int i = 0; i < PAGE; i++) {
                if (cur_node != tree_tail) {
                    cur_node = cur_node->next;
                    top_node = top_node->next;
                }
            }
            redraw_window();
        } else {
            draw_tree_row(cur_row, cur_node, ROW_NORMAL);
            while (cur_row < BOTTOM_ROW && cur_node != tree_tail) {
                cur_row++;
                cur_node = cur_node->next;
            }
        }
        fit_and_draw_bar();
    }
    last_ascii = 0;
}
