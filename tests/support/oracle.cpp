/*
 * Fills a drive of the test machine from a host folder, reads back what a run left there, and
 * parses an oracle's command line. The loader recurses depth first and adds entries in the order
 * the lister gives, so that order becomes the drive's.
 */
#include "oracle.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "../../platform/test/testplat.h"
#include "../../treestore/treestore.h"

namespace oracle {

std::string read_host_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

void load_dir(const fs::path& host, const std::string& dos, const Lister& list, const DirSeen& seen) {
    // Only the root's path is two characters long; it gets its backslash here and not in dos, or
    // the paths built below would hold two.
    if (seen) seen(dos.size() == 2 ? dos + "\\" : dos, host);
    for (const Listed& e : list(host)) {
        std::string path = dos + "\\" + e.name;
        if (e.dir) {
            tp::add_dir(path, e.attr);
            load_dir(e.host, path, list, seen);
        } else {
            // symlink_status does not follow links, so a link to a regular file is added empty.
            bool regular = fs::is_regular_file(fs::symlink_status(e.host));
            tp::add_file(path, regular ? read_host_file(e.host) : "", (uint8_t)(DOS_ATTR_ARCHIVE | e.attr));
        }
    }
}

}  // namespace

void load_folder(const fs::path& host, char letter, const Lister& list, const DirSeen& seen) {
    load_dir(host, std::string(1, letter) + ":", list, seen);
}

long tree_entries() {
    long n = 0;
    for (const TreeNode* e = tree_head; e; e = e->next) n++;
    return n;
}

void save_tree_file(char letter, const std::string& path) {
    std::string tree_file = std::string(1, letter) + ":\\TREEBASE.QVD";
    // Removed first, so no file of an earlier run survives.
    std::remove(path.c_str());
    if (tp::exists(tree_file)) std::ofstream(path, std::ios::binary) << tp::file_content(tree_file);
}

std::string Args::next() {
    if (at_ >= argc_) return "";
    std::string a = argv_[at_];
    // Leaves "--" untaken for rest() to skip.
    if (a.compare(0, 2, "--") != 0 || a == "--") return "";
    at_++;
    return a;
}

std::string Args::value() {
    if (at_ >= argc_) throw std::runtime_error(std::string(argv_[at_ - 1]) + " needs a value");
    return argv_[at_++];
}

std::vector<std::string> Args::rest() const {
    int from = at_ < argc_ && std::string(argv_[at_]) == "--" ? at_ + 1 : at_;
    return std::vector<std::string>(argv_ + from, argv_ + argc_);
}

}  // namespace oracle
