// Does QV.COM's heap hold a drive of 2,000 directories? Runs the DOS heap
// (the target's own code) over a region of the size the linked program
// leaves, with the records at their DOS sizes: the screen image QV.COM
// takes before the program runs and the screen buffer browse takes, each
// the screen's size (80 x 25, and 80 x 50 beside it), then tree entries
// until none fits, keeping back the path
// cells and level marks that browsing the deepest tree DOSBox allows (40
// levels, a 79-character path) needs. Prints the figures the README gives
// (with the sizes of QV.COM and NAMESPLI.COM beside the symbol file); fails
// below 2,000 directories at 80 x 25.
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

enum { DEEPEST_LEVEL = 40, REQUIRED = 2000 };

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

// The directories the heap holds beside the screen image and the screen
// buffer of screen_bytes each and the browse's cells; -1 when the screens
// or the browse's cells do not fit. *free_at_start: the heap's free bytes.
long directories_held(const DosLayout& layout, size_t screen_bytes, size_t* free_at_start) {
    std::vector<unsigned char> region(layout.heap_bytes);
    heap_init(region.data(), region.size(), layout.tree_node);
    *free_at_start = heap_free_bytes();
    bool screen = heap_alloc(screen_bytes) != nullptr && heap_alloc(screen_bytes) != nullptr;
    // The browse's cells: a drive cell and one path cell per level, and an
    // open-levels mark per level.
    std::vector<void*> browse_cells;
    for (int i = 0; i <= DEEPEST_LEVEL; i++) browse_cells.push_back(heap_alloc(layout.path_link));
    for (int i = 0; i < DEEPEST_LEVEL; i++) browse_cells.push_back(heap_alloc(layout.level_mark));
    bool browse = true;
    for (void* cell : browse_cells) browse = browse && cell != nullptr;
    for (void* cell : browse_cells) heap_free(cell);
    if (!screen || !browse) return -1;
    long directories = -1;  // the root is an entry too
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
        directories++;
    }
    return directories;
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

    struct Screen {
        int cols, rows;
        long directories;  // -1: not even the screens fit
    } screens[] = {{80, 25, -1}, {80, 50, -1}};
    size_t free_at_start = 0;
    for (Screen& sc : screens) sc.directories = directories_held(layout, (size_t)sc.cols * sc.rows * 2, &free_at_start);

    std::printf("QV.COM is %s bytes, NAMESPLI.COM %s\n", program_size(argv[1], "QV.COM").c_str(),
                program_size(argv[1], "NAMESPLI.COM").c_str());
    std::printf("QV.COM heap: %s bytes free at start (stack %s bytes)\n",
                grouped((long long)free_at_start).c_str(), grouped((long long)layout.stack_bytes).c_str());
    std::printf("a tree entry takes %zu bytes (a %zu-byte record in a cell)\n",
                heap_block_bytes(layout.tree_node), layout.tree_node);
    for (const Screen& sc : screens)
        std::printf("at %d x %d: holds %s directories and the root, with the screen image, the "
                    "screen buffer and the browse's cells for a path of %d levels\n",
                    sc.cols, sc.rows, grouped(sc.directories).c_str(), DEEPEST_LEVEL);
    if (screens[0].directories < required) {
        std::printf("FAIL: fewer than %ld directories fit\n", required);
        return 1;
    }
    return 0;
}
