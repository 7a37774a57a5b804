// Limits of the host's targets: the Linux terminal program and the test
// machine, which share one build of the program code.
#ifndef QV_LIMITS_H
#define QV_LIMITS_H

enum {
    // The longest drive-qualified path, with its zero byte, that the DOS
    // services give or take: room for deep host trees.
    DOS_PATH_MAX = 1024,
    // The tree file is read and written through one buffer of this size; a
    // tree of 100,000 entries loads in some 60 reads.
    TREE_IO_BUFFER = 16384,
    // Levels for which the last-child marking keeps one bit each: every
    // level a tree file can hold.
    TREE_LEVEL_BITS = 65536,
    // Long lists get the tree index (some 2.2 bytes an entry), from the
    // length plat_tree_index_min_entries gives on.
    TREE_INDEX = 1,
    // That length on Linux: shorter lists are walked as fast as a key needs.
    TREE_INDEX_MIN_ENTRIES = 131072
};

#endif
