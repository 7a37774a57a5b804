// Quick search: typed characters collect in search_text and move the
// highlight to the nearest entry whose name begins with them.
#include "browser.h"

#include "../screen/screen.h"

char search_text[14] = {0};
int8_t search_len = 0;

// Names hold at most 12 characters, so a longer search text matches nothing.
enum { NAME_MAX = 12 };

int32_t find_prefix(const TreeNode* node, const char* text, int8_t len) {
    // The tree store finds nothing for an empty text or one longer than a
    // name.
    int32_t offset;
    return tree_seek_prefix(node, text, (int32_t)len + 1, &offset) ? offset : NO_MATCH;
}

void typed_key_step(void) {
    int32_t offset = NO_MATCH;
    if (last_ascii != 0 && search_len >= 0 && search_len < NAME_MAX) {
        search_text[search_len] = (char)to_upper(last_ascii);
        search_text[search_len + 1] = 0;
        offset = find_prefix(cur_node, search_text, search_len);
    }
    if (offset == NO_MATCH) {
        search_len = 0;
        search_text[0] = 0;
        return;
    }
    search_len++;
    if (offset != 0) jump_highlight(offset);
}
