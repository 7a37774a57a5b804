// The tree list: every directory of the drive as one doubly linked list of
// heap cells, in depth-first pre-order.
#include "treestore.h"

#include "../browser/browser.h"
#include "../base/strings.h"
#include "tree_index.h"

TreeNode* tree_head = 0;
TreeNode* tree_tail = 0;

// Levels met on a walk from the tail towards the head since the last entry of
// a lower level: bit L set means a later entry of level L lies in reach, with
// no shallower entry between. One bit for each level of the target's limit,
// and one spare word so that the level above the last can be cleared like
// any other.
enum { LEVEL_WORD_BITS = 32, LEVEL_WORDS = TREE_LEVEL_BITS / LEVEL_WORD_BITS + 1 };

// Heap cells held back, each linked through its first bytes, and how many.
struct HeldCell {
    HeldCell* next;
};
struct HeldCells {
    HeldCell* first;
    uint32_t count;
};

// A block of names too long for their entries: a link to the block made
// before it, then the names one after another, each with its zero byte.
struct NameBlock {
    NameBlock* before;
};
enum { NAME_BLOCK_ROOM = TREE_NAME_BLOCK - sizeof(NameBlock) };

struct ListState {
    // The deepest level appended since the list was last emptied: marking
    // takes the one-pass way only when every level has its bit.
    uint32_t deepest_level;
    // Entries in the list.
    uint32_t entries;
    // Entries whose name may be of an earlier build's forms
    // (tree_may_hold_old_forms).
    uint32_t old_form_candidates;
    // Set by a marking, which may build an index; the next change drops it.
    uint8_t marked;
    // Set when an entry could not be stored, or a directory could not be
    // read whole, since the list was last emptied: the list then lacks a
    // directory of the drive.
    uint8_t entry_lost;
    // The newest name block, and where and how much room is left in it.
    NameBlock* names;
    char* names_free;
    uint32_t names_room;
    // The marking's levels in reach; all clear between markings.
    uint32_t levels_in_reach[LEVEL_WORDS];
    // Set from tree_reserve_start to tree_reserve_release: while the load
    // or the walk builds the list, cells are held back so that the heap
    // still has what browsing its deepest entry takes once the tree is
    // shown: a path cell for the drive and one for each level down to the
    // deepest, and an open-levels mark for each level below the root. An
    // entry whose level needs more than the heap can still give is not
    // stored.
    uint8_t reserving;
    HeldCells path_cells;
    HeldCells level_marks;
};
static ListState list;

// Holds cells of the given size until count of them are held; 0 when the
// heap cannot give one more. Cells that could be had stay held.
static int hold_cells(HeldCells* held, uint32_t count, size_t size) {
    for (; held->count < count; held->count++) {
        HeldCell* cell = (HeldCell*)plat_alloc(size);
        if (cell == 0) return 0;
        cell->next = held->first;
        held->first = cell;
    }
    return 1;
}

static void free_cells(HeldCells* held) {
    while (held->first != 0) {
        HeldCell* cell = held->first;
        held->first = cell->next;
        plat_free(cell);
    }
    held->count = 0;
}

// Holds the cells an entry of the given level needs while it is browsed;
// 0 when the heap cannot give them all.
static int hold_reserve(uint32_t level) {
    return hold_cells(&list.path_cells, level + 1, sizeof(PathLink)) &&
           hold_cells(&list.level_marks, level, sizeof(LevelMark));
}

void tree_reserve_start(void) { list.reserving = 1; }

void tree_reserve_release(void) {
    list.reserving = 0;
    free_cells(&list.path_cells);
    free_cells(&list.level_marks);
}

// A new cell at the tail, its name still to be written; null, noted as a
// lost entry, when no heap cell could be had, or the cells browsing the
// entry needs could not be held back. Those are held first: a cell that
// cannot be had then leaves the heap with nothing for a later entry, which
// would otherwise take the place of a lost one.
static inline TreeNode* append_cell(uint16_t level) {
    if (list.marked) {
        list.marked = 0;
        if (TREE_INDEX) tree_index_free();
    }
    if (list.reserving) {
        // The path and the open levels take a cell for each of an entry's
        // ancestors, and it has no more of them than entries before it,
        // whatever level a tree file gives it.
        const uint32_t depth = level < list.entries ? level : list.entries;
        if ((depth >= list.path_cells.count || depth > list.level_marks.count) && !hold_reserve(depth)) {
            list.entry_lost = 1;
            return 0;
        }
    }
    TreeNode* node = (TreeNode*)plat_alloc(sizeof(TreeNode));
    if (node == 0) {
        list.entry_lost = 1;
        return 0;
    }
    node->level = level;
    if (level > list.deepest_level) list.deepest_level = level;
    node->last_at_level = 0;
    node->next = 0;
    node->prev = tree_tail;
    if (tree_tail == 0) {
        tree_head = node;
    } else {
        tree_tail->next = node;
    }
    tree_tail = node;
    list.entries++;
    return node;
}

