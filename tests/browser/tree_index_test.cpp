// The tree index against the walks it stands for: positions, the nearest
// entry of a level either way, the quick search; and no index (never a wrong
// one) without memory, below the size limit or after the list changes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tree_fixture.h"

namespace {

// Both vectors run in list order, so one index names the same entry in each. The nodes still
// belong to the tree list and are gone once it is freed.
struct Built {
    std::vector<TreeNode*> nodes;
    std::vector<int> levels;
};

Built build(const bt::Tree& tree) {
    fresh_program();
    // Zero lets even a list of one entry have an index. It must be set before make_tree, because
    // the marking at the end of make_tree is what builds the index.
    tree_index_min_entries = 0;
    bt::make_tree(tree);
    Built b;
    for (TreeNode* e = tree_head; e; e = e->next) {
        b.nodes.push_back(e);
        b.levels.push_back(e->level);
    }
    return b;
}

// The reference meaning of the two kinds of search: strictly lower than the wanted level, or
// exactly equal to it.
bool fits(int level, uint8_t kind, int wanted) {
    return kind == FIND_LOWER ? level < wanted : level == wanted;
}

// The entries to ask about: all of a small list, else the block edges and a
// random sample.
std::vector<long> probes(long n, std::mt19937& rng) {
    std::vector<long> at;
    if (n <= 300) {
        for (long i = 0; i < n; i++) at.push_back(i);
        return at;
    }
    // These lie on both sides of multiples of 64 and of 4096 (64 times 64), and near the end of
    // the list, where an off-by-one in the index would show. The filter matters for lists that end
    // before 4097.
    for (long edge : {0L, 1L, 63L, 64L, 65L, 127L, 128L, 4095L, 4096L, 4097L, n - 65, n - 64, n - 2, n - 1})
        if (edge >= 0 && edge < n) at.push_back(edge);
    for (int k = 0; k < 250; k++) at.push_back((long)(rng() % n));
    return at;
}

void check_levels(const bt::Tree& tree, std::mt19937& rng, const std::string& what) {
    Built b = build(tree);
    ASSERT_TRUE(tree_index_ready()) << what;
    long n = (long)b.nodes.size();
    // Position and entry must undo each other for the whole list, since the distances checked
    // below are differences of positions.
    for (long i = 0; i < n; i++) {
        ASSERT_EQ(tree_index_position(b.nodes[i]), (uint32_t)i) << what;
        ASSERT_EQ(tree_index_entry((uint32_t)i), b.nodes[i]) << what;
    }
    for (long i : probes(n, rng)) {
        int own = b.levels[i];
        for (int wanted : {0, 1, own - 1, own, own + 1, own + 2, (int)(rng() % 45), 65535}) {
            // The root's own - 1 is -1 and a level of 65535 gives 65536; the cast to uint16_t
            // would turn them into 65535 and 0, different questions from the ones the plain walk
            // answers.
            if (wanted < 0 || wanted > 65535) continue;
            for (uint8_t kind : {(uint8_t)FIND_LOWER, (uint8_t)FIND_EQUAL}) {
                // Both walks start beside the entry, so it is never its own answer, even when its
                // level fits.
                long back = i - 1, ahead = i + 1;
                while (back >= 0 && !fits(b.levels[back], kind, wanted)) back--;
                while (ahead < n && !fits(b.levels[ahead], kind, wanted)) ahead++;
                TreeNode* found = nullptr;
                SCOPED_TRACE(what + " entry " + std::to_string(i) + " level " + std::to_string(wanted) +
                             (kind == FIND_LOWER ? " lower" : " equal"));
                // Distances are positive in both directions. With levels 0, 1, 2, 2, 1, looking
                // back from entry 4 for a level lower than 1 finds entry 0 at distance 4.
                EXPECT_EQ(tree_index_back(b.nodes[i], kind, (uint16_t)wanted, &found),
                          back < 0 ? -1 : i - back);
                // A miss must set the pointer to null. The same variable serves both calls, so an
                // entry left over from the backward search would show up in the forward check.
                EXPECT_EQ(found, back < 0 ? nullptr : b.nodes[back]);
                EXPECT_EQ(tree_index_forward(b.nodes[i], kind, (uint16_t)wanted, &found),
                          ahead >= n ? -1 : ahead - i);
                EXPECT_EQ(found, ahead >= n ? nullptr : b.nodes[ahead]);
            }
        }
    }
}

TEST(TreeIndex, PositionsAndLevelsAsTheWalksFindThem) {
    std::mt19937 rng(99);
    // Sizes just under, at and just over 64, around 4096, and well past it. one_top adds two
    // entries, so its lists are a little longer than the size named in the trace.
    for (int size : {1, 2, 63, 64, 65, 130, 4095, 4097, 9000}) {
        bt::Tree shapes[] = {bt::well_formed(rng, size, 12), bt::any_levels(rng, size),
                             bt::one_top(bt::well_formed(rng, size, 30))};
        for (int s = 0; s < 3; s++)
            check_levels(shapes[s], rng, "shape " + std::to_string(s) + " size " + std::to_string(size));
    }
}

// The plain search: the first match from the entry on, else the nearest
// before it, the head excepted.
bool walk_search(const std::vector<TreeNode*>& nodes, long from, const std::string& text, long* at) {
    // Compares exact bytes, so case matters here. A name shorter than the text cannot match.
    auto match = [&](long i) { return std::strncmp(nodes[i]->name, text.c_str(), text.size()) == 0 &&
                                      std::strlen(nodes[i]->name) >= text.size(); };
    for (long i = from; i < (long)nodes.size(); i++)
        if (match(i)) return *at = i, true;
    // Stops before entry 0, so the head is found only when the search starts on it. On failure *at
    // keeps its old value.
    for (long i = from; i > 0; i--)
        if (match(i)) return *at = i, true;
    return false;
}

TEST(TreeIndex, QuickSearchAsTheWalkFindsIt) {
    std::mt19937 rng(5);
    for (int size : {2, 70, 5000}) {
        bt::Tree tree = bt::well_formed(rng, size, 10);
        bt::name_entries(tree, rng);
        // Names of one and two characters, bytes above 127, a whole 12.
        const char* odd[] = {"A", "B", "\x82", "\xFF\xFE", "AB", "ABCDEFGH.IJK", "ABCDEFGH.IJL", "\\"};
        // The picks are random and may hit the same entry twice, so a later name can replace an
        // earlier one. With size 2 only the first name is used, on entry 1.
        for (int k = 0; k < 8 && k + 1 < size; k++) tree[1 + (rng() % (size - 1))].name = odd[k];
        Built b = build(tree);
        ASSERT_TRUE(tree_index_ready());
        long n = (long)b.nodes.size();
        for (long i : probes(n, rng)) {
            std::vector<std::string> texts = {"A", "B", "\\", "Q", "\x82", "\xFF", "AB", "ABCDEFGH.IJK",
                                              "ABCDEFGH.IJKL"};
            for (int k = 0; k < 12; k++) {
                std::string name = b.nodes[rng() % n]->name;
                // A prefix of a real name usually has a match somewhere. The names here are never
                // empty, so the modulo has a divisor of at least 1.
                std::string text = name.substr(0, 1 + rng() % name.size());
                texts.push_back(text);
                // One more letter makes near misses, where the text agrees with a name up to its
                // last character.
                if (rng() % 2) texts.push_back(text + (char)('A' + rng() % 5));
            }
            for (const std::string& text : texts) {
                // Texts are limited to 12 characters, the length of the longest name; this drops
                // the 13-character one in the table.
                if (text.size() > 12) continue;
                long at = -1;
                bool expect = walk_search(b.nodes, i, text, &at);
                int32_t offset = 0;
                TreeNode* found = nullptr;
                SCOPED_TRACE("size " + std::to_string(size) + " from " + std::to_string(i) + " text " + text);
                ASSERT_EQ(tree_index_find_prefix(b.nodes[i], text.c_str(), (int32_t)text.size(), &offset,
                                                 &found),
                          expect ? 1 : 0);
                if (expect) {
                    // The offset is signed: from entry 10, a match at 14 gives 4, and one at 7,
                    // taken only when nothing from 10 on matches, gives -3.
                    EXPECT_EQ(offset, at - i);
                    EXPECT_EQ(found, b.nodes[at]);
                }
            }
        }
    }
}

TEST(TreeIndex, NoIndexWithoutMemoryAndNoBlockLeft) {
    std::mt19937 rng(3);
    bt::Tree tree = bt::well_formed(rng, 5000, 10);
    fresh_program();
    // Keeps make_tree from building an index, so that the count below covers one index build and
    // none of the list's own allocations.
    tree_index_min_entries = UINT32_MAX;
    bt::make_tree(tree);
    tree_index_min_entries = 0;
    bt::start_counting_allocations();
    tree_index_build();
    // Read before the countdown is switched off, since the count is worked out from the
    // countdown's present value.
    long wanted = bt::allocations_made();
    tp::heap_fail_after = -1;
    ASSERT_TRUE(tree_index_ready());
    // Guards the loop below: with too few allocations counted it would try next to nothing and
    // still pass.
    ASSERT_GE(wanted, 6);
    for (long k = 0; k < wanted; k++) {
        // Request numbers run on through the whole test, so adding k makes the build's allocation
        // k, counted from 0, the one that fails.
        tp::heap_fail_at = tp::heap_requests + k;
        tree_index_build();
        // From the second round on, a complete index from the round before exists when the build
        // starts; it must not survive the failed build.
        EXPECT_FALSE(tree_index_ready()) << "allocation " << k;
        mark_last_children();
        EXPECT_TRUE(tree_index_ready()) << "allocation " << k << ", marked again";
    }
    tree_free();
    // Blocks kept by any of the failed builds would still be counted here, after the list itself
    // is gone.
    EXPECT_EQ(tp::heap_blocks, 0);
}

TEST(TreeIndex, OnlyForLongListsAndDroppedWhenTheListChanges) {
    fresh_program();
    bt::make_levels({0, 1, 2, 2, 1});
    // The limit is the smallest list that gets an index: with five entries, 6 refuses while 5 and
    // 0 allow. Zero comes last so that later marking can build again.
    for (uint32_t min : {6u, 5u, 0u}) {
        tree_index_min_entries = min;
        tree_index_build();
        EXPECT_EQ(tree_index_ready(), min <= 5 ? 1 : 0) << min;
    }
    // Every list, indexed or not, knows the first characters of its names.
    EXPECT_TRUE(tree_names_may_begin_with('E'));
    EXPECT_TRUE(tree_names_may_begin_with('\\'));
    EXPECT_FALSE(tree_names_may_begin_with('M'));
    EXPECT_FALSE(tree_names_may_begin_with(0x1B));
    tree_append(1, "MORE");
    EXPECT_FALSE(tree_index_ready());
    // A true answer means only "maybe", while false is definite. After the append the first
    // characters are unknown, so even Q, which begins no name, has to be answered with true.
    EXPECT_TRUE(tree_names_may_begin_with('Q')) << "not known once the list changed";
    mark_last_children();
    EXPECT_TRUE(tree_names_may_begin_with('M'));
    EXPECT_FALSE(tree_names_may_begin_with('Q'));
    tree_index_build();
    // MORE is the sixth entry, so its position is 5; an index kept from before the append could
    // not know it.
    EXPECT_EQ(tree_index_position(tree_tail), 5u);
    tree_free();
    EXPECT_FALSE(tree_index_ready());
    EXPECT_EQ(tp::heap_blocks, 0);
}

}  // namespace
