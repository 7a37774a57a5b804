// Helper threads that read the directories a disk walk is about to enter,
// so that the walk finds each one open and read. The walk itself sees the
// same services give the same entries in the same order.
#ifndef QV_LINUX_READ_AHEAD_H
#define QV_LINUX_READ_AHEAD_H

#include <stdint.h>

#include "listing.h"

struct Drive;
struct Level;


// After find first has read the listing of level, the current directory of
// drive d: lets the helpers open and read its subdirectories (and theirs).
void ahead_schedule(const Drive& d, const Level& level, const Listing& listing);
// For open_level, before it opens host in parent: the descriptor a helper
// opened for it, which the new level (that will have this serial) then owns;
// *listed tells whether the helper also read it (to its end). -1: none, the
// caller opens it.
int ahead_open(uint64_t parent_serial, const char* host, uint64_t serial, bool* listed);
// For read_listing: the listing a helper read for the level with this serial.
bool ahead_take_listing(uint64_t serial, Listing* out);
// Reads the directory of a level, from its start, into out: what a helper
// read of it, else read now. A directory on another file system than its
// drive's root (foreign) reads as empty. False when the directory cannot be
// read.
bool read_listing(Level& level, Listing* out);
// The level with this serial has been closed: what was read ahead below it
// is dropped.
void ahead_closed(uint64_t serial);
// Closes a directory descriptor the walk has done with: while the helpers
// read ahead, one of them closes it soon; else at once.
void ahead_close(int fd);
// For a walk that found no descriptor free: closes every descriptor the
// read-ahead holds, once the helpers' reads under way are done, and has it
// hold fewer from then on. False when it held none (trying again is of no
// use).
bool ahead_give_back();
// Drops everything read ahead, waits for the helpers' reads under way, and
// takes the thread count from QV_WALK_THREADS again (the threads that read
// directories, the walk's own included: 1 for none; unset or not a whole
// number from 1 on, up to 4 as the machine has processors; at most 64) and
// the read-ahead's share of descriptors from the process's limit.
void ahead_reset();

#endif
