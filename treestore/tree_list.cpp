// The tree list: every directory of the drive as one doubly linked list of
// heap cells, in depth-first pre-order.
#include "treestore.h"

#include "../browser/browser.h"

TreeNode* tree_head = 0;
TreeNode* tree_tail = 0;

enum { NAME_CHARS = 12 };

// Appends an entry at the tail. A name longer than 12 characters is cut to
// its first 12, so that the entry keeps its place and its subtree stays under
// it. 0 when no heap cell could be had; the list is then unchanged.
int tree_append(uint16_t level, const char* name) {
    TreeNode* node = (TreeNode*)plat_alloc(sizeof(TreeNode));
    if (node == 0) return 0;
    int n = 0;
    while (n < NAME_CHARS && name[n] != 0) {
        node->name[n] = name[n];
        n++;
    }
    node->name[n] = 0;
    node->level = level;
    node->last_at_level = 0;
    node->next = 0;
    node->prev = tree_tail;
    if (tree_tail == 0) {
        tree_head = node;
    } else {
        tree_tail->next = node;
    }
    tree_tail = node;
    return 1;
}

void tree_free(void) {
    while (tree_head != 0) {
        TreeNode* taken = tree_head;
        tree_head = taken->next;
        plat_free(taken);
    }
    tree_head = 0;
    tree_tail = 0;
}

// Empties the tree list and the lists that refer to its entries, before a
// new tree is built. The path chain is freed too, should it hold cells.
void tree_clear(void) {
    tree_free();
    open_levels_free();
    open_levels = 0;
    path_chain_free();
    path_chain = 0;
}

// Whether an entry of the given level is the last child of its parent;
// start is the entry just after it.
uint8_t is_last_at_level(const TreeNode* start, uint16_t level) {
    for (const TreeNode* node = start; node != 0; node = node->next) {
        if (node->level == level) return 0;
        if (node->level < level) return 1;
    }
    return 1;
}

void mark_last_children(void) {
    for (TreeNode* node = tree_head; node != 0; node = node->next)
        node->last_at_level = is_last_at_level(node->next, node->level);
}
