// The tree index: a summary of a complete tree list that lets the browser go
// straight to the entries its moves and its quick search look for, instead of
// walking the list to them.
//
// The list is cut into blocks of 64 entries. For each block the index keeps
// its first entry and the lowest and highest level in it, and for each group
// of 64 blocks the same two levels again; a search for the nearest entry of
// some level skips every block and group that cannot hold one, and walks only
// the entries of the few that can. A table of the blocks' first entries by
// address gives any entry's position: walk back to the first entry of its
// block. The names are kept as the entries' positions, grouped by their first
// two characters and in list order within each group, each with the name's
// third character beside it.
//
// The index is built once the list is complete and dropped as soon as the
// list changes. Without one (a short list, a target that cannot afford it, no
// memory for it) the browser walks the list as before.
#include "treestore.h"

enum {
    BLOCK_SHIFT = 6,
    BLOCK = 1 << BLOCK_SHIFT,
    GROUP_SHIFT = 6,  // blocks in a group: 1 << GROUP_SHIFT
    NAME_KEYS = 65536,
    // Positions beside a character in 32 bits: lists this long have no name
    // part.
    NAME_POSITIONS = 1 << 24,
    NO_BLOCK = 0
};

uint32_t tree_index_min_entries = TREE_INDEX_MIN_ENTRIES;

static uint32_t ix_entries = 0;   // entries indexed; 0 when there is no index
static uint32_t ix_blocks = 0;
static TreeNode** ix_first = 0;   // first entry of each block
static uint16_t* ix_low = 0;      // lowest and highest level of each block
static uint16_t* ix_high = 0;
static uint16_t* ix_group_low = 0;  // the same for each group of blocks
static uint16_t* ix_group_high = 0;
static uint32_t* ix_slots = 0;    // block number + 1 by its first entry's address
static uint32_t ix_slot_shift = 0;
static uint32_t* ix_name_end = 0;  // end of each name key's run in ix_names
static uint32_t* ix_names = 0;     // position << 8 | third character

void reset_tree_index_state(void) {
    tree_index_min_entries = TREE_INDEX_MIN_ENTRIES;
    ix_entries = 0;
    ix_blocks = 0;
    ix_first = 0;
    ix_low = 0;
    ix_high = 0;
    ix_group_low = 0;
    ix_group_high = 0;
    ix_slots = 0;
    ix_slot_shift = 0;
    ix_name_end = 0;
    ix_names = 0;
}

void tree_index_free(void) {
    plat_free(ix_first);
    plat_free(ix_low);
    plat_free(ix_high);
    plat_free(ix_group_low);
    plat_free(ix_group_high);
    plat_free(ix_slots);
    plat_free(ix_name_end);
    plat_free(ix_names);
    uint32_t min_entries = tree_index_min_entries;
    reset_tree_index_state();
    tree_index_min_entries = min_entries;
}

int tree_index_ready(void) { return ix_entries != 0; }

// ------------------------------------------------------------ building ----

static uint32_t slot_of(const TreeNode* node) {
    return (uint32_t)(((uintptr_t)node >> 4) * 0x9E3779B1u) >> ix_slot_shift;
}

// The number of the block whose first entry node is; -1 when it starts none.
static int32_t block_starting_at(const TreeNode* node) {
    uint32_t mask = (0xFFFFFFFFu >> ix_slot_shift);
    for (uint32_t s = slot_of(node);; s = (s + 1) & mask) {
        uint32_t b = ix_slots[s];
        if (b == NO_BLOCK) return -1;
        if (ix_first[b - 1] == node) return (int32_t)(b - 1);
    }
}

static void *take(size_t count, size_t size, int* failed) {
    if (*failed) return 0;
    void* block = plat_alloc(count * size);
    if (block == 0) *failed = 1;
    return block;
}

static uint16_t key_of(const char* name) {
    uint8_t c0 = (uint8_t)name[0];
    uint8_t c1 = c0 != 0 ? (uint8_t)name[1] : 0;
    return (uint16_t)((c0 << 8) | c1);
}

