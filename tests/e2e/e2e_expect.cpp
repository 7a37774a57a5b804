// The expected screens of an end-to-end test: runs qv on the test machine
// over a host folder, shown as the Linux target shows it, with the keys the
// test gives the real program, and writes what the real run must show.
//
//   e2e_expect --folder DIR [--drive C] [--cwd HOSTDIR] [--no-tree-file]
//              [--size COLSxROWS] --screens FILE [--tree FILE] [--] KEY...
//
// The folder becomes the drive as the Linux target lists a host folder: each
// directory's entries in the order the host lists them, by the names as
// the file system spells them, kept and compared as named; a symbolic link is no directory, and a
// name that begins with a dot is hidden. The start directory is HOSTDIR (the
// folder itself by default). --no-tree-file leaves the root's TREEBASE.QVD
// out, as qv --rescan deletes it before it starts. The terminal is --size
// (80x25 unless given).
//
// A KEY of one character types it; a longer one is a key by its tmux name
// (Down, NPage, BSpace, Escape, F1, ...), or resize:COLSxROWS, the terminal
// resized while qv waits. When the keys run out, Esc ends the run.
//
// Writes to --screens, at each wait for a key, the screen's columns and rows
// (one byte each), its cells (two bytes each, row by row), the cursor's
// column and row (one byte each, 1-based) and the texts of the cells that
// show more than a byte (write_cell_texts); to --tree the
// tree file the run left (the file is removed when it left none). Prints the
// drive's current directory at the end, then its host folder, then the host
// folder of each entry of the tree list (at the last wait for a key), one a
// line; an empty line for one that names no host folder.
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../browser/browser.h"
#include "../../platform/common/cell_text.h"
#include "../../platform/test/testplat.h"
#include "../support/fresh.h"
#include "../support/oracle.h"

namespace fs = std::filesystem;

namespace {

// A host directory as the Linux target lists it: by the names as the file
// system spells them.
std::vector<oracle::Listed> linux_listing(const fs::path& dir) {
    std::vector<oracle::Listed> out;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().native();
        out.push_back({name, e.path(), fs::is_directory(fs::symlink_status(e.path())),
                       (uint8_t)(name[0] == '.' ? DOS_ATTR_HIDDEN : 0)});
    }
    return out;
}

struct NamedKey {
    const char* name;
    uint8_t scan, ch;
};

// What the keyboard BIOS of an enhanced keyboard reports for the keys of the
// separate cursor block, the function keys and the other named keys.
const NamedKey kNamedKeys[] = {
    {"Up", 0x48, 0xE0},    {"Down", 0x50, 0xE0},  {"Left", 0x4B, 0xE0},   {"Right", 0x4D, 0xE0},
    {"Home", 0x47, 0xE0},  {"End", 0x4F, 0xE0},   {"PPage", 0x49, 0xE0},  {"NPage", 0x51, 0xE0},
    {"IC", 0x52, 0xE0},    {"DC", 0x53, 0xE0},    {"Space", 0x39, ' '},   {"Enter", 0x1C, '\r'},
    {"Escape", 0x01, 0x1B}, {"BSpace", 0x0E, 0x08}, {"Tab", 0x0F, '\t'},   {"F1", 0x3B, 0},
    {"F2", 0x3C, 0},       {"F3", 0x3D, 0},       {"F4", 0x3E, 0},        {"F5", 0x3F, 0},
    {"F6", 0x40, 0},       {"F7", 0x41, 0},       {"F8", 0x42, 0},        {"F9", 0x43, 0},
    {"F10", 0x44, 0},      {"F11", 0x85, 0},      {"F12", 0x86, 0},
};

// A size as COLSxROWS; false when text is none.
bool parse_size(const std::string& text, int* cols, int* rows) {
    size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 == text.size()) return false;
    *cols = std::stoi(text.substr(0, x));
    *rows = std::stoi(text.substr(x + 1));
    return *cols > 0 && *rows > 0;
}

// The cells that show a text of their own (cell_text.h): their count, then
// for each its number (2 bytes, low first), 1 for the second cell of a wide
// character, the text's length and its bytes.
void write_cell_texts(std::ofstream& out) {
    std::vector<int> cells;
    const int count = tp::screen_cols() * tp::screen_rows();
    int width;
    for (int i = 0; i < count; i++)
        if (cell_text_of(tp::screen(), i, &width) != nullptr) cells.push_back(i);
    out.put((char)(cells.size() & 0xFF)).put((char)(cells.size() >> 8));
    for (int i : cells) {
        const char* text = cell_text_of(tp::screen(), i, &width);
        out.put((char)(i & 0xFF)).put((char)(i >> 8)).put(width == 0 ? 1 : 0);
        out.put((char)std::strlen(text)).write(text, (std::streamsize)std::strlen(text));
    }
}

