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
// links, 24 with 4-byte ones.
struct TreeNode {
    char name[13];          // at most 12 characters and a zero byte
    uint8_t last_at_level;  // 1 when the last child of its parent
    uint16_t level;         // 0 for the root
    TreeNode* prev;
    TreeNode* next;
};

extern TreeNode* tree_head;
extern TreeNode* tree_tail;

int tree_append(uint16_t level, const char* name);
// The same for a name in a 13-byte field, all of whose bytes may be read:
// the name is its bytes up to the first zero, at most 12. Copies the field
// in a fixed number of steps, whatever the name's length.
int tree_append_field(uint16_t level, const char* field);
void tree_free(void);
// 1 when an append failed, or lost entries were noted, since the list was
// last emptied.
int tree_lost_entries(void);
// Notes that the list lacks entries of the drive (a directory that could
// not be read whole), so that it is not saved.
void tree_note_lost_entries(void);
void tree_clear(void);
uint8_t is_last_at_level(const TreeNode* start, uint16_t level);
void mark_last_children(void);
// 0 when no name of the list begins with c, as the last marking found (the
// list unchanged since); 1 when one may.
int tree_names_may_begin_with(uint8_t c);
// The tree list's private state back to its value at load.
void reset_tree_list_state(void);

// ----------------------------------------------------------- tree index ----
// A summary of a complete tree list (see tree_index.cpp) that finds entries
// by level and by name without walking the list to them. Lists shorter than
// tree_index_min_entries get none; mark_last_children builds it, every
// change to the list drops it.

extern uint32_t tree_index_min_entries;
// Builds the index (through mark_last_children).
void tree_index_build(void);
void tree_index_free(void);
int tree_index_ready(void);
// With an index: an entry's position in the list (tree_head 0), and back.
uint32_t tree_index_position(const TreeNode* node);
TreeNode* tree_index_entry(uint32_t position);
// With an index: the nearest entry before node (back) or after it (forward)
// whose level is below the given one (FIND_LOWER) or equal to it
// (FIND_EQUAL). Its distance in entries, the entry in *found; -1 and null
// when there is none.
enum { FIND_LOWER = 0, FIND_EQUAL = 1 };
int32_t tree_index_back(const TreeNode* node, uint8_t kind, uint16_t level, TreeNode** found);
int32_t tree_index_forward(const TreeNode* node, uint8_t kind, uint16_t level, TreeNode** found);
// With an index: the first entry at or after node whose name begins with the
// count characters of text (none of them zero), else the nearest before it,
// tree_head excepted. 1 with its offset from node and the entry; 0 when no
// entry matches.
int tree_index_find_prefix(const TreeNode* node, const char* text, int32_t count, int32_t* offset,
                           TreeNode** found);
// The index's private state back to its value at load.
void reset_tree_index_state(void);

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
// The tree file's private state back to its value at load.
void reset_tree_file_state(void);

// ------------------------------------------------------------ disk scan ----

extern int16_t scan_depth;

int rescan_tree(void);
void scan_dir(const char* path);

// ------------------------------------------ selected path, working dir ----

struct PathLink {
    char name[13];  // a drive ("C:") or one directory name
    PathLink* next;
};

extern PathLink* path_chain;
// Display form of the highlighted entry's path (full or shortened).
extern char status_path[80];
// Full form of the highlighted entry's path, whatever its length; empty when
// it does not fit DOS_PATH_MAX.
extern char full_path[DOS_PATH_MAX];

void path_chain_free(void);
void path_chain_push(const char* name);
void build_path_chain(void);
void make_status_path(int shorten);
void abbreviate_path(void);
int locate_cwd(const char* dir);
// The path's private state back to its value at load.
void reset_path_state(void);

#endif
