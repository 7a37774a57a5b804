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
void tree_free(void);
// 1 when an append failed since the list was last emptied.
int tree_lost_entries(void);
void tree_clear(void);
uint8_t is_last_at_level(const TreeNode* start, uint16_t level);
void mark_last_children(void);
// The tree list's private state back to its value at load.
void reset_tree_list_state(void);

// ------------------------------------------------------------ tree file ----

int load_tree_file(void);
int save_tree_file(void);
void load_or_scan(void);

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
