// The sizes of the records qv keeps on the heap, as this target lays them
// out, for the check that the heap holds a drive of 2,000 directories. The
// arrays lie in a section that is not loaded: only their sizes, in the
// symbol table of the linked program, are of use.
#include "../../browser/browser.h"

#define QV_RECORD_SIZE(name, type) \
    __attribute__((section(".qvsizes"), used)) char name[sizeof(type)]

QV_RECORD_SIZE(qv_size_tree_node, TreeNode);
QV_RECORD_SIZE(qv_size_path_link, PathLink);
QV_RECORD_SIZE(qv_size_level_mark, LevelMark);
