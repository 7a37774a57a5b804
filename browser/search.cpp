// Quick search: typed characters collect in search_text and move the
// highlight to the nearest entry whose name begins with them.
#include "browser.h"

#include "../screen/screen.h"

char search_text[14] = {0};
int8_t search_len = 0;

// Names hold at most 12 characters, so a longer search text matches nothing.
enum { NAME_MAX = 12 };

// 1 when name begins with the first count characters of text.
static int name_begins_with(const char* name, const char* text, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if (name[i] == 0 || name[i] != text[i]) return 0;
    return 1;
}

// 1 when none of the first count characters of text is a zero byte (a text
// with one matches no name).
static int text_is_whole(const char* text, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if (text[i] == 0) return 0;
    return 1;
}

int32_t find_prefix_entry(const TreeNode* node, const char* text, int8_t len, TreeNode** found) {
    *found = 0;
    int32_t count = (int32_t)len + 1;
    if (len < 0 || count > NAME_MAX) return NO_MATCH;
    // A character no name begins with (Esc's and Enter's, for one) needs no
    // walk to tell.
    if (!plain_walks && !tree_names_may_begin_with((uint8_t)text[0])) return NO_MATCH;
    if (index_walks() && text_is_whole(text, count)) {
        int32_t offset;
        return tree_index_find_prefix(node, text, count, &offset, found) ? offset : NO_MATCH;
    }
    int32_t offset = 0;
    for (TreeNode* e = (TreeNode*)node; e != 0; e = e->next, offset++) {
        if (name_begins_with(e->name, text, count)) {
            *found = e;
            return offset;
        }
    }
    offset = 0;
    for (TreeNode* e = (TreeNode*)node; e != 0 && e != tree_head; e = e->prev, offset--) {
        if (name_begins_with(e->name, text, count)) {
            *found = e;
            return offset;
        }
    }
    return NO_MATCH;
}

int32_t find_prefix(const TreeNode* node, const char* text, int8_t len) {
    TreeNode* found;
    return find_prefix_entry(node, text, len, &found);
}

void typed_key_step(void) {
    int32_t offset = NO_MATCH;
    TreeNode* found = 0;
    if (last_ascii != 0 && search_len >= 0 && search_len < NAME_MAX) {
        search_text[search_len] = (char)to_upper(last_ascii);
        search_text[search_len + 1] = 0;
        offset = find_prefix_entry(cur_node, search_text, search_len, &found);
    }
    if (offset == NO_MATCH) {
        search_len = 0;
        search_text[0] = 0;
        return;
    }
    search_len++;
    if (offset != 0) jump_highlight_to(offset, found);
}
