// Helpers for the tree store tests: tree lists from tables of (level, name),
// the list read back, and tree file bytes.
#ifndef QV_TESTS_TREESTORE_TREE_SUPPORT_H
#define QV_TESTS_TREESTORE_TREE_SUPPORT_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "../../screen/screen.h"
#include "../../treestore/treestore.h"
#include "../support/fresh.h"

namespace ts {

// A fresh machine and program, with the screen found, since a scan draws
// its progress.
inline void restart() {
    fresh_program();
    detect_video();
}

struct Entry {
    unsigned level;
    std::string name;
    bool operator==(const Entry& o) const { return level == o.level && name == o.name; }
};
using Tree = std::vector<Entry>;

inline std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << "{" << e.level << ", \"" << e.name << "\"}";
}

// Appends every entry to the tree list; false when an append failed.
inline bool build(const Tree& tree) {
    for (const Entry& e : tree)
        if (!tree_append((uint16_t)e.level, e.name.c_str())) return false;
    return true;
}

// The heap requests the load or the walk makes for the entries of a tree:
// one cell each, and the cells browsing the deepest takes, held back while
// the list is built (a path cell for the drive and each level, an
// open-levels mark for each level below the root).
inline long build_requests(const Tree& tree) {
    // Held back: cells for as many ancestors as the deepest entry can have,
    // no more than the entries before it, whatever its level.
    unsigned deepest = 0;
    for (size_t i = 0; i < tree.size(); i++) {
        const unsigned ancestors = tree[i].level < i ? tree[i].level : (unsigned)i;
        deepest = ancestors > deepest ? ancestors : deepest;
    }
    return (long)tree.size() + 2 * (long)deepest + 1;
}

// The entries of a tree that the load or the walk stores when the heap meets
// only its first requests: the longest start of it that fits them.
inline Tree stored_within(const Tree& tree, long requests) {
    Tree kept;
    for (const Entry& e : tree) {
        Tree longer = kept;
        longer.push_back(e);
        if (build_requests(longer) > requests) break;
        kept = longer;
    }
    return kept;
}

// The tree list from tree_head along next. Names are read within their
// 13-byte field: a name without its zero byte there shows as 13 characters.
inline Tree list() {
    Tree out;
    for (const TreeNode* n = tree_head; n; n = n->next) out.push_back({n->level, tree_name(n)});
    return out;
}

// One record as the tree file holds it: level, length, name and its zero.
inline std::string record(unsigned level, const std::string& name) {
    std::string r;
    r += (char)(level & 0xFF);
    r += (char)(level >> 8);
    r += (char)((name.size() + 1) % 256);  // 0 for a name of 255 bytes
    r += name;
    r += '\0';
    return r;
}

inline std::string file_bytes(const Tree& tree) {
    std::string bytes = "Q2";
    for (const Entry& e : tree) bytes += record(e.level, e.name);
    return bytes;
}

// A tree of about count entries, several levels deep, with names of 1 to 12
// characters.
inline Tree generated_tree(size_t count) {
    Tree tree{{0, "\\"}};
    unsigned level = 1;
    for (size_t i = 1; i < count; ++i) {
        std::string name = "D" + std::to_string(i);
        if (i % 3 == 0) name += ".EXT";
        if (i % 7 == 0) name = "LONGNAME.ABC";
        tree.push_back({level, name.substr(0, 12)});
        // Down one level now and then, back up by several levels at times.
        if (i % 4 == 1) ++level;
        else if (i % 11 == 0) level = 1 + (unsigned)(i % 3);
    }
    return tree;
}

}  // namespace ts

#endif
