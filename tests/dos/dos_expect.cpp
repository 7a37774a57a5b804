// The expected results of a DOS test: runs qv on the test machine over a
// copy of a host folder, with the key script KEYFEED.COM feeds QV.COM in
// DOSBox, and writes what the DOS run must match: the screen before each
// key (and at each search, when the script asks KEYFEED for those), the
// tree file, and the drive's current directory at the end.
//
//   dos_expect --folder DIR --drive C --cwd C:\START --keys SCRIPT
//              --screens FILE --tree FILE --sym QV.SYM [--mono] [--read-only]
//              [--root-entries N] [--size COLSxROWS]
//
// The folder becomes the drive as DOSBox shows a mounted folder: names in
// upper case, each directory's subdirectories sorted by name, then its files
// (all names must be DOS names). The heap is held to QV.COM's: every block
// must also fit a model of the DOS heap of QV.COM's size, each record
// counted at its size there (QV.SYM, the symbols of the linked program).
// Searches meet DOSBox's limit on the length of a path.
// --read-only makes every create fail, as on a CD-ROM; --root-entries gives
// the root the fixed number of entries of a FAT root; --size is the video
// mode's (80x25 unless given). Prints the current
// directory of the drive after the run, on a second line the number of
// entries the tree list held, and on a third the number of scrolls up and
// down (int 10h 06h and 07h) the run asked the video BIOS for.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../browser/browser.h"
#include "../../platform/test/testplat.h"
#include "../support/fresh.h"
#include "../support/oracle.h"
#include "dos_heap_model.h"
#include "dos_layout.h"

namespace fs = std::filesystem;
using oracle::read_host_file;

namespace {

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return s;
}

bool dos_name(const std::string& name) {
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    auto plain = [](const std::string& part) {
        return std::all_of(part.begin(), part.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("_-$~!#%&", c);
        });
    };
    return !base.empty() && base.size() <= 8 && ext.size() <= 3 && plain(base) && plain(ext) &&
           (dot == std::string::npos || ext.find('.') == std::string::npos);
}

// A host directory as DOSBox lists a mounted folder: upper-case names, the
// subdirectories sorted by name, then the files.
std::vector<oracle::Listed> dosbox_listing(const fs::path& host) {
    std::vector<oracle::Listed> dirs, files;
    for (const fs::directory_entry& e : fs::directory_iterator(host)) {
        std::string name = upper(e.path().filename().string());
        if (!dos_name(name)) throw std::runtime_error("not a DOS name: " + e.path().string());
        (e.is_directory() ? dirs : files).push_back({name, e.path(), e.is_directory(), 0});
    }
    auto by_name = [](const oracle::Listed& a, const oracle::Listed& b) { return a.name < b.name; };
    std::sort(dirs.begin(), dirs.end(), by_name);
    std::sort(files.begin(), files.end(), by_name);
    dirs.insert(dirs.end(), files.begin(), files.end());
    return dirs;
}

struct Options {
    std::string folder, drive = "C", cwd, keys, screens, tree, sym;
    bool mono = false;
    bool read_only = false;
    size_t root_entries = 0;
    int cols = 80, rows = 25;  // the video mode's size
};

