// Limits of the DOS target: everything lives in one 64 KB data segment.
#ifndef QV_LIMITS_H
#define QV_LIMITS_H

enum {
    // DOS keeps at most 64 characters of path after the drive: "C:", the
    // path and its zero byte.
    DOS_PATH_MAX = 67,
    // One sector.
    TREE_IO_BUFFER = 512,
    // A 64-character path reaches level 32; deeper trees from a tree file
    // are marked the slow way.
    TREE_LEVEL_BITS = 64,
    // No tree index: no list in the data segment is long enough to need one,
    // and none of its code is linked.
    TREE_INDEX = 0
};

#endif
