// Links between the program's heap cells on the DOS target: every cell lies
// in the one data segment, so its 16-bit offset there names it, and a tree
// entry keeps two of them in four bytes instead of eight.
#ifndef QV_LINK_H
#define QV_LINK_H

#include <stdint.h>

// Reads and is assigned as a T*; null is offset 0, where the segment's
// constants lie and no cell can.
template <class T>
class Link {
    uint16_t offset;

public:
    operator T*() const { return (T*)(uintptr_t)offset; }
    T* operator->() const { return (T*)(uintptr_t)offset; }
    Link& operator=(T* cell) {
        offset = (uint16_t)(uintptr_t)cell;
        return *this;
    }
};

#endif
