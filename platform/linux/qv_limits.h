// Limits of the host's targets: the Linux terminal program and the test
// machine, which share one build of the program code.
#ifndef QV_LIMITS_H
#define QV_LIMITS_H

enum {
    // The longest drive-qualified path, with its zero byte, that the DOS
    // services give or take: the host's PATH_MAX, the longest path a
    // directory can be handed to a shell or any other program by. Linux
    // services enter no directory whose host path would not fit it either.
    DOS_PATH_MAX = 4096,
    // The longest directory name with its zero byte: the host's NAME_MAX
    // bytes and one.
    NAME_FIELD = 256,
    // The longest search key (plat_search_key) of such a name: a byte that
    // is no character takes four, and a character decomposes into a few.
    NAME_KEY_MAX = 4 * NAME_FIELD,
    // Names longer than a tree entry holds are kept in blocks of this size.
    TREE_NAME_BLOCK = 16384,
    // Tree files of earlier builds may hold names in forms those builds
    // gave names they could not hold (plat_name_maybe_old_form).
    TREE_OLD_FORMS = 1,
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
