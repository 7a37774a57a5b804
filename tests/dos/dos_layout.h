// The layout of the linked QV.COM, read from its symbol file (nm -S of
// QV.ELF, build/dos/QV.SYM): the heap's size and the sizes of the records
// the program keeps on it, as the DOS build lays them out.
#ifndef QV_TESTS_DOS_LAYOUT_H
#define QV_TESTS_DOS_LAYOUT_H

#include <cstddef>
#include <string>

struct DosLayout {
    size_t heap_bytes = 0;   // __heap_end - __heap_start
    size_t stack_bytes = 0;  // __stack_top - __heap_end
    size_t tree_node = 0;    // sizeof(TreeNode)
    size_t path_link = 0;    // sizeof(PathLink)
    size_t level_mark = 0;   // sizeof(LevelMark)
};

// Throws std::runtime_error when the file or a symbol is missing.
DosLayout read_dos_layout(const std::string& symbol_file);

#endif
