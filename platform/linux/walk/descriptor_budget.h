// The descriptors the read-ahead holds (those its helpers opened, the
// duplicates it opens subdirectories in, those the walk left to close), kept
// within a share of the process's limit, so that the walk can always go
// wherever it could go alone. Counted from any thread.
#ifndef QV_LINUX_DESCRIPTOR_BUDGET_H
#define QV_LINUX_DESCRIPTOR_BUDGET_H

#include <memory>

// Counts a descriptor the read-ahead is about to hold; false, counting
// nothing, when it holds all it may.
bool may_hold();
// Stops counting a descriptor without closing it: it was never opened, or
// it is the walk's now.
void unhold();
// Closes a descriptor the read-ahead held, and stops counting it; -1 is none.
void let_go(int fd);
// Whether n more descriptors fit.
bool budget_has_room(long n);
// After an open found no descriptor free: from now on the read-ahead keeps
// to half of what it holds.
void hold_fewer();
// The read-ahead holds none.
bool holds_none();
// The walk found no descriptor free: the share is halved.
void halve_budget();
// The share taken again from the process's limit.
void reset_budget();

// A duplicate of a directory's descriptor, for opening its subdirectories.
struct Dir {
    int fd;
    explicit Dir(int f) : fd(f) {}
    ~Dir() { let_go(fd); }
};

// A duplicate of fd the read-ahead holds, or null.
std::shared_ptr<Dir> held_copy(int fd);

#endif
