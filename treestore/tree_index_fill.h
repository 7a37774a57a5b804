// Filling the tree index (tree_index.cpp) during mark_last_children's pass
// over the list from its tail, so that building it costs no walk of its own.
#ifndef QV_TREESTORE_TREE_INDEX_FILL_H
#define QV_TREESTORE_TREE_INDEX_FILL_H

#include "treestore.h"

enum {
    INDEX_BLOCK_SHIFT = 6,
    INDEX_BLOCK = 1 << INDEX_BLOCK_SHIFT,
    // A block's name filter: the first characters of its names, one bit
    // each (words 0..3), and a filter of their first two characters (words
    // 4..15) in which each pair sets four bits of one word: for a pair none
    // of its 64 names begins with, all four are set in about one block in
    // 100. Word w of block b lies at w * blocks + b, so that a search, which
    // needs one word of each block for its first character and one for its
    // pair, reads two runs.
    INDEX_FIRST_WORDS = 4,
    INDEX_PAIR_WORDS = 12,
    INDEX_FILTER_WORDS = INDEX_FIRST_WORDS + INDEX_PAIR_WORDS
};

// Where a first and second character lie in the pair filter: a word of it
// and four bits of that word.
struct IndexPair {
    uint32_t word;  // 0..INDEX_PAIR_WORDS - 1
    uint64_t mask;
};
inline IndexPair index_pair(uint8_t c0, uint8_t c1) {
    const uint64_t h = ((((uint64_t)c0 << 8) | c1) + 1) * 0x9E3779B97F4A7C15ull;
    IndexPair pair;
    // The word from the top 16 bits, scaled down; the bits from the 24 below.
    pair.word = (uint32_t)(((h >> 48) * INDEX_PAIR_WORDS) >> 16);
    pair.mask = (uint64_t)1 << ((h >> 42) & 63) | (uint64_t)1 << ((h >> 36) & 63) |
                (uint64_t)1 << ((h >> 30) & 63) | (uint64_t)1 << ((h >> 24) & 63);
    return pair;
}

// Where the pass puts what it learns of each entry.
struct IndexFill {
    uint32_t entries;
    uint32_t blocks;
    TreeNode** first;   // first entry of each block
    uint16_t* low;      // lowest and highest level of each block
    uint16_t* high;
    uint64_t* filter;   // the name filters, word w of block b at w * blocks + b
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
    f.filter[(c0 >> 6) * f.blocks + b] |= (uint64_t)1 << (c0 & 63);
    uint8_t c1 = (uint8_t)node->name[1];
    if (c1 == 0) return;
    const IndexPair pair = index_pair(c0, c1);
    f.filter[(INDEX_FIRST_WORDS + pair.word) * f.blocks + b] |= pair.mask;
}

#endif
