// Does QV.COM's heap hold a drive of 2,000 directories? Runs the DOS heap
// (the target's own code) over a region of the size the linked program
// leaves, with the records at their DOS sizes: the screen buffer browse
// takes first, then tree entries until none fits, keeping back the path
// cells and level marks that browsing the deepest tree DOSBox allows (40
// levels, a 79-character path) needs. Prints the figures the README gives
// (with the sizes of QV.COM and NAMESPLI.COM beside the symbol file); fails
// below 2,000 directories.
//
//   dos_heap_room build/dos/QV.SYM [directories]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../platform/dos/heap.h"
#include "dos_layout.h"

namespace {

enum { SCREEN_BUFFER = 4000, DEEPEST_LEVEL = 40, REQUIRED = 2000 };

// n with a comma between each group of three digits, as the README writes it.
std::string grouped(long long n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// The size of a program beside the symbol file, or "?" when it is missing.
std::string program_size(const std::string& symbol_file, const char* name) {
    std::error_code error;
    auto size = std::filesystem::file_size(std::filesystem::path(symbol_file).parent_path() / name, error);
    return error ? std::string("?") : grouped((long long)size);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: dos_heap_room QV.SYM [directories]\n");
        return 2;
    }
    DosLayout layout;
    try {
        layout = read_dos_layout(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dos_heap_room: %s\n", e.what());
        return 2;
    }
    long required = argc == 3 ? std::atol(argv[2]) : (long)REQUIRED;

    std::vector<unsigned char> region(layout.heap_bytes);
    heap_init(region.data(), region.size(), layout.tree_node);
    size_t free_at_start = heap_free_bytes();
    bool screen = heap_alloc(SCREEN_BUFFER) != nullptr;
    // The browse's cells: a drive cell and one path cell per level, and an
    // open-levels mark per level.
    std::vector<void*> browse_cells;
    for (int i = 0; i <= DEEPEST_LEVEL; i++) browse_cells.push_back(heap_alloc(layout.path_link));
    for (int i = 0; i < DEEPEST_LEVEL; i++) browse_cells.push_back(heap_alloc(layout.level_mark));
    bool browse = true;
    for (void* cell : browse_cells) browse = browse && cell != nullptr;
    for (void* cell : browse_cells) heap_free(cell);
    long directories = -1;  // the root is an entry too
    std::vector<void*> entries;
    for (;;) {
        // Room for the browse must stay.
        std::vector<void*> kept;
        void* entry = heap_alloc(layout.tree_node);
        if (!entry) break;
        bool room = true;
        for (int i = 0; i <= DEEPEST_LEVEL && room; i++) {
            void* c = heap_alloc(layout.path_link);
            room = c != nullptr;
            if (c) kept.push_back(c);
        }
        for (int i = 0; i < DEEPEST_LEVEL && room; i++) {
            void* c = heap_alloc(layout.level_mark);
            room = c != nullptr;
            if (c) kept.push_back(c);
        }
        for (void* c : kept) heap_free(c);
        if (!room) break;
        entries.push_back(entry);
        directories++;
    }

    std::printf("QV.COM is %s bytes, NAMESPLI.COM %s\n", program_size(argv[1], "QV.COM").c_str(),
                program_size(argv[1], "NAMESPLI.COM").c_str());
    std::printf("QV.COM heap: %s bytes free at start (stack %s bytes)\n",
                grouped((long long)free_at_start).c_str(), grouped((long long)layout.stack_bytes).c_str());
    std::printf("a tree entry takes %zu bytes (a %zu-byte record in a cell)\n",
                heap_block_bytes(layout.tree_node), layout.tree_node);
    std::printf("holds %s directories and the root, with the screen buffer and the browse's "
                "cells for a path of %d levels\n",
                grouped(directories).c_str(), DEEPEST_LEVEL);
    if (!screen || !browse || directories < required) {
        std::printf("FAIL: fewer than %ld directories fit\n", required);
        return 1;
    }
    return 0;
}
