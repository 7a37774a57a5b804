// Filling the tree index (tree_index.cpp) during mark_last_children's pass
// over the list from its tail, so that building it costs no walk of its own.
#ifndef QV_TREESTORE_TREE_INDEX_FILL_H
#define QV_TREESTORE_TREE_INDEX_FILL_H

#include "treestore.h"

enum {
    INDEX_BLOCK_SHIFT = 6,
    INDEX_BLOCK = 1 << INDEX_BLOCK_SHIFT,
    // A block's name filter: the first characters of its names, one bit
    // each (words 0..3), and a 768-bit filter of their first two characters
    // with four bits for each pair (words 4..15): for a pair none of its 64
    // names begins with, all four are set in about one block in 150.
    INDEX_FIRST_WORDS = 4,
    INDEX_PAIR_WORDS = 12,
    INDEX_FILTER_WORDS = INDEX_FIRST_WORDS + INDEX_PAIR_WORDS,
    INDEX_PAIR_BITS = 4  // tree_index_put sets them one by one
};

// The bits of the pair filter that stand for a first and second character:
// bit numbers within it, one for each i below INDEX_PAIR_BITS.
inline uint64_t index_pair_hash(uint8_t c0, uint8_t c1) {
    return ((((uint64_t)c0 << 8) | c1) + 1) * 0x9E3779B97F4A7C15ull;
}
inline uint32_t index_pair_bit(uint64_t hash, int i) {
    // Sixteen bits of the hash scaled down to the filter's size.
    return (uint32_t)((((hash >> (16 * i)) & 0xFFFF) * (INDEX_PAIR_WORDS * 64)) >> 16);
}

// Where the pass puts what it learns of each entry.
struct IndexFill {
    uint32_t entries;
    TreeNode** first;   // first entry of each block
    uint16_t* low;      // lowest and highest level of each block
    uint16_t* high;
    uint64_t* filter;   // each block's name filter, INDEX_FILTER_WORDS words
};

// Gets the index ready to be filled for a list of this many entries. 0 when
// the list gets no index.
int tree_index_begin(uint32_t entries, IndexFill* fill);
// Ends the filling; missed is the number of positions the pass did not reach
// (not 0 when the list was not as long as told: the index is then dropped).
void tree_index_end(uint32_t missed);

// The entry at pos; the pass goes from the last position to the first.
__attribute__((always_inline)) inline void tree_index_put(const IndexFill& f, uint32_t pos, TreeNode* node) {
    uint32_t b = pos >> INDEX_BLOCK_SHIFT;
    uint16_t level = node->level;
    if ((pos & (INDEX_BLOCK - 1)) == INDEX_BLOCK - 1 || pos + 1 == f.entries) {
        f.low[b] = level;
        f.high[b] = level;
    } else if (level < f.low[b]) {
        f.low[b] = level;
    } else if (level > f.high[b]) {
        f.high[b] = level;
    }
    if ((pos & (INDEX_BLOCK - 1)) == 0) f.first[b] = node;
    uint8_t c0 = (uint8_t)node->name[0];
    if (c0 == 0) return;
    uint64_t* words = f.filter + (size_t)b * INDEX_FILTER_WORDS;
    words[c0 >> 6] |= (uint64_t)1 << (c0 & 63);
    uint8_t c1 = (uint8_t)node->name[1];
    if (c1 == 0) return;
    uint64_t h = index_pair_hash(c0, c1);
    uint64_t* pairs = words + INDEX_FIRST_WORDS;
    uint32_t n0 = index_pair_bit(h, 0), n1 = index_pair_bit(h, 1);
    uint32_t n2 = index_pair_bit(h, 2), n3 = index_pair_bit(h, 3);
    pairs[n0 >> 6] |= (uint64_t)1 << (n0 & 63);
    pairs[n1 >> 6] |= (uint64_t)1 << (n1 & 63);
    pairs[n2 >> 6] |= (uint64_t)1 << (n2 & 63);
    pairs[n3 >> 6] |= (uint64_t)1 << (n3 & 63);
}

#endif
