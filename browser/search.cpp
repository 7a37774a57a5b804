// Quick search: typed characters collect in search_text and move the
// highlight to the nearest entry whose name begins with them.
#include "browser.h"

#include "../screen/screen.h"
#include "../base/strings.h"

char search_text[SEARCH_TEXT_SIZE] = {0};
int16_t search_len = 0;

// A text longer than the longest name matches nothing.
enum { TEXT_MAX = NAME_FIELD - 1 };

int32_t find_prefix(const TreeNode* node, const char* text, int16_t len) {
    // The new character runs from len to the text's end. The tree store
    // finds nothing for an empty text or one longer than a name.
    int32_t offset;
    const int32_t count = (int32_t)len + (int32_t)str_len(text + len);
    return tree_seek_prefix(node, text, count, &offset) ? offset : NO_MATCH;
}

int space_continues_search(void) {
    if (search_len <= 0 || search_len + 1 > TEXT_MAX) return 0;
    char text[SEARCH_TEXT_SIZE];
    mem_copy(text, search_text, (size_t)search_len);
    text[search_len] = ' ';
    text[search_len + 1] = 0;
    return find_prefix(cur_node, text, search_len) != NO_MATCH;
}

// The bytes the last key typed: a character of several bytes as the target
// gives it, else the character byte, a letter a..z in upper case.
static size_t typed_bytes(char* out) {
    const char* more = plat_typed_text();
    size_t n = str_len(more);
    if (n == 0) {
        out[0] = (char)to_upper(last_ascii);
        return 1;
    }
    mem_copy(out, more, n);
    return n;
}

void typed_key_step(void) {
    int32_t offset = NO_MATCH;
    size_t added = 0;
    if (last_ascii != 0 && search_len >= 0 && search_len < TEXT_MAX) {
        char typed[SEARCH_TEXT_SIZE];
        added = typed_bytes(typed);
        if (search_len + added <= TEXT_MAX) {
            mem_copy(search_text + search_len, typed, added);
            search_text[search_len + added] = 0;
            offset = find_prefix(cur_node, search_text, search_len);
        }
    }
    if (offset == NO_MATCH) {
        search_len = 0;
        search_text[0] = 0;
        return;
    }
    search_len = (int16_t)(search_len + added);
    if (offset != 0) jump_highlight(offset);
}

int32_t search_whole(const char* text) {
    search_len = 0;
    search_text[0] = 0;
    const size_t n = str_len(text);
    if (n == 0 || n > TEXT_MAX) return NO_MATCH;
    mem_copy(search_text, text, n + 1);
    const int32_t offset = find_prefix(cur_node, search_text, 0);
    if (offset == NO_MATCH)
        search_text[0] = 0;
    else
        search_len = (int16_t)n;
    return offset;
}