Options parse(int argc, char** argv) {
    Options o;
    oracle::Args args(argc, argv);
    for (std::string a = args.next(); !a.empty(); a = args.next()) {
        if (a == "--folder") o.folder = args.value();
        else if (a == "--drive") o.drive = args.value();
        else if (a == "--cwd") o.cwd = args.value();
        else if (a == "--keys") o.keys = args.value();
        else if (a == "--screens") o.screens = args.value();
        else if (a == "--tree") o.tree = args.value();
        else if (a == "--sym") o.sym = args.value();
        else if (a == "--mono") o.mono = true;
        else if (a == "--read-only") o.read_only = true;
        else if (a == "--root-entries") o.root_entries = std::stoul(args.value());
        else if (a == "--size") {
            std::string v = args.value();
            size_t x = v.find('x');
            if (x == std::string::npos) throw std::runtime_error("--size COLSxROWS, not " + v);
            o.cols = std::stoi(v.substr(0, x));
            o.rows = std::stoi(v.substr(x + 1));
        }
        else throw std::runtime_error("unknown option " + a);
    }
    if (!args.rest().empty()) throw std::runtime_error("unknown argument " + args.rest()[0]);
    if (o.folder.empty() || o.keys.empty() || o.screens.empty() || o.tree.empty() || o.sym.empty() ||
        o.drive.size() != 1)
        throw std::runtime_error("usage: dos_expect --folder DIR --drive C --cwd C:\\DIR --keys SCRIPT "
                                 "--screens FILE --tree FILE --sym QV.SYM [--mono] [--read-only] "
                                 "[--root-entries N] [--size COLSxROWS]");
    if (o.cwd.empty()) o.cwd = o.drive + ":\\";
    return o;
}

// The keys of a KEYFEED script: "KF", four bytes of settings, the stack
// offset, the count, then (character, scan code) per key. The script.
std::string push_script(const std::string& path) {
    std::string s = read_host_file(path);
    if (s.size() < 10 || s.compare(0, 2, "KF") != 0) throw std::runtime_error("not a key script: " + path);
    size_t count = (uint8_t)s[8] | ((size_t)(uint8_t)s[9] << 8);
    if (s.size() < 10 + 2 * count) throw std::runtime_error("key script too short: " + path);
    for (size_t i = 0; i < count; ++i) tp::push_key((uint8_t)s[10 + 2 * i + 1], (uint8_t)s[10 + 2 * i]);
    return s;
}

enum { SCRIPT_SEARCHES = 5 };  // 1: a screen at each search too

}  // namespace

int main(int argc, char** argv) {
    try {
        Options o = parse(argc, argv);
        fresh_program();
        tp::set_screen_size(o.cols, o.rows);
        const std::streamsize screen_bytes = (std::streamsize)o.cols * o.rows * 2;
        if (o.mono) tp::video_mode = 7;
        tp::fail_create = o.read_only;
        tp::root_entry_limit = o.root_entries;
        tp::find_path_limit = 80;  // DOSBox's
        tp::dos_name_rule = true;
        char letter = upper(o.drive)[0];
        tp::set_drive(letter);
        oracle::load_folder(o.folder, letter, dosbox_listing);
        tp::set_cwd(o.cwd);
        const std::string script = push_script(o.keys);
        DosHeapModel heap;
        const DosLayout layout = read_dos_layout(o.sym);
        heap.start(layout, layout.heap_bytes);
        // QV.COM takes its screen image from the heap before the program runs.
        if (!heap_alloc((size_t)screen_bytes)) throw std::runtime_error("no room for the screen image");

        std::ofstream screens(o.screens, std::ios::binary | std::ios::trunc);
        long entries = 0;
        tp::on_key_wait = [&screens, &entries, screen_bytes]() {
            screens.write((const char*)tp::screen(), screen_bytes);
            entries = oracle::tree_entries();
        };
        // KEYFEED takes its screen as a search starts: nothing is drawn
        // while the search runs, so the screen after it is the same.
        if (script[SCRIPT_SEARCHES] == 1)
            tp::after_dos_call = [&screens, screen_bytes](const std::string& call) {
                if (call.compare(0, 11, "find_first ") == 0) screens.write((const char*)tp::screen(), screen_bytes);
            };
        qv_main();
        screens.close();
        tp::on_key_wait = nullptr;
        tp::after_dos_call = nullptr;
        tp::heap_admit = nullptr;
        tp::heap_release = nullptr;

        oracle::save_tree_file(letter, o.tree);
        std::cout << tp::cwd_of(letter) << "\n" << entries << "\n"
                  << tp::video_calls(0x06).size() << " " << tp::video_calls(0x07).size() << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "dos_expect: " << e.what() << "\n";
        return 2;
    }
}
