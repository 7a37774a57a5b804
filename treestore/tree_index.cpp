// The tree index: a summary of a complete tree list that lets the tree store
// go straight to the entries the browser's moves and quick search ask for,
// instead of walking the list to them.
//
// The list is cut into blocks of 64 entries. For each block the index keeps
// its first entry, the lowest and highest level in it, and a filter of the
// first characters of its names: one bit for each first character, and a
// filter of 768 bits in which each pair of first and second characters sets
// four bits of one word (tree_index.h); some 2.2 bytes an entry in all.
// For each group of 64 blocks it keeps the two levels again. A search for the
// nearest entry of some level, or with a name that begins with some text,
// skips every block and group that cannot hold one and walks only the entries
// of the few that may. A table of the blocks' first entries by address gives any
// entry's position: walk back to the first entry of its block.
//
// mark_last_children, run once the list is complete, fills the index in its
// own pass (tree_index.h); any later change to the list drops it. Without
// one (a short list, a target that builds none, no memory for it) the tree
// store walks the list (tree_seek.cpp).
#include "tree_index.h"

enum {
    BLOCK_SHIFT = INDEX_BLOCK_SHIFT,
    BLOCK = INDEX_BLOCK,
    GROUP_SHIFT = 6,  // blocks in a group: 1 << GROUP_SHIFT
    FILTER_WORDS = INDEX_FILTER_WORDS,
    NO_BLOCK = 0
};

// The index; no index while entries is 0.
struct IndexState {
    uint32_t entries;       // entries indexed
    uint32_t blocks;
    TreeNode** first;       // first entry of each block
    uint16_t* low;          // lowest and highest level of each block
    uint16_t* high;
    uint16_t* group_low;    // the same for each group of blocks
    uint16_t* group_high;
    uint32_t* slots;        // block number + 1 by its first entry's address
    uint32_t slot_shift;
    void* filter_block;     // the heap block the filters lie in
    uint64_t* filter;       // the name filters (tree_index.h), from a cache line on
    uint32_t fill_entries;  // the list length tree_index_begin was told
};
static IndexState ix;

void tree_index_reset(void) { ix = {}; }

void tree_index_free(void) {
    plat_free(ix.first);
    plat_free(ix.low);
    plat_free(ix.high);
    plat_free(ix.group_low);
    plat_free(ix.group_high);
    plat_free(ix.slots);
    plat_free(ix.filter_block);
    ix = {};
}

int tree_index_ready(void) { return ix.entries != 0; }

// ------------------------------------------------------------ building ----

static uint32_t slot_of(const TreeNode* node) {
    return (uint32_t)(((uintptr_t)node >> 4) * 0x9E3779B1u) >> ix.slot_shift;
}

// The number of the block whose first entry node is; -1 when it starts none.
static int32_t block_starting_at(const TreeNode* node) {
    uint32_t mask = (0xFFFFFFFFu >> ix.slot_shift);
    for (uint32_t s = slot_of(node);; s = (s + 1) & mask) {
        uint32_t b = ix.slots[s];
        if (b == NO_BLOCK) return -1;
        if (ix.first[b - 1] == node) return (int32_t)(b - 1);
    }
}

// One of the index's arrays; none once one could not be had.
static void* alloc_array(size_t count, size_t size, int* failed) {
    if (*failed) return 0;
    void* block = plat_alloc(count * size);
    if (block == 0) *failed = 1;
    return block;
}

int tree_index_begin(uint32_t entries, IndexFill* fill) {
    tree_index_free();
    if (entries == 0 || entries < plat_tree_index_min_entries()) return 0;
    uint32_t blocks = (entries + BLOCK - 1) >> BLOCK_SHIFT;
    uint32_t groups = (blocks + (1 << GROUP_SHIFT) - 1) >> GROUP_SHIFT;
    // Twice as many slots as blocks, at least.
    uint32_t slot_bits = 1;
    while ((1u << slot_bits) < 2 * blocks) slot_bits++;
    int failed = 0;
    ix.first = (TreeNode**)alloc_array(blocks, sizeof(TreeNode*), &failed);
    ix.low = (uint16_t*)alloc_array(blocks, sizeof(uint16_t), &failed);
    ix.high = (uint16_t*)alloc_array(blocks, sizeof(uint16_t), &failed);
    ix.group_low = (uint16_t*)alloc_array(groups, sizeof(uint16_t), &failed);
    ix.group_high = (uint16_t*)alloc_array(groups, sizeof(uint16_t), &failed);
    ix.slots = (uint32_t*)alloc_array((size_t)1 << slot_bits, sizeof(uint32_t), &failed);
    const size_t line = 64, filter_bytes = FILTER_WORDS * sizeof(uint64_t);
    ix.filter_block = alloc_array((size_t)blocks * filter_bytes + line, 1, &failed);
    if (failed) {
        tree_index_free();
        return 0;
    }
    ix.filter = (uint64_t*)(((uintptr_t)ix.filter_block + line - 1) & ~(uintptr_t)(line - 1));
    for (uint32_t w = 0; w < blocks * FILTER_WORDS; w++) ix.filter[w] = 0;
    ix.blocks = blocks;
    ix.slot_shift = 32 - slot_bits;
    fill->entries = entries;
    fill->blocks = blocks;
    fill->first = ix.first;
    fill->low = ix.low;
    fill->high = ix.high;
    fill->filter = ix.filter;
    fill->key_of_byte = plat_key_bytes();
    ix.fill_entries = entries;
    return 1;
}