// Whether a key is one character of several bytes in UTF-8.
bool one_character(const std::string& key) {
    const uint8_t lead = (uint8_t)key[0];
    const size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    return n != 0 && key.size() == n;
}

void push(const std::string& key) {
    if (key.size() == 1) {
        tp::push_text(key);
        return;
    }
    if (one_character(key)) {
        tp::push_typed(key);
        return;
    }
    int cols, rows;
    if (key.compare(0, 7, "resize:") == 0 && parse_size(key.substr(7), &cols, &rows)) {
        tp::push_resize(cols, rows);
        return;
    }
    for (const NamedKey& k : kNamedKeys)
        if (key == k.name) {
            tp::push_key(k.scan, k.ch);
            return;
        }
    throw std::runtime_error("no key named " + key);
}

struct Options {
    std::string folder, drive = "C", cwd, screens, tree;
    bool no_tree_file = false;
    int cols = 80, rows = 25;
    std::vector<std::string> keys;
};

Options parse(int argc, char** argv) {
    Options o;
    oracle::Args args(argc, argv);
    for (std::string a = args.next(); !a.empty(); a = args.next()) {
        if (a == "--folder") o.folder = args.value();
        else if (a == "--drive") o.drive = args.value();
        else if (a == "--cwd") o.cwd = args.value();
        else if (a == "--screens") o.screens = args.value();
        else if (a == "--tree") o.tree = args.value();
        else if (a == "--no-tree-file") o.no_tree_file = true;
        else if (a == "--size") {
            if (!parse_size(args.value(), &o.cols, &o.rows)) throw std::runtime_error("--size COLSxROWS");
        }
        else throw std::runtime_error("unknown option " + a);
    }
    o.keys = args.rest();
    if (o.folder.empty() || o.screens.empty() || o.drive.size() != 1)
        throw std::runtime_error("usage: e2e_expect --folder DIR [--drive C] [--cwd HOSTDIR] [--no-tree-file] [--size COLSxROWS] "
                                 "--screens FILE [--tree FILE] [--] KEY...");
    if (o.cwd.empty()) o.cwd = o.folder;
    return o;
}

// The drive-qualified path of each entry of the tree list, in order.
std::vector<std::string> tree_paths(char letter) {
    std::vector<std::string> paths;
    std::vector<std::string> names;  // of the entry and its parents, the root's left out
    for (const TreeNode* e = tree_head; e; e = e->next) {
        names.resize(e->level > 0 ? e->level - 1 : 0);
        if (e->level > 0) names.push_back(tree_name(e));
        std::string path = std::string(1, letter) + ":";
        for (const std::string& n : names) path += "\\" + n;
        paths.push_back(names.empty() ? path + "\\" : path);
    }
    return paths;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        Options o = parse(argc, argv);
        fresh_program();
        tp::set_screen_size(o.cols, o.rows);
        tp::host_names = true;
        char letter = o.drive[0];
        tp::set_drive(letter);
        const fs::path root = fs::canonical(o.folder), start_host = fs::canonical(o.cwd);
        auto listing = [&](const fs::path& dir) {
            std::vector<oracle::Listed> entries = linux_listing(dir);
            if (o.no_tree_file && dir == root)
                for (size_t i = 0; i < entries.size(); i++)
                    if (entries[i].name == "TREEBASE.QVD") entries.erase(entries.begin() + (long)i);
            return entries;
        };
        std::map<std::string, fs::path> host_of;  // by drive-qualified path
        std::string start;
        oracle::load_folder(root, letter, listing, [&](const std::string& dos, const fs::path& host) {
            host_of[dos] = host;
            if (host == start_host) start = dos;
        });
        if (start.empty()) throw std::runtime_error(o.cwd + " is no directory of the drive");
        tp::set_cwd(start);
        for (const std::string& k : o.keys) push(k);

        std::ofstream screens(o.screens, std::ios::binary | std::ios::trunc);
        std::vector<std::string> entries;
        tp::on_key_wait = [&]() {
            screens.put((char)tp::screen_cols()).put((char)tp::screen_rows());
            screens.write((const char*)tp::screen(), (std::streamsize)tp::screen_cols() * tp::screen_rows() * 2);
            screens.put((char)tp::cursor_x()).put((char)tp::cursor_y());
            write_cell_texts(screens);
            entries = tree_paths(letter);
        };
        qv_main();
        tp::on_key_wait = nullptr;
        screens.close();
        if (!screens) throw std::runtime_error("cannot write " + o.screens);
        if (!o.tree.empty()) oracle::save_tree_file(letter, o.tree);

        auto host = [&](const std::string& dos) {
            auto it = host_of.find(dos);
            return it == host_of.end() ? std::string() : it->second.string();
        };
        std::string cwd = tp::cwd_of(letter);
        std::cout << cwd << "\n" << host(cwd) << "\n";
        for (const std::string& e : entries) std::cout << host(e) << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "e2e_expect: " << e.what() << "\n";
        return 2;
    }
}
