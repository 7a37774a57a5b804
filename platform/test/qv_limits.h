// Limits of the test machine: those of the Linux target, so that the tests
// reach the same long paths and large trees.
#ifndef QV_LIMITS_H
#define QV_LIMITS_H

enum {
    DOS_PATH_MAX = 1024,
    TREE_IO_BUFFER = 16384,
    TREE_LEVEL_BITS = 65536,
    // The tree index for the long lists of the tests; those that compare
    // its ways with the walks ask for it on short lists too.
    TREE_INDEX_MIN_ENTRIES = 4096
};

#endif
