// A drive whose tree does not fit the heap: the load and the walk stop
// taking entries while the heap still holds what browsing the deepest entry
// takes, so that on every entry shown the status line has the drive and
// every name, and Enter changes to that entry's directory. Swept over heap
// limits from too small for the root to enough for the whole tree.
#include <gtest/gtest.h>

#include "alloc_sweep.h"

namespace {

using sweep::list_path;
using sweep::Start;

// The heap holds at most limit bytes of live blocks.
void limit_heap(long limit) {
    tp::heap_admit = [limit](void*, size_t size) { return tp::heap_bytes + (long)size <= limit; };
}

bt::Tree wide_tree() {
    bt::Tree t{{0, "\\"}};
    for (int top = 0; top < 6; top++) {
        t.push_back({1, "D00" + std::to_string(top)});
        for (int sub = 0; sub < 4; sub++) t.push_back({2, "S00" + std::to_string(sub)});
    }
    return t;
}

// A chain of levels 1..depth, then level-1 entries; or the other way round.
// Past level 15 the window shifts; the paths stay short enough to be shown
// whole.
bt::Tree chain_and_tops(int depth, int tops, bool chain_first) {
    bt::Tree t{{0, "\\"}};
    auto add_chain = [&] {
        for (int level = 1; level <= depth; level++) t.push_back({level, "L" + std::to_string(level)});
    };
    if (chain_first) add_chain();
    for (int i = 0; i < tops; i++) t.push_back({1, "T" + std::to_string(i)});
    if (!chain_first) add_chain();
    return t;
}

struct Case {
    const char* what;
    bt::Tree tree;
};

const Case kCases[] = {
    {"two levels", wide_tree()},
    {"deep chain first", chain_and_tops(17, 12, true)},
    {"deep chain last", chain_and_tops(17, 12, false)},
};

// Whether the list holds the first entries of the tree, in its order.
bool list_starts_tree(const bt::Tree& tree) {
    long i = 0;
    for (const TreeNode* n = tree_head; n; n = n->next, i++)
        if (i >= (long)tree.size() || n->level != tree[i].level || tree[i].name != n->name) return false;
    return true;
}

// Starts qv on the tree with the heap held to limit; false when there was
// no tree to browse.
bool start_at_limit(const bt::Tree& tree, Start start, long limit) {
    fresh_program();
    bt::put_on_drive(tree, start == Start::LOAD);
    tp::set_cwd("C:\\");
    limit_heap(limit);
    return browse_start() != 0;
}

void end_session() {
    browse_finish();
    open_levels_free();
    tree_free();
    path_chain_free();
    tp::heap_admit = nullptr;
}

// Puts the window's top and the bar on node, as a page move can, and gives
// what the status line and Enter would take for it.
void highlight(TreeNode* node) {
    top_node = node;
    cur_node = node;
    cur_row = 2;
    draw_tree_window(top_node, 1);
    fit_level_offset();
    build_path_chain();
}

// Enter on the entry reached from the head by the given Space presses (one
// entry each): that entry's path, the status line at the key before Enter,
// and the directory Enter left current.
struct EnterResult {
    std::string target, status, cwd;
};
EnterResult enter_after(const bt::Tree& tree, Start start, long limit, long steps) {
    EnterResult r;
    if (!start_at_limit(tree, start, limit) || steps >= bt::tree_size()) {
        end_session();
        return r;
    }
    r.target = list_path(bt::node_at(steps));
    for (long i = 0; i < steps; i++) tp::push_key(57, ' ');
    tp::push_key(28, 0x0D);
    tp::on_key_wait = [&] {
        std::string row = tp::row_text(24, 1, 64);
        r.status = row.substr(0, row.find_last_not_of(' ') + 1);
    };
    do browse_turn();
    while (last_scan != 28 && last_scan != 1);
    tp::on_key_wait = nullptr;
    r.cwd = tp::cwd_of('C');
    end_session();
    return r;
}

TEST(HeapLimit, EveryEntryShownHasItsWholePathAndEnterGoesThere) {
    for (const Case& c : kCases) {
        for (Start start : {Start::LOAD, Start::WALK}) {
            long cut_limits = 0;
            bool whole = false;
            for (long limit = 4000; !whole && limit < 40000; limit += 8) {
                SCOPED_TRACE(testing::Message() << c.what << ", " << (start == Start::LOAD ? "load" : "walk")
                                                << ", heap of " << limit << " bytes");
                if (!start_at_limit(c.tree, start, limit)) {
                    end_session();
                    continue;
                }
                const long shown = bt::tree_size();
                whole = shown == (long)c.tree.size();
                if (!whole) cut_limits++;
                ASSERT_TRUE(list_starts_tree(c.tree)) << "the tree shown is the start of the drive's";
                long deepest = 0;
                for (long i = 0; i < shown; i++) {
                    TreeNode* node = bt::node_at(i);
                    if (node->level > bt::node_at(deepest)->level) deepest = i;
                    highlight(node);
                    make_status_path(0);
                    ASSERT_EQ(std::string(full_path), list_path(node)) << "entry " << i << " of " << shown;
                    make_status_path(1);
                    ASSERT_EQ(std::string(status_path), list_path(node)) << "entry " << i << " of " << shown;
                }
                // A tree file is saved only for the whole tree, and one that
                // loads stays as it was.
                EXPECT_EQ(tp::exists("C:\\TREEBASE.QVD"), start == Start::LOAD || whole);
                end_session();

                for (long target : {deepest, shown - 1}) {
                    const EnterResult r = enter_after(c.tree, start, limit, target);
                    ASSERT_FALSE(r.target.empty()) << "the same tree shown again";
                    EXPECT_EQ(r.status, r.target) << "Enter on entry " << target;
                    EXPECT_EQ(r.cwd, r.target) << "Enter on entry " << target;
                }
            }
            EXPECT_TRUE(whole) << c.what << ": the whole tree fits a large enough heap";
            EXPECT_GT(cut_limits, 10) << c.what << ": many limits cut the tree";
        }
    }
}

}  // namespace
