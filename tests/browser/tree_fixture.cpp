/*
 * Turns level/name tables into the program's tree list, makes random tables to feed it, and reads
 * the drawn screen back as text or raw bytes. make_tree runs tree_append for the entries and then
 * mark_last_children, so the list arrives with its flags set. The node helpers walk from the
 * global tree_head, and show_tree points top_node and cur_node into that list, so a tree must be
 * made first. Random tables draw on the caller's generator alone, so a fixed seed repeats them.
 */
#include "tree_fixture.h"

#include <cstring>

#include "../../platform/platform.h"
#include "../treestore/tree_support.h"

namespace bt {

void make_tree(const Tree& tree) {
    for (const Entry& e : tree) tree_append((uint16_t)e.level, e.name.c_str());
    mark_last_children();
}

void make_levels(const std::vector<int>& levels) {
    Tree tree;
    for (size_t i = 0; i < levels.size(); i++)
        tree.push_back({levels[i], i == 0 ? std::string("\\") : "E" + std::to_string(i)});
    make_tree(tree);
}

TreeNode* node_at(long index) {
    TreeNode* e = tree_head;
    for (long i = 0; i < index && e != nullptr; i++) e = e->next;
    return e;
}

long index_of(const TreeNode* node) {
    long i = 0;
    for (TreeNode* e = tree_head; e != nullptr; e = e->next, i++)
        if (e == node) return i;
    return -1;
}

long tree_size() {
    long n = 0;
    for (TreeNode* e = tree_head; e != nullptr; e = e->next) n++;
    return n;
}

Tree well_formed(std::mt19937& rng, int entries, int max_depth) {
    Tree t = {{0, "\\"}};
    int level = 0;
    while ((int)t.size() < entries) {
        int r = (int)(rng() % 10);
        if (r < 4 && level < max_depth) level++;                  // a child
        else if (r < 7 && level > 1) level -= (int)(rng() % level); // back up
        // The entry after the root may roll no step down; lifting it to 1 keeps the root the sole
        // level-0 entry.
        if (level == 0) level = 1;
        t.push_back({level, ""});
    }
    return t;
}

Tree any_levels(std::mt19937& rng, int entries) {
    Tree t = {{0, "\\"}};
    while ((int)t.size() < entries) {
        int r = (int)(rng() % 20);
        // One roll in 20 gives another root, one gives 65496..65535, the rest give 0..39.
        int level = r == 0 ? 0 : r == 1 ? 65535 - (int)(rng() % 40) : (int)(rng() % 40);
        t.push_back({level, ""});
    }
    return t;
}

Tree one_top(Tree t) {
    // Deepens the old entries before the two new ones go in, so those stay at level 1: levels
    // 0,1,2 become 0,1,2,3,1.
    for (size_t i = 1; i < t.size(); i++) t[i].level++;
    t.insert(t.begin() + 1, {1, "TOP"});
    t.push_back({1, "LAST"});
    return t;
}

void name_entries(Tree& t, std::mt19937& rng) {
    for (size_t i = 1; i < t.size(); i++) {
        std::string n;
        for (int k = 1 + (int)(rng() % 3); k > 0; k--) n += "ABCDabcd\x90\x82"[rng() % 10];
        t[i].name = n + std::to_string(i % 7);
    }
}

std::string folded(const std::string& s) {
    std::string out;
    for (char c : s) out += (char)plat_key_bytes()[(uint8_t)c];
    return out;
}

std::string tree_file_bytes(const Tree& tree) {
    std::string bytes = "Q2";
    for (const Entry& e : tree) bytes += ts::record((unsigned)e.level, e.name);
    return bytes;
}

void put_on_drive(const Tree& tree, bool tree_file) {
    std::vector<std::string> path;
    for (size_t i = 1; i < tree.size(); i++) {
        // Cuts the path back to the parent: a level-2 entry after a level-3 one keeps one name,
        // then adds its own. Entries after the root need level 1 or more.
        path.resize(tree[i].level - 1);
        path.push_back(tree[i].name);
        std::string p = "C:";
        for (const std::string& n : path) p += "\\" + n;
        tp::add_dir(p);
    }
    if (tree_file) tp::add_file("C:\\TREEBASE.QVD", tree_file_bytes(tree));
}

void show_tree(long top, long cur) {
    detect_video();
    win_bg = 3;
    win_fg = 15;
    bar_attr = 0xE0;
    top_node = node_at(top);
    cur_node = node_at(cur);
    cur_row = (int16_t)(2 + cur - top);
    // Drawing leaves cells it does not use as they were, so the window is blanked first.
    clear_tree_window();
    draw_tree_window(top_node, 0);
    draw_tree_row(cur_row, cur_node, ROW_BAR);
}

std::string picture(int y) {
    std::string row;
    for (int x = 1; x <= tp::screen_cols(); x++) {
        uint8_t ch = tp::cell_char(x, y);
        switch (ch) {
        case 0xB3: row += '|'; break;
        case 0xC3: row += '+'; break;
        case 0xC0: row += '`'; break;
        case 0xC4: row += '-'; break;
        case 0xC2: row += 'T'; break;
        case 0x11: row += '<'; break;
        case 0x10: row += '>'; break;
        default: row += (char)ch; break;
        }
    }
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}

std::vector<std::string> window_picture() {
    std::vector<std::string> rows;
    for (int y = 2; y <= tp::screen_rows() - 2; y++) rows.push_back(picture(y));
    return rows;
}

std::vector<uint8_t> screen_image() {
    return std::vector<uint8_t>(tp::screen(), tp::screen() + tp::screen_cols() * tp::screen_rows() * 2);
}

std::vector<int> rows_changed(const std::vector<uint8_t>& before) {
    std::vector<int> rows;
    const uint8_t* now = tp::screen();
    // Fixed to 25 rows of 80 two-byte cells; before must hold such an image.
    for (int y = 1; y <= 25; y++)
        if (std::memcmp(now + (y - 1) * 160, before.data() + (y - 1) * 160, 160) != 0)
            rows.push_back(y);
    return rows;
}

// The platform counts down from here, so the difference is the number of allocations; the start is
// too high for a test to reach zero.
static const long kCountFrom = 1L << 40;

void start_counting_allocations() { tp::heap_fail_after = kCountFrom; }
long allocations_made() { return kCountFrom - tp::heap_fail_after; }

}  // namespace bt
