// Directory tree store: the tree list, the tree file, the disk scan, the
// path of the highlighted entry and the lookup of the working directory.
#ifndef QV_TREESTORE_H
#define QV_TREESTORE_H

#include <stddef.h>
#include <stdint.h>

#include "../platform/platform.h"

// ------------------------------------------------------------ tree list ----

// One directory, in depth-first pre-order. The flag sits between the name
// and the level so that the record has no padding: 32 bytes with 8-byte
// links, 20 with the 2-byte links of DOS. A name of up to 12 bytes lies in the entry; a
// longer one (the targets whose names are longer) in the list's name blocks,
// with its address in the entry's first bytes and NAME_ELSEWHERE in its
// last.
enum { NAME_IN_ENTRY = 12, NAME_ELSEWHERE = 1 };
struct TreeNode {
    char name[NAME_IN_ENTRY + 1];  // at most 12 bytes and a zero byte
    uint8_t last_at_level;  // 1 when the last child of its parent
    uint16_t level;         // 0 for the root
    Link<TreeNode> prev;
    Link<TreeNode> next;
};

// The name a name field of NAME_IN_ENTRY + 1 bytes holds: its own bytes, or
// the address of a longer name. The address is copied out of the bytes,
// which a pointer's alignment would otherwise grow the record by.
inline const char* field_name(const char* field) {
    if (field[NAME_IN_ENTRY] == 0) return field;
    const char* elsewhere;
    __builtin_memcpy(&elsewhere, field, sizeof elsewhere);
    return elsewhere;
}
// Puts the address of a name longer than a field holds into the field.
inline void field_refer(char* field, const char* name) {
    __builtin_memcpy(field, &name, sizeof name);
    field[NAME_IN_ENTRY] = NAME_ELSEWHERE;
}

// The entry's whole name.
inline const char* tree_name(const TreeNode* node) { return field_name(node->name); }

extern TreeNode* tree_head;
extern TreeNode* tree_tail;

// Appends an entry; a name longer than NAME_FIELD - 1 bytes is cut.
int tree_append(uint16_t level, const char* name);
// The same for a name whose first 13 bytes may all be read, as in a name
// field. A name of up to 12 bytes is copied in a fixed number of steps,
// whatever its length.
int tree_append_field(uint16_t level, const char* field);
void tree_free(void);
// 1 when an entry appended with tree_append_field since the list was last
// emptied has a name of up to 12 bytes with a byte above 7Fh or a "~": the
// names plat_name_maybe_old_form may take for an earlier build's forms.
int tree_may_hold_old_forms(void);
// 1 when an append failed, or lost entries were noted, since the list was
// last emptied.
int tree_lost_entries(void);
// Notes that the list lacks entries of the drive (a directory that could
// not be read whole), so that it is not saved.
void tree_note_lost_entries(void);
void tree_clear(void);
// From tree_reserve_start on, each entry appended first holds back the heap
// cells that browsing it takes (its path chain, the open levels down to its
// level), and is not stored when they cannot be had; the load and the walk
// build the list so. tree_reserve_release gives those cells back, for the
// path chain and the open levels to take once the list is built.
void tree_reserve_start(void);
void tree_reserve_release(void);
uint8_t is_last_at_level(const TreeNode* start, uint16_t level);
void mark_last_children(void);
// ------------------------------------------------------ finding entries ----
// Each a question about the list, answered by the fastest means the tree
// store has: the tree index that mark_last_children builds for a long list
// on targets that afford one, else a walk along the links.

// The nearest entry before node (back) or after it (forward) whose level is
// below the given one (SEEK_LOWER) or equal to it (SEEK_EQUAL): its distance
// in entries, the entry in *found; -1 and null when there is none.
enum { SEEK_LOWER = 0, SEEK_EQUAL = 1 };
int32_t tree_seek_back(const TreeNode* node, uint8_t kind, uint16_t level, TreeNode** found);
int32_t tree_seek_forward(const TreeNode* node, uint8_t kind, uint16_t level, TreeNode** found);
// The first entry at or after node whose name begins with the count (1 or
// more) characters of text, else the nearest before it, tree_head excepted:
// 1 with its offset from node (negative before it); 0 when none matches.
// The text is matched by its search key (plat_search_key): letters in
// either case.
int tree_seek_prefix(const TreeNode* node, const char* text, int32_t count, int32_t* offset);
// The entry n entries after node (before it for n < 0); the list must hold
// it.
TreeNode* tree_step(const TreeNode* node, int32_t n);

// ------------------------------------------------------------ tree file ----

int load_tree_file(void);
int save_tree_file(void);
void load_or_scan(void);
// 1 when the last load_or_scan took the tree from the tree file; 0 when it
// walked the drive, or has not run.
int tree_file_loaded(void);
// Deletes the current drive's tree file, so that the run walks the drive and
// saves a new one. 1 when no tree file is left that would load (drives A:
// and B:, which keep none, included); 0 when one could not be deleted.
int forget_tree_file(void);

// ------------------------------------------------------------ disk scan ----

extern int16_t scan_depth;

int rescan_tree(void);
void scan_dir(const char* path);

// ------------------------------------------ selected path, working dir ----

// A cell of the path chain: a drive ("C:") or one directory name. A name of
// up to 12 bytes is copied into the field; a longer one is a tree entry's,
// held by its address (the chain lives no longer than the list).
struct PathLink {
    char name[NAME_IN_ENTRY + 1];
    PathLink* next;
};
inline const char* path_name(const PathLink* cell) { return field_name(cell->name); }

extern PathLink* path_chain;
// Display form of the highlighted entry's path (full or shortened).
extern char status_path[DOS_PATH_MAX];
// Full form of the highlighted entry's path, whatever its length; empty when
// it does not fit DOS_PATH_MAX.
extern char full_path[DOS_PATH_MAX];

void path_chain_free(void);
void path_chain_push(const char* name);
void build_path_chain(void);
void make_status_path(int shorten);
void abbreviate_path(void);
int locate_cwd(const char* dir);

// ---------------------------------------------------------------- state ----

// Every global of the tree store back to its value at load. Lists are
// dropped, not freed: their cells may belong to a heap the caller has since
// replaced.
void tree_store_reset(void);
// The parts of it that the path and the tree file keep.
void path_reset(void);
void tree_file_reset(void);

#endif
