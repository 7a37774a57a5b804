// Limits of the DOS target: everything lives in one 64 KB data segment.
#ifndef QV_LIMITS_H
#define QV_LIMITS_H

enum {
    // "C:\" and the longest current directory any DOS gives, with its zero
    // byte: MS-DOS keeps 63 characters, DOSBox 79, emulators that keep long
    // names up to 255. The start directory is held whole, so that Esc always
    // finds it.
    DOS_PATH_MAX = 3 + 256,
    // One sector.
    TREE_IO_BUFFER = 512,
    // DOSBox's 79-character paths reach level 40; deeper trees from a tree
    // file are marked the slow way.
    TREE_LEVEL_BITS = 64,
    // No tree index: no list in the data segment is long enough to need one,
    // and none of its code is linked.
    TREE_INDEX = 0
};

#endif
