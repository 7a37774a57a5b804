// Whole sessions of qv for the allocation-failure sweeps: start-up with a
// load or a walk of a small drive, a dozen keys, Enter; and the checks every
// session must pass however its heap failed: it ends normally with every
// block freed and every file closed, draws only where the screen's parts
// belong, saves no tree file that lacks part of the drive, and on Enter either
// changes to the highlighted directory's own path or leaves the directory
// alone.
#ifndef QV_TESTS_BROWSER_ALLOC_SWEEP_H
#define QV_TESTS_BROWSER_ALLOC_SWEEP_H

#include <functional>
#include <string>
#include <vector>

#include "../../base/strings.h"
#include "tree_fixture.h"

namespace sweep {

struct Key {
    uint8_t scan, ch;
};
const Key ENTER = {28, 0x0D}, SPACE = {57, ' '}, UP = {72, 0}, DOWN = {80, 0}, LEFT = {75, 0},
          RIGHT = {77, 0}, PGUP = {73, 0}, PGDN = {81, 0}, F1 = {59, 0};
inline Key letter(char c) { return {0x1E, (uint8_t)c}; }

// Names that recur at several places, so that a path missing a name can
// still name a directory that exists: \A\B\C without A is \B\C, without B
// \A\C. The LONGNAME chain makes a path long enough to be shortened.
const bt::Tree kDisk = {
    {0, "\\"},          {1, "A"},           {2, "B"},           {3, "C"},
    {2, "C"},           {1, "B"},           {2, "C"},           {1, "C"},
    {1, "LONGNAME.ONE"}, {2, "LONGNAME.TWO"}, {3, "LONGNAME.THR"}, {4, "LONGNAME.FOU"},
    {5, "LONGNAME.FIV"}, {6, "LAST"},        {1, "TOOLS"},       {2, "T1"},
    {2, "T2"},          {2, "T3"},          {1, "ZED"},
};

const std::vector<Key> kSession = {DOWN, SPACE, UP, PGDN, letter('l'), letter('o'), SPACE, SPACE,
                                   SPACE, SPACE, SPACE, F1, PGUP, LEFT, RIGHT, letter('a'),
                                   SPACE, SPACE, ENTER};

// The path of an entry as the tree list gives it: its ancestors are the
// nearest earlier entries of each lower level, the head not counted.
inline std::string list_path(const TreeNode* node) {
    std::string path;
    uint32_t wanted = node->level;
    for (const TreeNode* e = node; e != tree_head && wanted > 0; e = e->prev)
        if (e->level == wanted) {
            path = "\\" + std::string(tree_name(e)) + path;
            wanted--;
        }
    return "C:" + (path.empty() ? std::string("\\") : path);
}

inline long chain_cells() {
    long n = 0;
    for (const PathLink* c = path_chain; c; c = c->next) n++;
    return n;
}

enum class Start { LOAD, WALK };

struct Session {
    int result = -1;
    long waits = 0;             // key waits seen
    bool bad_screen = false;    // a screen with a part drawn over
    std::string first_bad;      // what was wrong with it
    std::string cwd_at_enter;   // the directory before the last key
    std::string target;         // the highlighted entry's path at the last key
    bool chain_whole = false;   // its chain holds every name of that path
    bool every_chain_whole = true;  // so did the chain at every key
};

// Runs one session on a fresh machine; arm, called just before the program
// starts, sets up how the heap fails.
inline Session run_session(Start start, const std::function<void()>& arm) {
    fresh_program();
    bt::put_on_drive(kDisk, start == Start::LOAD);
    tp::set_cwd("C:\\A\\B");
    for (const Key& k : kSession) tp::push_key(k.scan, k.ch);
    arm();
    Session s;
    tp::on_key_wait = [&s] {
        s.waits++;
        const std::string banner = "QV Change Directory Manager V1.5";
        std::string wrong;
        if (tp::row_text(1, 5, 36) != banner) wrong = "title line";
        else if (tp::row_text(25, 1, 8) != " F1 Help" || tp::row_text(25, 75, 80) != "FA QCD")
            wrong = "key bar";
        // A shortened path of more than 64 characters runs over the
        // field's opening bracket.
        else if ((str_len(status_path) < 65 && tp::cell_char(65, 24) != '[') || tp::cell_char(79, 24) != ']')
            wrong = "search field";
        else if (tp::cursor_x() < 66 || tp::cursor_x() > 79 || tp::cursor_y() != 24)
            wrong = "cursor off the search field";
        else if (cur_node == nullptr || cur_row < 2 || cur_row > 23)
            wrong = "no highlighted entry in the window";
        else if (tp::row_text(11, 30, 50) == " DISK EXPLORE        " || tp::cell_attr(40, 13) == 0xF7)
            wrong = "progress box left on the window";
        if (!wrong.empty() && !s.bad_screen) {
            s.bad_screen = true;
            s.first_bad = wrong + " at key " + std::to_string(s.waits);
        }
        s.cwd_at_enter = tp::cwd_of('C');
        if (cur_node != nullptr) {
            s.target = list_path(cur_node);
            long names = 0;
            for (char c : s.target.substr(3)) names += c == '\\';
            if (s.target.size() > 3) names++;
            s.chain_whole = chain_cells() == names + 1;
            if (!s.chain_whole) s.every_chain_whole = false;
        }
    };
    s.result = qv_main();
    tp::on_key_wait = nullptr;
    return s;
}

// Every session's checks; a short text for the first that fails, else "".
inline std::string check(Start start, const Session& s) {
    if (s.result != 0) return "qv_main returned " + std::to_string(s.result);
    if (tp::heap_blocks != 0) return std::to_string(tp::heap_blocks) + " blocks not freed";
    if (tp::open_handles() != 0) return "a file left open";
    if (s.bad_screen) return "screen: " + s.first_bad;
    // The screen is cleared at the end.
    if (tp::row_text(1) != std::string(80, ' ') || tp::row_text(25) != std::string(80, ' '))
        return "screen not cleared at the end";
    // A tree file, when one is there, is the drive's whole tree.
    if (start == Start::WALK && tp::exists("C:\\TREEBASE.QVD") &&
        tp::file_content("C:\\TREEBASE.QVD") != bt::tree_file_bytes(kDisk))
        return "a tree file that is not the drive's whole tree";
    if (start == Start::LOAD && tp::file_content("C:\\TREEBASE.QVD") != bt::tree_file_bytes(kDisk))
        return "the loaded tree file changed";
    // Every key was read, unless there was no tree to browse.
    if (s.waits > 0 && tp::keys_left() != 0) return "the loop ended before Enter";
    if (s.waits == 0) {
        // No tree: the run ends at once where it started.
        return tp::cwd_of('C') == "C:\\A\\B" ? "" : "without a tree the directory moved to " + tp::cwd_of('C');
    }
    // Enter changes to the highlighted entry's path when its chain is
    // whole and the directory exists; otherwise nothing changes.
    const std::string now = tp::cwd_of('C');
    const bool goes = s.chain_whole && tp::is_dir(s.target);
    const std::string expected = goes ? s.target : s.cwd_at_enter;
    if (now != expected) return "after Enter in " + now + ", not " + expected;
    return "";
}

}  // namespace sweep

#endif
