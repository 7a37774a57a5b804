// The tree store's answers, with the tree index and without it, against the
// plain walks they stand for: the nearest entry of a level either way, the
// entry some number of entries away, the quick search; and no index (never a
// wrong one) without memory, below the size limit or after the list changes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "../../treestore/tree_index.h"
#include "tree_fixture.h"

namespace {

// The list as arrays, so that expected answers come from positions: nodes[i] is i steps from
// tree_head, and levels[i] is the level as the node stores it.
struct Built {
    std::vector<TreeNode*> nodes;
    std::vector<int> levels;
};

Built build(const bt::Tree& tree, bool index) {
    fresh_program();
    // Must be set before make_tree, whose mark_last_children call builds the index. 0 indexes even
    // a one-entry list; UINT32_MAX keeps the index off.
    tp::tree_index_min_entries = index ? 0 : UINT32_MAX;
    bt::make_tree(tree);
    Built b;
    for (TreeNode* e = tree_head; e; e = e->next) {
        b.nodes.push_back(e);
        b.levels.push_back(e->level);
    }
    return b;
}

bool fits(int level, uint8_t kind, int wanted) {
    // With SEEK_LOWER a wanted level of 0 fits nothing, so those seeks must report -1.
    return kind == SEEK_LOWER ? level < wanted : level == wanted;
}

// The entries to ask about: all of a small list, else the block edges and a
// random sample.
std::vector<long> probes(long n, std::mt19937& rng) {
    std::vector<long> at;
    if (n <= 300) {
        for (long i = 0; i < n; i++) at.push_back(i);
        return at;
    }
    // Here n is above 300, so the edges counted from the end are positive; those past a shorter
    // list, such as 4097 in a list of 4095, are dropped. Repeats do no harm.
    for (long edge : {0L, 1L, 63L, 64L, 65L, 127L, 128L, 4095L, 4096L, 4097L, n - 65, n - 64, n - 2, n - 1})
        if (edge >= 0 && edge < n) at.push_back(edge);
    for (int k = 0; k < 250; k++) at.push_back((long)(rng() % n));
    return at;
}

void check_levels(const bt::Tree& tree, bool index, std::mt19937& rng, const std::string& what) {
    Built b = build(tree, index);
    ASSERT_EQ(tree_index_ready(), index ? 1 : 0) << what;
    long n = (long)b.nodes.size();
    for (long i = 0; i < n; i++) {
        // Steps from the head to entry i and back by -i; i = 0 checks that a step of zero stays
        // put.
        ASSERT_EQ(tree_step(tree_head, (int32_t)i), b.nodes[i]) << what << " entry " << i;
        ASSERT_EQ(tree_step(b.nodes[i], (int32_t)-i), tree_head) << what << " entry " << i;
    }
    for (long i : probes(n, rng)) {
        // Both ends, the neighbours, jumps of 64, 129 and 700 either way, and one random target.
        // Targets off the list are skipped, so stepping past an end is not tested here.
        for (long to : {0L, n - 1, i - 1, i + 1, i - 64, i + 64, i - 129, i + 129, i - 700, i + 700,
                        (long)(rng() % n)}) {
            if (to < 0 || to >= n) continue;
            ASSERT_EQ(tree_step(b.nodes[i], (int32_t)(to - i)), b.nodes[to]) << what << " from " << i << " to " << to;
        }
        int own = b.levels[i];
        // Around the entry's own level, plus both extremes and a random one that may exceed the
        // usual 0..39. The root's own - 1 and anything above 65535 are skipped, as the level is
        // passed in 16 bits.
        for (int wanted : {0, 1, own - 1, own, own + 1, own + 2, (int)(rng() % 45), 65535}) {
            if (wanted < 0 || wanted > 65535) continue;
            for (uint8_t kind : {(uint8_t)SEEK_LOWER, (uint8_t)SEEK_EQUAL}) {
                // The walks start one entry away, so the entry asked about never counts as its own
                // answer, even for SEEK_EQUAL at its own level.
                long back = i - 1, ahead = i + 1;
                while (back >= 0 && !fits(b.levels[back], kind, wanted)) back--;
                while (ahead < n && !fits(b.levels[ahead], kind, wanted)) ahead++;
                // Shared by both seeks: when the backward one succeeds and the forward one fails,
                // the latter has to put nullptr over the earlier result.
                TreeNode* found = nullptr;
                SCOPED_TRACE(what + " entry " + std::to_string(i) + " level " + std::to_string(wanted) +
                             (kind == SEEK_LOWER ? " lower" : " equal"));
                EXPECT_EQ(tree_seek_back(b.nodes[i], kind, (uint16_t)wanted, &found),
                          back < 0 ? -1 : i - back);
                EXPECT_EQ(found, back < 0 ? nullptr : b.nodes[back]);
                EXPECT_EQ(tree_seek_forward(b.nodes[i], kind, (uint16_t)wanted, &found),
                          ahead >= n ? -1 : ahead - i);
                EXPECT_EQ(found, ahead >= n ? nullptr : b.nodes[ahead]);
            }
        }
    }
}

TEST(TreeSeek, LevelsAndStepsAsTheWalksFindThem) {
    std::mt19937 rng(99);
    // Sizes on both sides of 64 and 4096, and one of several thousand. one_top adds two entries,
    // so its lists run from 3 to 9002.
    for (int size : {1, 2, 63, 64, 65, 130, 4095, 4097, 9000}) {
        bt::Tree shapes[] = {bt::well_formed(rng, size, 12), bt::any_levels(rng, size),
                             bt::one_top(bt::well_formed(rng, size, 30))};
        for (int s = 0; s < 3; s++)
            for (bool index : {false, true})
                check_levels(shapes[s], index, rng,
                             "shape " + std::to_string(s) + " size " + std::to_string(size) +
                                 (index ? " indexed" : " walked"));
    }
}

// The plain search: the first match from the entry on, else the nearest
// before it, the head excepted; letters in either case.
bool walk_search(const std::vector<TreeNode*>& nodes, long from, const std::string& text, long* at) {
    const std::string want = bt::folded(text);
    // A name shorter than the text yields a shorter piece and so cannot match: "A" does not answer
    // "AB".
    auto match = [&](long i) { return bt::folded(std::string(tree_name(nodes[i])).substr(0, want.size())) == want; };
    if (text.find('\0') != std::string::npos) return false;  // no name holds a zero byte
    // Starts at the entry itself, so a match there gives distance 0. The head can be found only
    // here, when from is 0.
    for (long i = from; i < (long)nodes.size(); i++)
        if (match(i)) return *at = i, true;
    // Reached when nothing from the entry on matches; stops at entry 1.
    for (long i = from; i > 0; i--)
        if (match(i)) return *at = i, true;
    return false;
}

TEST(TreeSeek, QuickSearchAsTheWalkFindsIt) {
    std::mt19937 rng(5);
    for (int size : {2, 70, 5000}) {
        bt::Tree tree = bt::well_formed(rng, size, 10);
        bt::name_entries(tree, rng);
        // Names of one and two characters, bytes above 127, a whole 12, in
        // either case.
        const char* odd[] = {"A", "b", "\x82", "\xFF\xFE", "aB", "ABCDEFGH.IJK", "abcdefgh.ijl", "\\"};
        // A list of 2 has room for one odd name. Positions are random, so a later name may replace
        // an earlier one.
        for (int k = 0; k < 8 && k + 1 < size; k++) tree[1 + (rng() % (size - 1))].name = odd[k];
        for (bool index : {false, true}) {
            Built b = build(tree, index);
            ASSERT_EQ(tree_index_ready(), index ? 1 : 0);
            long n = (long)b.nodes.size();
            for (long i : probes(n, rng)) {
                // Q and Esc begin no name; a zero byte matches none.
                std::vector<std::string> texts = {"A", "B", "b", "\\", "Q", "\x1B", "\x82", "\x90", "\xFF",
                                                  "AB", "aB", "ABCDEFGH.IJK", "ABCDEFGH.IJKL", "abcdefgh.ijl",
                                                  std::string("A\0", 2)};
                for (int k = 0; k < 12; k++) {
                    std::string name = tree_name(b.nodes[rng() % n]);
                    // A prefix of a name in the list, from one character to all of it, which needs
                    // names that are not empty. Half the time a letter is added, which may turn
                    // the match into a miss.
                    std::string text = name.substr(0, 1 + rng() % name.size());
                    texts.push_back(text);
                    if (rng() % 2) texts.push_back(text + "AbCdE\x90"[rng() % 6]);
                }
                for (const std::string& text : texts) {
                    // Searches are kept to 12 characters; a full 12-character name with a letter
                    // added makes 13 and is left out.
                    if (text.size() > 12) continue;
                    long at = -1;
                    bool expect = walk_search(b.nodes, i, text, &at);
                    // Signed distance from the starting entry: a match at 7 when starting from 10
                    // gives -3. It is compared only when a match is expected.
                    int32_t offset = 0;
                    SCOPED_TRACE("size " + std::to_string(size) + (index ? " indexed" : " walked") + " from " +
                                 std::to_string(i) + " text " + text);
                    ASSERT_EQ(tree_seek_prefix(b.nodes[i], text.data(), (int32_t)text.size(), &offset),
                              expect ? 1 : 0);
                    if (expect) {
                        EXPECT_EQ(offset, at - i);
                    }
                }
            }
        }
    }
}

TEST(TreeIndex, NoIndexWithoutMemoryAndNoBlockLeft) {
    std::mt19937 rng(3);
    bt::Tree tree = bt::well_formed(rng, 5000, 10);
    fresh_program();
    // The list is first built without an index, so the count that follows covers a single marking
    // with the index, not the appending of 5000 entries.
    tp::tree_index_min_entries = UINT32_MAX;
    bt::make_tree(tree);
    tp::tree_index_min_entries = 0;
    bt::start_counting_allocations();
    mark_last_children();
    long wanted = bt::allocations_made();
    // Ends the count, which wanted already holds; allocations_made means nothing after this.
    tp::heap_fail_after = -1;
    ASSERT_TRUE(tree_index_ready());
    // Makes sure the loop below has several failures to try.
    ASSERT_GE(wanted, 6);
    for (long k = 0; k < wanted; k++) {
        // heap_fail_at is a request number counted from the program's start, so this fails the
        // k-th request from now, 0 being the next. The second marking comes after that number has
        // passed and gets its memory.
        tp::heap_fail_at = tp::heap_requests + k;
        mark_last_children();
        EXPECT_FALSE(tree_index_ready()) << "allocation " << k;
        mark_last_children();
        EXPECT_TRUE(tree_index_ready()) << "allocation " << k << ", marked again";
    }
    tree_free();
    // Also covers blocks taken before a failed request: those of an abandoned index must have been
    // returned too.
    EXPECT_EQ(tp::heap_blocks, 0);
}

TEST(TreeIndex, OnlyForLongListsAndDroppedWhenTheListChanges) {
    fresh_program();
    bt::make_levels({0, 1, 2, 2, 1});
    // The list has 5 entries, so a minimum of 6 gives no index and a minimum of exactly 5 does.
    for (uint32_t min : {6u, 5u, 0u}) {
        tp::tree_index_min_entries = min;
        mark_last_children();
        EXPECT_EQ(tree_index_ready(), min <= 5 ? 1 : 0) << min;
    }
    // Appending drops the index though the minimum is 0 by now; it returns only with the next
    // marking.
    tree_append(1, "MORE");
    EXPECT_FALSE(tree_index_ready());
    mark_last_children();
    // The new index has the new entry.
    EXPECT_TRUE(tree_index_ready());
    TreeNode* found = nullptr;
    // Levels are now 0,1,2,2,1,1. From the tail at 5, the first level below 1 is the root, 5 back.
    EXPECT_EQ(tree_seek_back(tree_tail, SEEK_LOWER, 1, &found), 5);
    EXPECT_EQ(found, tree_head);
    EXPECT_EQ(tree_seek_forward(tree_head, SEEK_EQUAL, 1, &found), 1);
    // Goes on from entry 1 to the next level 1, entry 4, three further on. found is both the start
    // and the place for the result.
    EXPECT_EQ(tree_seek_forward(found, SEEK_EQUAL, 1, &found), 3);
    EXPECT_EQ(found, tree_tail->prev);
    tree_free();
    EXPECT_FALSE(tree_index_ready());
    EXPECT_EQ(tp::heap_blocks, 0);
}

}  // namespace
