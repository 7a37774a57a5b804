// Finding entries of the tree list: the nearest entry of some level either
// way, the nearest entry whose name begins with a text, and the entry some
// number of entries away. The tree index answers when the list has one
// (tree_index.cpp); otherwise the walk along the links does.
#include "tree_index.h"

// Only targets that build the index ask whether there is one. On a long list
// it spares a far search the walk over every entry between (the far
// searches of bench/qv_bench.py).
static inline int indexed(void) { return TREE_INDEX && tree_index_ready(); }

// The walk along the prev links (back) or the next links.
static int32_t walk_to_level(const TreeNode* node, int back, uint8_t kind, uint16_t level,
                             TreeNode** found) {
    int32_t count = 1;
    for (TreeNode* e = back ? node->prev : node->next; e != 0; e = back ? e->prev : e->next, count++) {
        if (level_fits(e->level, kind, level)) {
            *found = e;
            return count;
        }
    }
    *found = 0;
    return -1;
}

int32_t tree_seek_back(const TreeNode* node, uint8_t kind, uint16_t level, TreeNode** found) {
    if (indexed()) return tree_index_back(node, kind, level, found);
    return walk_to_level(node, 1, kind, level, found);
}

int32_t tree_seek_forward(const TreeNode* node, uint8_t kind, uint16_t level, TreeNode** found) {
    if (indexed()) return tree_index_forward(node, kind, level, found);
    return walk_to_level(node, 0, kind, level, found);
}

int tree_seek_prefix(const TreeNode* node, const char* text, int32_t count, int32_t* offset) {
    // A text longer than a name, or with a zero byte, finds none.
    SearchKey key;
    if (count < 1 || count >= NAME_FIELD || !search_key(text, count, &key)) return 0;
    if (indexed()) return tree_index_find_prefix(node, key, offset);
    int32_t at = 0;
    for (const TreeNode* e = node; e != 0; e = e->next, at++) {
        if (name_begins_with(tree_name(e), key)) {
            *offset = at;
            return 1;
        }
    }
    at = -1;
    for (const TreeNode* e = node->prev; e != 0 && e != tree_head; e = e->prev, at--) {
        if (name_begins_with(tree_name(e), key)) {
            *offset = at;
            return 1;
        }
    }
    return 0;
}

TreeNode* tree_step(const TreeNode* node, int32_t n) {
    // The index finds any position in two blocks' worth of steps at most,
    // where the links take one step an entry (Down to a far sibling in
    // bench/qv_bench.py).
    if (indexed() && (n > 2 * INDEX_BLOCK || n < -2 * INDEX_BLOCK)) return tree_index_step(node, n);
    TreeNode* e = (TreeNode*)node;
    for (; n > 0; n--) e = e->next;
    for (; n < 0; n++) e = e->prev;
    return e;
}
