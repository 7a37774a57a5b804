// The tree index (tree_index.cpp) as the rest of the tree store sees it: its
// filling during mark_last_children's pass over the list from its tail, so
// that building it costs no walk of its own, and its answers to the
// questions of tree_seek.cpp. Only targets whose limits set TREE_INDEX build
// it; on the others every call below stands behind that constant and
// tree_index.cpp is not linked.
#ifndef QV_TREESTORE_TREE_INDEX_H
#define QV_TREESTORE_TREE_INDEX_H

#include "name_match.h"
#include "treestore.h"

enum {
    INDEX_BLOCK_SHIFT = 6,
    INDEX_BLOCK = 1 << INDEX_BLOCK_SHIFT,
    // A block's name filter: the first bytes of its names' search keys
    // (name_match.h), one bit each (words 0..3),
    // and a filter of their first two characters (words 4..15) in which
    // each pair sets four bits of one word: for a pair none of its 64 names
    // begins with, all four are set in about one block in 100. Word w of
    // block b lies at w * blocks + b, so that a search, which needs one word
    // of each block for its first character and one for its pair, reads two
    // runs.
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
    const uint8_t* key_of_byte;  // plat_key_bytes
};

// Gets the index ready to be filled for a list of this many entries (the
// count tree_append keeps). 0 when the list gets no index: too short for one
// (plat_tree_index_min_entries), or no memory for it.
int tree_index_begin(uint32_t entries, IndexFill* fill);
// Ends the filling, once every position has had its entry.
void tree_index_end(void);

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
    // The key's bytes come from a table of every byte (plat_key_bytes) for
    // most names, with one load each: folding in place cost a start from
    // the tree file up to 1 ms per 100,000 entries more (bench/qv_bench.py).
    uint8_t c0, c1;
    name_key_start(tree_name(node), f.key_of_byte, &c0, &c1);
    if (c0 == 0) return;
    f.filter[(c0 >> 6) * f.blocks + b] |= (uint64_t)1 << (c0 & 63);
    if (c1 == 0) return;
    const IndexPair pair = index_pair(c0, c1);
    f.filter[(INDEX_FIRST_WORDS + pair.word) * f.blocks + b] |= pair.mask;
}

// 1 when the list has an index: from a marking until the list changes.
int tree_index_ready(void);
// Drops the index, if there is one.
void tree_index_free(void);
// Back to no index, its memory dropped, not freed (tree_store_reset).
void tree_index_reset(void);

// With an index, the answers of tree_seek_back, tree_seek_forward,
// tree_seek_prefix and tree_step (treestore.h).
int32_t tree_index_back(const TreeNode* node, uint8_t kind, uint16_t level, TreeNode** found);
int32_t tree_index_forward(const TreeNode* node, uint8_t kind, uint16_t level, TreeNode** found);
int tree_index_find_prefix(const TreeNode* node, const SearchKey& text, int32_t* offset);
TreeNode* tree_index_step(const TreeNode* node, int32_t n);

// Shared by both ways of answering.
inline int level_fits(uint16_t level, uint8_t kind, uint16_t wanted) {
    return kind == SEEK_LOWER ? level < wanted : level == wanted;
}

#endif
