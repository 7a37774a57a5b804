// The Linux target's answers to the program's questions about its limits,
// beside qv_limits.h, which sets them.
#include "../platform.h"

uint32_t plat_tree_index_min_entries(void) { return TREE_INDEX_MIN_ENTRIES; }
