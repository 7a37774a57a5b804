// Limits of the Linux terminal target.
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
    // The shortest tree list that gets the tree index (some 2.2 bytes an
    // entry): shorter lists are walked as fast as a key needs.
    TREE_INDEX_MIN_ENTRIES = 131072
};

#endif
