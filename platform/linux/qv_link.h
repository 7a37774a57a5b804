// Links between the program's heap cells on the host's targets: plain
// pointers.
#ifndef QV_LINK_H
#define QV_LINK_H

template <class T>
using Link = T*;

#endif
