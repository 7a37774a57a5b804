// The tree a walk of a host directory must find, read from the disk with
// readdir: every directory below the root in the order the directory gives
// its entries, depth first, without names beginning with "." and without
// symbolic links; and the tree file that holds it. For trees whose names
// are DOS names already (their DOS names are the names in upper case).
#ifndef QV_TESTS_DISK_TREE_H
#define QV_TESTS_DISK_TREE_H

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

struct DiskTree {
    std::vector<std::string> entries;  // "level NAME", the root "0 \"
    std::string file;                  // the tree file's bytes
};

inline void add_tree_entry(DiskTree* t, unsigned level, const std::string& name) {
    t->entries.push_back(std::to_string(level) + " " + name);
    t->file += (char)(level & 0xFF);
    t->file += (char)(level >> 8);
    t->file += (char)(name.size() + 1);
    t->file += name;
    t->file += '\0';
}

inline void add_disk_dirs(const std::string& path, unsigned level, DiskTree* t) {
    DIR* d = opendir(path.c_str());
    if (d == nullptr) return;
    for (struct dirent* e; (e = readdir(d)) != nullptr;) {
        std::string name = e->d_name;
        std::string sub = path + "/" + name;
        struct stat st;
        if (name[0] == '.' || lstat(sub.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        for (char& c : name) c = (char)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        add_tree_entry(t, level, name);
        add_disk_dirs(sub, level + 1, t);
    }
    closedir(d);
}

inline DiskTree disk_tree(const std::string& root) {
    DiskTree t;
    t.file = "Q2";
    add_tree_entry(&t, 0, "\\");
    add_disk_dirs(root, 1, &t);
    return t;
}

#endif
