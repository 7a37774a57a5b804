// The read-ahead's helper threads: as many as QV_WALK_THREADS asks for (the
// walk's own thread included), started as a walk first needs them, each
// taking the queue's first task, opening and reading its directory as the
// walk would, and queueing its subdirectories in turn.
#ifndef QV_LINUX_HELPER_THREADS_H
#define QV_LINUX_HELPER_THREADS_H

#include "task_queue.h"

// Threads that read, the walk's own included: as many as asked for, or
// fewer once one could not be started. 1: the walk reads alone.
int threads_reading();
// Helpers started so far.
int helpers_started();
// Starts the helpers asked for, as far as they can be started; the queue's
// lock is held.
void start_helpers();
// Waits while the helper of a running task works on a processor. False
// when the helper stalled (its processor time stood still), with the task
// still running.
bool wait_while_helper_runs(const Task& t);
// Takes the thread count from QV_WALK_THREADS again (unset or not a whole
// number from 1 on, up to 4 as the machine has processors; at most 64),
// fewer under a limit on the address space; the queue's lock is held.
void reset_helpers();

#endif