// A copy of the len bytes of name and a zero byte in the name blocks; null
// when no block could be had.
static const char* keep_long_name(const char* name, uint32_t len) {
    if (list.names_room < len + 1) {
        NameBlock* block = (NameBlock*)plat_alloc(TREE_NAME_BLOCK);
        if (block == 0) return 0;
        block->before = list.names;
        list.names = block;
        list.names_free = (char*)(block + 1);
        list.names_room = NAME_BLOCK_ROOM;
    }
    char* kept = list.names_free;
    mem_copy(kept, name, len);
    kept[len] = 0;
    list.names_free += len + 1;
    list.names_room -= len + 1;
    return kept;
}

// An entry for a name longer than the entry holds. 0 when no cell or no
// room for the name could be had; the list is then unchanged.
static int append_long(uint16_t level, const char* name, uint32_t len) {
    const char* kept = keep_long_name(name, len);
    if (kept == 0) {
        list.entry_lost = 1;
        return 0;
    }
    TreeNode* node = append_cell(level);
    if (node == 0) return 0;
    field_refer(node->name, kept);
    return 1;
}

// Appends an entry at the tail. A name longer than the target's names is
// cut to their length, so that the entry keeps its place and its subtree
// stays under it. 0 when no heap cell could be had; the list is then
// unchanged.
int tree_append(uint16_t level, const char* name) {
    uint32_t len = 0;
    while (len < NAME_FIELD - 1 && name[len] != 0) len++;
    if (len > NAME_IN_ENTRY) return append_long(level, name, len);
    TreeNode* node = append_cell(level);
    if (node == 0) return 0;
    str_copy_cut(node->name, sizeof node->name, name);
    node->name[NAME_IN_ENTRY] = 0;
    return 1;
}

// Bytes 0..7 and 8..11 of a field as numbers, byte i at bits 8i; written
// out so that the compiler makes each one load.
static inline uint64_t byte_at(const char* field, int i, int shift) {
    return (uint64_t)(uint8_t)field[i] << shift;
}
static inline uint64_t field_low(const char* f) {
    return byte_at(f, 0, 0) | byte_at(f, 1, 8) | byte_at(f, 2, 16) | byte_at(f, 3, 24) |
           byte_at(f, 4, 32) | byte_at(f, 5, 40) | byte_at(f, 6, 48) | byte_at(f, 7, 56);
}
static inline uint64_t field_high(const char* f) {
    return byte_at(f, 8, 0) | byte_at(f, 9, 8) | byte_at(f, 10, 16) | byte_at(f, 11, 24);
}

// Ones in the bytes of v that come before its first zero byte (all of them
// when it has none). The borrow can mark bytes after the first zero too, but
// only the lowest mark is used.
static inline uint64_t before_first_zero(uint64_t v) {
    const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    uint64_t zeros = (v - ones) & ~v & highs;
    return ((zeros & (0 - zeros)) >> 7) - 1;
}

// The names of a tree file or a drive differ in length from one entry to the
// next: a copy that stops at the zero byte would guess wrong about where
// nearly every time. Here the field is taken as two numbers and every byte
// from the first zero on is masked to zero, with no test that depends on the
// name.
int tree_append_field(uint16_t level, const char* field) {
    uint64_t low = field_low(field), high = field_high(field);
    const uint64_t keep_low = before_first_zero(low);
    // Bytes 8..11 count only when bytes 0..7 hold no zero.
    const uint64_t keep_high = before_first_zero(high) & (0 - (keep_low >> 63));
    // Twelve bytes without a zero, and no zero after them: a longer name.
    if ((keep_high >> 31) & 1 && field[NAME_IN_ENTRY] != 0) return tree_append(level, field);
    TreeNode* node = append_cell(level);
    if (node == 0) return 0;
    low &= keep_low;
    high &= keep_high;
    // A byte above 7Fh, or a "~": a name the load asks the platform about.
    if (TREE_OLD_FORMS) {
        const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        const uint64_t tilde_low = low ^ (0x7E * ones), tilde_high = high ^ (0x7E * ones);
        const uint64_t tildes =
            (((tilde_low - ones) & ~tilde_low) | ((tilde_high - ones) & ~tilde_high & 0xFFFFFFFFull)) & highs;
        list.old_form_candidates += ((low | high) & highs) != 0 || tildes != 0;
    }
    char* name = node->name;
    name[0] = (char)low, name[1] = (char)(low >> 8), name[2] = (char)(low >> 16);
    name[3] = (char)(low >> 24), name[4] = (char)(low >> 32), name[5] = (char)(low >> 40);
    name[6] = (char)(low >> 48), name[7] = (char)(low >> 56);
    name[8] = (char)high, name[9] = (char)(high >> 8), name[10] = (char)(high >> 16);
    name[11] = (char)(high >> 24), name[12] = 0;
    return 1;
}

