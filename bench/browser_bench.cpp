// Times one whole turn of the browse loop for each key action on large tree
// lists, on the test machine, and reports the heap taken per entry.
//
//   browser_bench [entries...]     (default: 100000 1000000)
//
// The trees have a realistic shape: directories with 5..20 subdirectories
// or none, up to 12 levels deep, entries allocated in list order.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../browser/browser.h"
#include "../platform/test/testplat.h"
#include "../screen/screen.h"
#include "../tests/support/fresh.h"
#include "../treestore/treestore.h"

namespace {

const int kRuns = 41;

std::string random_name(std::mt19937& rng) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    std::uniform_int_distribution<int> len(1, 8), ext(0, 3), pick(0, 36);
    std::string name;
    for (int n = len(rng); n > 0; n--) name += letters[pick(rng)];
    int e = ext(rng);
    if (e > 0 && rng() % 3 == 0) {
        name += '.';
        for (; e > 0; e--) name += letters[pick(rng) % 26];
    }
    return name;
}

// Level of each entry in depth-first order: the shape is drawn breadth first
// (so the tree reaches its size without one branch taking it all), then
// listed depth first.
std::vector<int> tree_levels(long entries, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> fan(5, 20);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::vector<std::vector<long>> children(1);
    std::vector<int> depth = {0};
    std::vector<long> queue = {0};
    long made = 1;
    for (size_t q = 0; q < queue.size() && made < entries; q++) {
        long node = queue[q];
        bool parent = depth[node] < 2 || (depth[node] < 12 && chance(rng) < 0.2);
        if (!parent) continue;
        for (int k = fan(rng); k > 0 && made < entries; k--, made++) {
            children[node].push_back(made);
            children.emplace_back();
            depth.push_back(depth[node] + 1);
            queue.push_back(made);
        }
    }
    std::vector<int> levels;
    std::vector<long> stack = {0};
    while (!stack.empty()) {
        long node = stack.back();
        stack.pop_back();
        levels.push_back(depth[node]);
        for (auto it = children[node].rbegin(); it != children[node].rend(); ++it)
            stack.push_back(*it);
    }
    return levels;
}

struct Bench {
    std::vector<TreeNode*> nodes;
    std::vector<long> parent;

    void build(long entries) {
        fresh_program();
        std::vector<int> levels = tree_levels(entries, 1234567u + (unsigned)entries);
        std::mt19937 rng(42);
        for (size_t i = 0; i < levels.size(); i++)
            tree_append((uint16_t)levels[i], i == 0 ? "\\" : random_name(rng).c_str());
        mark_last_children();
        nodes.clear();
        for (TreeNode* e = tree_head; e; e = e->next) nodes.push_back(e);
        parent.assign(nodes.size(), -1);
        std::vector<long> stack;
        for (size_t i = 0; i < nodes.size(); i++) {
            while (!stack.empty() && nodes[stack.back()]->level >= nodes[i]->level) stack.pop_back();
            parent[i] = stack.empty() ? -1 : stack.back();
            stack.push_back((long)i);
        }
        draw_main_screen();
    }

    long size() const { return (long)nodes.size(); }

    // The view as a turn finds it: the bar on entry cur at the given row, the
    // window drawn, the search text as typed before (empty for none).
    void place(long cur, int row, const char* typed) {
        cur_node = nodes[cur];
        top_node = nodes[cur - (row - 2)];
        cur_row = (int16_t)row;
        level_offset = 0;
        while (cur_node->level > level_offset + 15) level_offset += 15;
        std::snprintf(search_text, sizeof search_text, "%s", typed);
        search_len = (int8_t)std::strlen(search_text);
        clear_tree_window();
        draw_tree_window(top_node, 0);
        draw_tree_row(cur_row, cur_node, ROW_BAR);
        tp::bios_calls.clear();
        tp::dos_calls.clear();
    }

