// The tree index: a summary of a complete tree list that lets the browser go
// straight to the entries its moves and its quick search look for, instead of
// walking the list to them.
//
// The list is cut into blocks of 64 entries. For each block the index keeps
// its first entry, the lowest and highest level in it, and a filter of the
// first characters of its names: one bit for each first character, and a
// filter of 768 bits in which each pair of first and second characters sets
// four bits of one word (tree_index_fill.h); some 2.2 bytes an entry in all.
// For each group of 64 blocks it keeps the two levels again. A search for the
// nearest entry of some level, or with a name that begins with some text,
// skips every block and group that cannot hold one and walks only the entries
// of the few that may. A table of the blocks' first entries by address gives any
// entry's position: walk back to the first entry of its block.
//
// mark_last_children, run once the list is complete, fills the index in its
// own pass (tree_index_fill.h); any later change to the list drops it.
// Without one (a short list, a target that cannot afford it, no memory for
// it) the browser walks the list as before.
#include "tree_index_fill.h"

enum {
    BLOCK_SHIFT = INDEX_BLOCK_SHIFT,
    BLOCK = INDEX_BLOCK,
    GROUP_SHIFT = 6,  // blocks in a group: 1 << GROUP_SHIFT
    FILTER_WORDS = INDEX_FILTER_WORDS,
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
static void* ix_filter_block = 0;  // the heap block the filters lie in
static uint64_t* ix_filter = 0;    // the name filters (tree_index_fill.h), from a cache line on
static uint32_t fill_entries = 0;  // the list length tree_index_begin was told

void reset_tree_index_state(void) {
    tree_index_min_entries = TREE_INDEX_MIN_ENTRIES;
    ix_filter_block = 0;
    ix_entries = 0;
    ix_blocks = 0;
    ix_first = 0;
    ix_low = 0;
    ix_high = 0;
    ix_group_low = 0;
    ix_group_high = 0;
    ix_slots = 0;
    ix_slot_shift = 0;
    ix_filter = 0;
    fill_entries = 0;
}

void tree_index_free(void) {
    plat_free(ix_first);
    plat_free(ix_low);
    plat_free(ix_high);
    plat_free(ix_group_low);
    plat_free(ix_group_high);
    plat_free(ix_slots);
    plat_free(ix_filter_block);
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

static void* take(size_t count, size_t size, int* failed) {
    if (*failed) return 0;
    void* block = plat_alloc(count * size);
    if (block == 0) *failed = 1;
    return block;
}

int tree_index_begin(uint32_t entries, IndexFill* fill) {
    tree_index_free();
    if (entries == 0 || entries < tree_index_min_entries) return 0;
    uint32_t blocks = (entries + BLOCK - 1) >> BLOCK_SHIFT;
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
    const size_t line = 64, filter_bytes = FILTER_WORDS * sizeof(uint64_t);
    ix_filter_block = take((size_t)blocks * filter_bytes + line, 1, &failed);
    if (failed) {
        tree_index_free();
        return 0;
    }
    ix_filter = (uint64_t*)(((uintptr_t)ix_filter_block + line - 1) & ~(uintptr_t)(line - 1));
    for (uint32_t w = 0; w < blocks * FILTER_WORDS; w++) ix_filter[w] = 0;
    ix_blocks = blocks;
    ix_slot_shift = 32 - slot_bits;
    fill->entries = entries;
    fill->blocks = blocks;
    fill->first = ix_first;
    fill->low = ix_low;
    fill->high = ix_high;
    fill->filter = ix_filter;
    fill_entries = entries;
    return 1;
}

void tree_index_end(uint32_t missed) {
    uint32_t entries = fill_entries;
    fill_entries = 0;
    if (missed != 0 || entries == 0) {
        tree_index_free();
        return;
    }
    uint32_t groups = (ix_blocks + (1 << GROUP_SHIFT) - 1) >> GROUP_SHIFT;
    for (uint32_t g = 0; g < groups; g++) {
        uint32_t from = g << GROUP_SHIFT, to = from + (1 << GROUP_SHIFT);
        if (to > ix_blocks) to = ix_blocks;
        uint16_t low = ix_low[from], high = ix_high[from];
        for (uint32_t b = from + 1; b < to; b++) {
            if (ix_low[b] < low) low = ix_low[b];
            if (ix_high[b] > high) high = ix_high[b];
        }
        ix_group_low[g] = low;
        ix_group_high[g] = high;
    }
    uint32_t slots = 0xFFFFFFFFu >> ix_slot_shift;  // the last slot
    for (uint32_t s = 0; s <= slots; s++) ix_slots[s] = NO_BLOCK;
    for (uint32_t b = 0; b < ix_blocks; b++) {
        uint32_t s = slot_of(ix_first[b]);
        while (ix_slots[s] != NO_BLOCK) s = (s + 1) & slots;
        ix_slots[s] = b + 1;
    }
    ix_entries = entries;
}

void tree_index_build(void) { mark_last_children(); }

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

// 1 when name begins with the count characters of text.
static int begins_with(const char* name, const char* text, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if (name[i] == 0 || name[i] != text[i]) return 0;
    return 1;
}

// What a block's filter must show for a text: the bits of its first
// character and, with two or more, those of the pair of its first two; the
// pair first, as it rules out more blocks. The runs of filter words to look
// in, and the bits each word must have.
struct NameBits {
    int count;
    const uint64_t* run[2];
    uint64_t mask[2];
};

static NameBits name_bits(const char* text, int32_t count) {
    uint8_t c0 = (uint8_t)text[0];
    NameBits bits;
    bits.count = 0;
    if (count >= 2) {
        const IndexPair pair = index_pair(c0, (uint8_t)text[1]);
        bits.run[bits.count] = ix_filter + (size_t)(INDEX_FIRST_WORDS + pair.word) * ix_blocks;
        bits.mask[bits.count++] = pair.mask;
    }
    bits.run[bits.count] = ix_filter + (size_t)(c0 >> 6) * ix_blocks;
    bits.mask[bits.count++] = (uint64_t)1 << (c0 & 63);
    return bits;
}

// Whether block b may hold a name that begins with the text.
static int may_hold(const NameBits& bits, uint32_t b) {
    for (int i = 0; i < bits.count; i++)
        if ((bits.run[i][b] & bits.mask[i]) != bits.mask[i]) return 0;
    return 1;
}

int tree_index_find_prefix(const TreeNode* node, const char* text, int32_t count, int32_t* offset,
                           TreeNode** found) {
    NameBits bits = name_bits(text, count);
    uint32_t p = tree_index_position(node);
    uint32_t home = p >> BLOCK_SHIFT;
    // At or after node: the first match.
    if (may_hold(bits, home)) {
        TreeNode* e = (TreeNode*)node;
        for (uint32_t q = p, end = block_end(home); q < end; q++, e = e->next) {
            if (begins_with(e->name, text, count)) {
                *offset = (int32_t)(q - p);
                *found = e;
                return 1;
            }
        }
    }
    for (uint32_t b = home + 1; b < ix_blocks; b++) {
        if (!may_hold(bits, b)) continue;
        TreeNode* e = ix_first[b];
        for (uint32_t q = b << BLOCK_SHIFT, end = block_end(b); q < end; q++, e = e->next) {
            if (begins_with(e->name, text, count)) {
                *offset = (int32_t)(q - p);
                *found = e;
                return 1;
            }
        }
    }
    // Before it: the nearest match, the head excepted.
    for (uint32_t b = home + 1; b-- > 0;) {
        if (!may_hold(bits, b)) continue;
        uint32_t q;
        TreeNode* e;
        if (b == home) {
            q = p;
            e = (TreeNode*)node;
        } else {
            q = block_end(b) - 1;
            e = q + 1 < ix_entries ? ix_first[b + 1]->prev : tree_tail;
        }
        for (; q > 0; q--, e = e->prev) {
            if (begins_with(e->name, text, count)) {
                *offset = (int32_t)q - (int32_t)p;
                *found = e;
                return 1;
            }
            if ((q & (BLOCK - 1)) == 0) break;
        }
    }
    *found = 0;
    return 0;
}