void tree_free(void) {
    if (TREE_INDEX) tree_index_free();
    tree_reserve_release();
    while (tree_head != 0) {
        TreeNode* first = tree_head;
        tree_head = first->next;
        plat_free(first);
    }
    while (list.names != 0) {
        NameBlock* block = list.names;
        list.names = block->before;
        plat_free(block);
    }
    tree_head = 0;
    tree_tail = 0;
    list = {};
}

int tree_lost_entries(void) { return list.entry_lost; }

int tree_may_hold_old_forms(void) { return list.old_form_candidates != 0; }

void tree_note_lost_entries(void) { list.entry_lost = 1; }

// Empties the tree list and the lists that refer to its entries, before a
// new tree is built. The path chain is freed too, should it hold cells.
void tree_clear(void) {
    tree_free();
    open_levels_free();
    path_chain_free();
}

// Whether an entry of the given level is the last child of its parent;
// start is the entry just after it.
uint8_t is_last_at_level(const TreeNode* start, uint16_t level) {
    for (const TreeNode* node = start; node != 0; node = node->next) {
        if (node->level == level) return 0;
        if (node->level < level) return 1;
    }
    return 1;
}

// Clears the bits of levels from..to.
static void clear_levels(uint32_t from, uint32_t to) {
    uint32_t first = from / LEVEL_WORD_BITS, last = to / LEVEL_WORD_BITS;
    uint32_t low = 0xFFFFFFFFu << (from % LEVEL_WORD_BITS);
    uint32_t high = 0xFFFFFFFFu >> (LEVEL_WORD_BITS - 1 - to % LEVEL_WORD_BITS);
    if (first == last) {
        list.levels_in_reach[first] &= ~(low & high);
        return;
    }
    list.levels_in_reach[first] &= ~low;
    for (uint32_t w = first + 1; w < last; w++) list.levels_in_reach[w] = 0;
    list.levels_in_reach[last] &= ~high;
}

// Sets every flag as is_last_at_level gives it, in one pass from the tail:
// an entry is the last of its level when no entry of its level is in reach.
// It then hides the deeper levels from the entries before it: only levels up
// to that of the entry after it can be set, so clearing the levels from its
// own + 1 to that one does it. In a tree (no entry more than one level below
// the one before it) that is one level or none, and clearing the one level
// above the entry's own covers both; where asking is_last_at_level for each
// entry walks its subtree, each entry here costs the same few steps.
// A list long enough gets the tree index, filled in the same pass.
void mark_last_children(void) {
    IndexFill fill;
    const int indexing = TREE_INDEX && tree_index_begin(list.entries, &fill);
    uint32_t pos = list.entries;
    list.marked = 1;
    if (list.deepest_level >= TREE_LEVEL_BITS) {
        // Levels beyond the bitset: ask for each entry.
        for (TreeNode* node = tree_tail; node != 0; node = node->prev) {
            node->last_at_level = is_last_at_level(node->next, node->level);
            if (indexing) tree_index_put(fill, --pos, node);
        }
        if (indexing) tree_index_end();
        return;
    }
    uint32_t after = 0;  // level of the entry handled before (the next one)
    for (TreeNode* node = tree_tail; node != 0; node = node->prev) {
        uint32_t level = node->level, above = level + 1;
        list.levels_in_reach[above / LEVEL_WORD_BITS] &= ~((uint32_t)1 << (above % LEVEL_WORD_BITS));
        if (after > above) clear_levels(above + 1, after);
        uint32_t bit = (uint32_t)1 << (level % LEVEL_WORD_BITS);
        uint32_t* word = &list.levels_in_reach[level / LEVEL_WORD_BITS];
        node->last_at_level = (uint8_t)((*word & bit) == 0);
        *word |= bit;
        after = level;
        if (indexing) tree_index_put(fill, --pos, node);
    }
    if (indexing) tree_index_end();
    // Only levels up to the head's own stay set; the next call starts clear.
    if (tree_head != 0) clear_levels(0, tree_head->level);
}

void tree_store_reset(void) {
    tree_head = 0;
    tree_tail = 0;
    list = {};
    if (TREE_INDEX) tree_index_reset();
    path_chain = 0;
    status_path[0] = 0;
    full_path[0] = 0;
    path_reset();
    tree_file_reset();
    scan_depth = 0;
}
