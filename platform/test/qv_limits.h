// Limits of the test machine: those of the Linux target, so that the tests
// reach the same long paths and large trees.
#ifndef QV_LIMITS_H
#define QV_LIMITS_H

enum {
    DOS_PATH_MAX = 1024,
    TREE_IO_BUFFER = 16384,
    TREE_LEVEL_BITS = 65536,
    // Every list gets the tree index, so that the tests hold its ways
    // against the walks on lists of any size.
    TREE_INDEX_MIN_ENTRIES = 1
};

#endif