void tree_index_end(void) {
    uint32_t groups = (ix.blocks + (1 << GROUP_SHIFT) - 1) >> GROUP_SHIFT;
    for (uint32_t g = 0; g < groups; g++) {
        uint32_t from = g << GROUP_SHIFT, to = from + (1 << GROUP_SHIFT);
        if (to > ix.blocks) to = ix.blocks;
        uint16_t low = ix.low[from], high = ix.high[from];
        for (uint32_t b = from + 1; b < to; b++) {
            if (ix.low[b] < low) low = ix.low[b];
            if (ix.high[b] > high) high = ix.high[b];
        }
        ix.group_low[g] = low;
        ix.group_high[g] = high;
    }
    uint32_t slots = 0xFFFFFFFFu >> ix.slot_shift;  // the last slot
    for (uint32_t s = 0; s <= slots; s++) ix.slots[s] = NO_BLOCK;
    for (uint32_t b = 0; b < ix.blocks; b++) {
        uint32_t s = slot_of(ix.first[b]);
        while (ix.slots[s] != NO_BLOCK) s = (s + 1) & slots;
        ix.slots[s] = b + 1;
    }
    ix.entries = ix.fill_entries;
}

// ------------------------------------------------------------ positions ----

// An entry's position in the list, tree_head being 0: every entry lies at
// most 63 entries after the first entry of its block.
static uint32_t position_of(const TreeNode* node) {
    for (uint32_t steps = 0;; node = node->prev, steps++) {
        int32_t b = block_starting_at(node);
        if (b >= 0) return ((uint32_t)b << BLOCK_SHIFT) + steps;
    }
}

static TreeNode* entry_at(uint32_t pos) {
    TreeNode* e = ix.first[pos >> BLOCK_SHIFT];
    for (uint32_t i = pos & (BLOCK - 1); i > 0; i--) e = e->next;
    return e;
}

TreeNode* tree_index_step(const TreeNode* node, int32_t n) {
    return entry_at((uint32_t)((int32_t)position_of(node) + n));
}

// ----------------------------------------------------- levels by block ----

static int range_may_hold(uint16_t low, uint16_t high, uint8_t kind, uint16_t wanted) {
    return kind == SEEK_LOWER ? low < wanted : (low <= wanted && wanted <= high);
}

static int block_may_hold(uint32_t b, uint8_t kind, uint16_t wanted) {
    return range_may_hold(ix.low[b], ix.high[b], kind, wanted);
}

static int group_may_hold(uint32_t g, uint8_t kind, uint16_t wanted) {
    return range_may_hold(ix.group_low[g], ix.group_high[g], kind, wanted);
}

// Last position of block b, plus one.
static uint32_t block_end(uint32_t b) {
    uint32_t end = (b + 1) << BLOCK_SHIFT;
    return end < ix.entries ? end : ix.entries;
}

int32_t tree_index_back(const TreeNode* node, uint8_t kind, uint16_t level, TreeNode** found) {
    uint32_t p = position_of(node);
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
        e = q + 1 < ix.entries ? ix.first[b + 1]->prev : tree_tail;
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
    uint32_t p = position_of(node);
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
    for (b++; b < ix.blocks; b++) {
        if ((b & group_last) == 0 && !group_may_hold(b >> GROUP_SHIFT, kind, level)) {
            b |= group_last;
            continue;
        }
        if (!block_may_hold(b, kind, level)) continue;
        e = ix.first[b];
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

// What a block's filter must show for a text: the bits of its first
// character and, with two or more, those of the pair of its first two; the
// pair first, as it rules out more blocks. The runs of filter words to look
// in, and the bits each word must have.
struct NameBits {
    int count;
    const uint64_t* run[2];
    uint64_t mask[2];
};

static NameBits name_bits(const SearchKey& text) {
    uint8_t c0 = (uint8_t)text.bytes[0];
    NameBits bits;
    bits.count = 0;
    if (text.len >= 2) {
        const IndexPair pair = index_pair(c0, (uint8_t)text.bytes[1]);
        bits.run[bits.count] = ix.filter + (size_t)(INDEX_FIRST_WORDS + pair.word) * ix.blocks;
        bits.mask[bits.count++] = pair.mask;
    }
    bits.run[bits.count] = ix.filter + (size_t)(c0 >> 6) * ix.blocks;
    bits.mask[bits.count++] = (uint64_t)1 << (c0 & 63);
    return bits;
}

// Whether block b may hold a name that begins with the text.
static int may_hold(const NameBits& bits, uint32_t b) {
    for (int i = 0; i < bits.count; i++)
        if ((bits.run[i][b] & bits.mask[i]) != bits.mask[i]) return 0;
    return 1;
}

int tree_index_find_prefix(const TreeNode* node, const SearchKey& text, int32_t* offset) {
    NameBits bits = name_bits(text);
    uint32_t p = position_of(node);
    uint32_t home = p >> BLOCK_SHIFT;
    // At or after node: the first match.
    if (may_hold(bits, home)) {
        TreeNode* e = (TreeNode*)node;
        for (uint32_t q = p, end = block_end(home); q < end; q++, e = e->next) {
            if (name_begins_with(tree_name(e), text)) {
                *offset = (int32_t)(q - p);
                return 1;
            }
        }
    }
    for (uint32_t b = home + 1; b < ix.blocks; b++) {
        if (!may_hold(bits, b)) continue;
        TreeNode* e = ix.first[b];
        for (uint32_t q = b << BLOCK_SHIFT, end = block_end(b); q < end; q++, e = e->next) {
            if (name_begins_with(tree_name(e), text)) {
                *offset = (int32_t)(q - p);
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
            e = q + 1 < ix.entries ? ix.first[b + 1]->prev : tree_tail;
        }
        for (; q > 0; q--, e = e->prev) {
            if (name_begins_with(tree_name(e), text)) {
                *offset = (int32_t)q - (int32_t)p;
                return 1;
            }
            if ((q & (BLOCK - 1)) == 0) break;
        }
    }
    return 0;
}