    // Median time of one turn with the given key, in milliseconds.
    double time_turn(long cur, int row, const char* typed, uint8_t scan, uint8_t ch) {
        std::vector<double> ms;
        for (int run = 0; run < kRuns; run++) {
            place(cur, row, typed);
            tp::push_key(scan, ch);
            auto t0 = std::chrono::steady_clock::now();
            browse_turn();
            auto t1 = std::chrono::steady_clock::now();
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    }

    // The entry at or after from whose next entry of the same level lies
    // farthest on.
    long far_sibling_from(long from) const {
        long best = from, best_gap = 0;
        std::vector<long> last_at(64, -1);
        for (long i = size() - 1; i >= from; i--) {
            int l = nodes[i]->level;
            if (l < 64 && last_at[l] >= 0 && last_at[l] - i > best_gap) {
                best_gap = last_at[l] - i;
                best = i;
            }
            if (l < 64) last_at[l] = i;
            for (int d = l + 1; d < 64; d++) last_at[d] = -1;  // none across a lower entry
        }
        return best;
    }

    // The entry of at least the given level whose parent lies farthest back.
    long far_child(int min_level) const {
        long best = -1;
        for (long i = 1; i < size(); i++)
            if (nodes[i]->level >= min_level && (best < 0 || i - parent[i] > best - parent[best]))
                best = i;
        return best;
    }
};

void report(long entries) {
    Bench b;
    b.build(entries);
    long n = b.size();
    long heap = tp::heap_bytes;
    int depth = 0;
    for (TreeNode* e : b.nodes) depth = std::max<int>(depth, e->level);
    std::printf("\n%ld entries (deepest level %d), heap %ld bytes = %.1f bytes per entry "
                "(TreeNode %zu bytes)\n",
                n, depth, heap, (double)heap / n, sizeof(TreeNode));

    // What one walk over the whole list costs on this machine, for scale.
    std::vector<double> walks;
    for (int run = 0; run < 11; run++) {
        auto t0 = std::chrono::steady_clock::now();
        volatile long levels = 0;
        for (TreeNode* e = tree_head; e; e = e->next) levels += e->level;
        (void)levels;
        auto t1 = std::chrono::steady_clock::now();
        walks.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(walks.begin(), walks.end());
    std::printf("one walk over all entries: %.3f ms\n", walks[walks.size() / 2]);

    long late = n * 9 / 10;
    long sib = b.far_sibling_from(n / 2);
    long sib_next = sib + rows_to_next_sibling(b.nodes[sib], b.nodes[sib]->level);
    long child = b.far_child(1), deep_child = b.far_child(2);
    // Names that only one entry has: one a quarter of the list below the
    // middle, one a little above it (the search runs to the end and back).
    long mid = n / 2, below = n * 3 / 4, above = n * 45 / 100;
    std::snprintf(b.nodes[below]->name, 13, "%s", "#BELOW");
    std::snprintf(b.nodes[above]->name, 13, "%s", "~ABOVE");

    struct Action {
        const char* what;
        long cur;
        int row;
        const char* typed;  // the search text before the key
        uint8_t scan, ch;
        long distance;
    };
    const Action actions[] = {
        {"Space inside the window", late, 10, "", 57, ' ', 1},
        {"Space at the bottom edge", late, 23, "", 57, ' ', 1},
        {"Up at the top edge", late, 2, "", 72, 0, 1},
        {"Down to a far sibling", sib, 10, "", 80, 0, sib_next - sib},
        {"PgDn at the bottom edge", late, 23, "", 81, 0, 23},
        {"PgUp at the top edge", late, 2, "", 73, 0, 23},
        {"Left to a far parent (the root)", child, 23, "", 75, 0, child - b.parent[child]},
        {"Left to a far parent, below it", deep_child, 23, "", 75, 0,
         deep_child - b.parent[deep_child]},
        {"search: match far below", mid, 12, "", 0x04, '#', below - mid},
        {"search: match above", mid, 12, "", 0x29, '~', mid - above},
        // No name begins with "`", nor with "S|": the whole list is searched.
        {"search: no match", mid, 12, "", 0x29, '`', 0},
        {"search: no match after S", mid, 12, "S", 0x2B, '|', 0},
    };
    const size_t count = sizeof actions / sizeof actions[0];
    // The list as built, with its index when it is long enough; then the same
    // list marked again with no index.
    std::vector<double> indexed, walked;
    for (const Action& a : actions) indexed.push_back(b.time_turn(a.cur, a.row, a.typed, a.scan, a.ch));
    tp::tree_index_min_entries = UINT32_MAX;
    mark_last_children();
    for (const Action& a : actions) walked.push_back(b.time_turn(a.cur, a.row, a.typed, a.scan, a.ch));
    std::printf("%-34s %9s %14s %14s\n", "key action", "distance", "median turn",
                "no index");
    for (size_t i = 0; i < count; i++)
        std::printf("%-34s %9ld %11.3f ms %11.3f ms\n", actions[i].what, actions[i].distance,
                    indexed[i], walked[i]);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes;
    for (int i = 1; i < argc; i++) sizes.push_back(std::atol(argv[i]));
    if (sizes.empty()) sizes = {100000, 1000000};
    std::printf("browser_bench: median of %d turns of the browse loop per key action\n", kRuns);
    for (long n : sizes) report(n);
    return 0;
}