static uint32_t third_of(const char* name) {
    return (name[0] != 0 && name[1] != 0) ? (uint8_t)name[2] : 0;
}

void tree_index_build(void) {
    tree_index_free();
    uint32_t n = 0;
    for (const TreeNode* e = tree_head; e != 0; e = e->next) n++;
    if (n == 0 || n < tree_index_min_entries) return;

    uint32_t blocks = (n + BLOCK - 1) >> BLOCK_SHIFT;
    uint32_t groups = (blocks + (1 << GROUP_SHIFT) - 1) >> GROUP_SHIFT;
    // Twice as many slots as blocks, at least.
    uint32_t slot_bits = 1;
    while ((1u << slot_bits) < 2 * blocks) slot_bits++;
    int failed = 0;
    ix_first = (TreeNode**)take(blocks, sizeof(TreeNode*), &failed);
    ix_low = (uint16_t*)take(blocks, sizeof(uint16_t), &failed);
    ix_high = (uint16_t*)take(blocks, sizeof(uint16_t), &failed);
    ix_group_low = (uint16_t*)take(groups, sizeof(uint16_t), &failed);
    ix_group_high = (uint16_t*)take(groups, sizeof(uint16_t), &failed);
    ix_slots = (uint32_t*)take((size_t)1 << slot_bits, sizeof(uint32_t), &failed);
    int with_names = n < NAME_POSITIONS;
    if (with_names) {
        ix_name_end = (uint32_t*)take(NAME_KEYS, sizeof(uint32_t), &failed);
        ix_names = (uint32_t*)take(n, sizeof(uint32_t), &failed);
    }
    if (failed) {
        tree_index_free();
        return;
    }
    ix_blocks = blocks;
    ix_slot_shift = 32 - slot_bits;

    // The blocks, and how many names each key has.
    if (with_names)
        for (uint32_t k = 0; k < NAME_KEYS; k++) ix_name_end[k] = 0;
    uint32_t pos = 0;
    for (TreeNode* e = tree_head; e != 0; e = e->next, pos++) {
        uint32_t b = pos >> BLOCK_SHIFT;
        uint16_t level = e->level;
        if ((pos & (BLOCK - 1)) == 0) {
            ix_first[b] = e;
            ix_low[b] = level;
            ix_high[b] = level;
        } else if (level < ix_low[b]) {
            ix_low[b] = level;
        } else if (level > ix_high[b]) {
            ix_high[b] = level;
        }
        if (with_names) ix_name_end[key_of(e->name)]++;
    }
    for (uint32_t g = 0; g < groups; g++) {
        uint32_t from = g << GROUP_SHIFT, to = from + (1 << GROUP_SHIFT);
        if (to > blocks) to = blocks;
        uint16_t low = ix_low[from], high = ix_high[from];
        for (uint32_t b = from + 1; b < to; b++) {
            if (ix_low[b] < low) low = ix_low[b];
            if (ix_high[b] > high) high = ix_high[b];
        }
        ix_group_low[g] = low;
        ix_group_high[g] = high;
    }
    for (uint32_t s = 0; s < (1u << slot_bits); s++) ix_slots[s] = NO_BLOCK;
    uint32_t mask = (1u << slot_bits) - 1;
    for (uint32_t b = 0; b < blocks; b++) {
        uint32_t s = slot_of(ix_first[b]);
        while (ix_slots[s] != NO_BLOCK) s = (s + 1) & mask;
        ix_slots[s] = b + 1;
    }

    // The names by key: each key's run starts where the one before it ends;
    // filling a run moves its start up to its end.
    if (with_names) {
        uint32_t start = 0;
        for (uint32_t k = 0; k < NAME_KEYS; k++) {
            uint32_t count = ix_name_end[k];
            ix_name_end[k] = start;
            start += count;
        }
        pos = 0;
        for (const TreeNode* e = tree_head; e != 0; e = e->next, pos++)
            ix_names[ix_name_end[key_of(e->name)]++] = (pos << 8) | third_of(e->name);
    }
    ix_entries = n;
}

