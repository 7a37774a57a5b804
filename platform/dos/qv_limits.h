// Limits of the DOS target: everything lives in one 64 KB data segment.
#ifndef QV_LIMITS_H
#define QV_LIMITS_H

enum {
    // "C:\" and the longest current directory any DOS gives, with its zero
    // byte: MS-DOS keeps 63 characters, DOSBox 79, emulators that keep long
    // names up to 255. The start directory is held whole, so that Esc always
    // finds it.
    DOS_PATH_MAX = 3 + 256,
    // A directory name: 8.3 characters with the dot, and a zero byte.
    NAME_FIELD = 13,
    // Its search key: one byte a character.
    NAME_KEY_MAX = NAME_FIELD,
    // Every name fits its tree entry; the block would hold longer ones.
    TREE_NAME_BLOCK = 512,
    // DOS's names were its own in every build: no tree file holds another
    // build's forms of them, and none of that check is linked.
    TREE_OLD_FORMS = 0,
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
