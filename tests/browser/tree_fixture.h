// Helpers for the browser tests: tree lists built from level/name tables, a
// view placed on them, and the tree window read back as ASCII pictures.
#ifndef QV_TESTS_BROWSER_TREE_FIXTURE_H
#define QV_TESTS_BROWSER_TREE_FIXTURE_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../../browser/browser.h"
#include "../../platform/test/testplat.h"
#include "../../screen/screen.h"
#include "../../treestore/treestore.h"
#include "../support/fresh.h"

namespace bt {

struct Entry {
    int level;
    std::string name;
};
using Tree = std::vector<Entry>;

// Appends the entries to the (empty) tree list and sets the last-at-level
// flags.
void make_tree(const Tree& tree);
// Levels only; entries are named from their index ("E0", "E1", ...), the
// first one "\".
void make_levels(const std::vector<int>& levels);
// The index-th entry of the list (0 = tree_head) and back.
TreeNode* node_at(long index);
long index_of(const TreeNode* node);
long tree_size();

// Random trees. well_formed: depth-first order, levels rising by at most
// one step, up to max_depth. any_levels: levels of any kind (jumps, repeats,
// second roots, levels near 65535). name_entries gives the entries after the
// root short names of few letters, so that many share their first ones, in
// either case (a, b, c, d and e with an acute accent) and a digit.
Tree well_formed(std::mt19937& rng, int entries, int max_depth);
Tree any_levels(std::mt19937& rng, int entries);
// The bulk of a tree under one level-1 entry, with one more level-1 entry at
// the end: walks to low levels cross the whole list.
Tree one_top(Tree t);
void name_entries(Tree& t, std::mt19937& rng);

// s with its letters folded to capitals, as the tree store compares names.
std::string folded(const std::string& s);

// The tree file bytes for a table of entries, as the tree file holds them.
std::string tree_file_bytes(const Tree& tree);

// Makes the tree's directories on drive C:; with tree_file, also writes its
// tree file, so that qv loads it instead of walking the drive.
void put_on_drive(const Tree& tree, bool tree_file = true);

// Screen memory selected, colours at their start values, top_node and
// cur_node on the given entries (cur_row follows), and the window drawn as
// the program draws it after start-up: window, bar.
void show_tree(long top, long cur);

// The tree window row y as ASCII: B3 '|', C3 '+', C0 '`', C4 '-', C2 'T',
// 11 '<', 10 '>', other bytes as they are. Trailing blanks are cut.
std::string picture(int y);
std::vector<std::string> window_picture();  // rows 2..23 of 25

// Screen memory as bytes, and the rows on which two images differ.
std::vector<uint8_t> screen_image();
std::vector<int> rows_changed(const std::vector<uint8_t>& before);

// Allocations made since the last call of start_counting_allocations.
void start_counting_allocations();
long allocations_made();

}  // namespace bt

#endif