// ------------------------------------------------------------ positions ----

uint32_t tree_index_position(const TreeNode* node) {
    uint32_t steps = 0;
    for (const TreeNode* e = node; e != 0 && steps < BLOCK; e = e->prev, steps++) {
        int32_t b = block_starting_at(e);
        if (b >= 0) return ((uint32_t)b << BLOCK_SHIFT) + steps;
    }
    // Not reached from a block's first entry: count from the head.
    uint32_t pos = 0;
    for (const TreeNode* e = tree_head; e != 0 && e != node; e = e->next) pos++;
    return pos;
}

TreeNode* tree_index_entry(uint32_t pos) {
    TreeNode* e = ix_first[pos >> BLOCK_SHIFT];
    for (uint32_t i = pos & (BLOCK - 1); i > 0; i--) e = e->next;
    return e;
}

// ----------------------------------------------------- levels by block ----

static int level_fits(uint16_t level, uint8_t kind, uint16_t wanted) {
    return kind == FIND_LOWER ? level < wanted : level == wanted;
}

static int range_may_hold(uint16_t low, uint16_t high, uint8_t kind, uint16_t wanted) {
    return kind == FIND_LOWER ? low < wanted : (low <= wanted && wanted <= high);
}

static int block_may_hold(uint32_t b, uint8_t kind, uint16_t wanted) {
    return range_may_hold(ix_low[b], ix_high[b], kind, wanted);
}

static int group_may_hold(uint32_t g, uint8_t kind, uint16_t wanted) {
    return range_may_hold(ix_group_low[g], ix_group_high[g], kind, wanted);
}

// Last position of block b, plus one.
static uint32_t block_end(uint32_t b) {
    uint32_t end = (b + 1) << BLOCK_SHIFT;
    return end < ix_entries ? end : ix_entries;
}

int32_t tree_index_back(const TreeNode* node, uint8_t kind, uint16_t level, TreeNode** found) {
    uint32_t p = tree_index_position(node);
    TreeNode* e = (TreeNode*)node;
    uint32_t q = p;
    // The rest of node's own block, then the blocks before it.
    while ((q & (BLOCK - 1)) != 0) {
        e = e->prev;
        q--;
        if (level_fits(e->level, kind, level)) {
            *found = e;
            return (int32_t)(p - q);
        }
    }
    uint32_t b = p >> BLOCK_SHIFT;
    const uint32_t group_last = (1 << GROUP_SHIFT) - 1;
    while (b > 0) {
        b--;
        if ((b & group_last) == group_last && !group_may_hold(b >> GROUP_SHIFT, kind, level)) {
            b &= ~group_last;
            continue;
        }
        if (!block_may_hold(b, kind, level)) continue;
        q = block_end(b) - 1;
        e = q + 1 < ix_entries ? ix_first[b + 1]->prev : tree_tail;
        for (;; e = e->prev, q--) {
            if (level_fits(e->level, kind, level)) {
                *found = e;
                return (int32_t)(p - q);
            }
            if ((q & (BLOCK - 1)) == 0) break;
        }
    }
    *found = 0;
    return -1;
}

int32_t tree_index_forward(const TreeNode* node, uint8_t kind, uint16_t level, TreeNode** found) {
    uint32_t p = tree_index_position(node);
    TreeNode* e = (TreeNode*)node;
    uint32_t q = p;
    uint32_t b = p >> BLOCK_SHIFT;
    for (uint32_t end = block_end(b); q + 1 < end;) {
        e = e->next;
        q++;
        if (level_fits(e->level, kind, level)) {
            *found = e;
            return (int32_t)(q - p);
        }
    }
    const uint32_t group_last = (1 << GROUP_SHIFT) - 1;
    for (b++; b < ix_blocks; b++) {
        if ((b & group_last) == 0 && !group_may_hold(b >> GROUP_SHIFT, kind, level)) {
            b |= group_last;
            continue;
        }
        if (!block_may_hold(b, kind, level)) continue;
        e = ix_first[b];
        for (q = b << BLOCK_SHIFT; q < block_end(b); q++, e = e->next) {
            if (level_fits(e->level, kind, level)) {
                *found = e;
                return (int32_t)(q - p);
            }
        }
    }
    *found = 0;
    return -1;
}

// ----------------------------------------------------------- the names ----

// Walks to the entry at pos, from the one at *at_pos when that lies before it
// in the same block, else from the block's first entry.
static TreeNode* entry_near(uint32_t pos, TreeNode** at, uint32_t* at_pos) {
    TreeNode* e;
    uint32_t q;
    if (*at != 0 && *at_pos <= pos && (*at_pos >> BLOCK_SHIFT) == (pos >> BLOCK_SHIFT)) {
        e = *at;
        q = *at_pos;
    } else {
        e = ix_first[pos >> BLOCK_SHIFT];
        q = pos & ~(uint32_t)(BLOCK - 1);
    }
    for (; q < pos; q++) e = e->next;
    *at = e;
    *at_pos = pos;
    return e;
}

// Whether the name at position pos (third character third) begins with the
// count characters of text; the first two are those of its key.
static int name_matches(uint32_t pos, uint32_t third, const char* text, int32_t count, TreeNode** at,
                        uint32_t* at_pos) {
    if (count < 3) return 1;
    if (third != (uint8_t)text[2]) return 0;
    if (count == 3) return 1;
    const char* name = entry_near(pos, at, at_pos)->name;
    for (int32_t i = 3; i < count; i++)
        if (name[i] == 0 || name[i] != text[i]) return 0;
    return 1;
}

// First index in [from, to) of ix_names whose position is at least pos.
static uint32_t first_at_or_after(uint32_t from, uint32_t to, uint32_t pos) {
    while (from < to) {
        uint32_t mid = from + (to - from) / 2;
        if ((ix_names[mid] >> 8) < pos)
            from = mid + 1;
        else
            to = mid;
    }
    return from;
}

int tree_index_has_names(void) { return ix_names != 0; }

int tree_index_find_prefix(const TreeNode* node, const char* text, int32_t count, int32_t* offset,
                           TreeNode** found) {
    *found = 0;
    uint32_t p = tree_index_position(node);
    uint8_t c0 = (uint8_t)text[0];
    // The runs to look in: with one character every key that begins with it,
    // else the one key of the first two.
    uint32_t key_from = (uint32_t)c0 << 8, key_to = key_from + 256;
    if (count >= 2) {
        key_from |= (uint8_t)text[1];
        key_to = key_from + 1;
    }
    TreeNode* at = 0;
    uint32_t at_pos = 0;
    // At or after node: the first match of each run; the nearest wins.
    uint32_t best = 0xFFFFFFFFu;
    for (uint32_t k = key_from; k < key_to; k++) {
        uint32_t from = k == 0 ? 0 : ix_name_end[k - 1], to = ix_name_end[k];
        for (uint32_t i = first_at_or_after(from, to, p); i < to; i++) {
            uint32_t pos = ix_names[i] >> 8;
            if (pos >= best) break;
            if (name_matches(pos, ix_names[i] & 0xFF, text, count, &at, &at_pos)) {
                best = pos;
                break;
            }
        }
    }
    if (best == 0xFFFFFFFFu) {
        // Before node, the head excepted: the last match of each run.
        uint32_t nearest = 0;
        for (uint32_t k = key_from; k < key_to; k++) {
            uint32_t from = k == 0 ? 0 : ix_name_end[k - 1], to = ix_name_end[k];
            for (uint32_t i = first_at_or_after(from, to, p); i > from; i--) {
                uint32_t pos = ix_names[i - 1] >> 8;
                if (pos <= nearest) break;
                if (name_matches(pos, ix_names[i - 1] & 0xFF, text, count, &at, &at_pos)) {
                    nearest = pos;
                    break;
                }
            }
        }
        if (nearest == 0) return 0;
        best = nearest;
    }
    *offset = (int32_t)best - (int32_t)p;
    *found = entry_near(best, &at, &at_pos);
    return 1;
}
