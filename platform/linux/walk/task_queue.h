// The read-ahead's tasks: the directories the walk will enter, each with its
// place in the walk's order (the numbers of the subdirectories on the way
// down to it), queued so that the helpers always take the one the walk comes
// to first and work just ahead of it, and only so far.
//
// One lock guards the queue and every task a helper can see; a task the walk
// has taken is the walk's alone, and so is the list of the levels tasks are
// bound to. A task's state is an atomic: where the walk and a helper may both
// change it (a task queued, or being read), each does so by exchange and
// looks again when its exchange fails; a done task, and one the walk has
// taken, only the walk changes; one that no other thread can reach any more
// is dropped by whoever holds it.
#ifndef QV_LINUX_TASK_QUEUE_H
#define QV_LINUX_TASK_QUEUE_H

#include <stdint.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "descriptor_budget.h"
#include "listing.h"

struct Task;
using TaskRef = std::shared_ptr<Task>;

// How a helper tells whether a task's directory lies on the drive's root's
// mount, inherited from the directory the task lies in.
struct MountCheck {
    bool check_dev = false;  // a helper checks the mount of each directory
    dev_t dev = 0;           // the drive's root's
    uint64_t mnt_id = 0;
};

// A directory the walk will enter, or has entered (then bound to its level).
struct Task {
    // NEW: made, not yet queued; the walk's if it comes to it first.
    // QUEUED: for a helper to take. RUNNING: a helper reads it. DONE: read,
    // for the walk to take. WALKS: the walk's, which opens and reads it
    // itself or has taken what a helper made of it. DROPPED: passed by.
    enum State { NEW, QUEUED, RUNNING, DONE, WALKS, DROPPED };
    // Changed as the top of the file says; looked at without the lock.
    std::atomic<State> state{NEW};
    std::atomic<int> runner{-1};  // the helper that took it
    // Its place in the walk: the numbers of the subdirectories on the way to
    // it (add_place), so that the walk's order is the order of these strings.
    std::string place;
    std::string host;             // its name in its parent
    std::shared_ptr<Dir> parent;  // to open it in; let go once opened
    MountCheck mount;
    int fd = -1;                  // the descriptor opened, until the walk takes it
    bool listed = false;          // listing is the read of it (ok tells how it went)
    bool ok = false;
    Listing listing;
    // Its subdirectories: the tasks handed out, in order, and the names of
    // those still to come, each with its zero byte.
    bool scheduled = false;
    std::vector<TaskRef> kids;
    size_t next_kid = 0;          // where the walk's next entry is looked for
    uint32_t numbered = 0;        // subdirectories made tasks so far
    std::string more;
    size_t more_at = 0;
    std::shared_ptr<Dir> self;    // a duplicate of its own descriptor, for them
    ~Task() { let_go(fd); }
};

// An open level of the walk's drive, and the task that holds the tasks of
// its subdirectories.
struct LevelTask {
    uint64_t serial;
    TaskRef task;
};


struct Queue {
    std::mutex lock;
    std::condition_variable work;  // tasks to do, or room to do them
    std::condition_variable done;  // a task was done
    // The first queued task in the walk's order, kept for the walk (see
    // helpers_may_work); the other queued tasks (and some no longer) are in
    // the queue, a heap.
    TaskRef walks_own;
    std::vector<TaskRef> queue;
    // Changed by the walk without the lock too (see ahead_open).
    std::atomic<size_t> queued{0};  // tasks still queued, the walk's own included
    std::atomic<size_t> ahead{0};   // running, and done but not taken
    std::atomic<int> sleeping{0};   // helpers waiting for work
    size_t running = 0;
    bool walk_waits = false;       // the walk waits for the helpers' reads to end
    // What a helper looks at before it sleeps: whether there may be work.
    std::atomic<bool> maybe_work{false};
    // Descriptors the walk has done with, for a helper to close: a close is
    // one of the walk's dearest calls.
    std::vector<int> to_close;
    std::vector<LevelTask> bound;      // the walk's: open levels with tasks below them
};

// The one queue, never destroyed: helpers may wait on it while the program
// ends.
Queue& task_queue();

inline void pause_a_little() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Takes the lock, trying for a while before sleeping on it: it is held for
// a moment only, and sleeping and waking cost more.
void lock_spinning(std::unique_lock<std::mutex>& hold);

// Whether the walk enters any entry of the listing.
bool any_walked(const Listing& listing);
// Whether a helper has a task to take.
bool helpers_may_work(const Queue& a);
// After work was added or room made; the lock is held.
void wake_helpers(Queue& a);
// The same by the walk, without the lock.
void wake_helpers_unlocked(Queue& a);

// Makes tasks of t's next subdirectories, so many that a batch of them are
// queued or about to be; by the thread t belongs to, without the lock. The
// new ones are those from index first on.
void make_kids(Task& t, size_t* first);
// Notes t's subdirectories from its listing, with dir (a duplicate of its
// descriptor) to open them in, and makes the first of them tasks; without
// the lock, by the thread t belongs to. With no memory for it, t has no
// tasks below it (its thread may plan them again).
void plan_kids(Task& t, const Listing& listing, std::shared_ptr<Dir> dir, size_t* first);
// Queues t's new tasks from index first on; the lock is held.
void queue_kids(Queue& a, Task& t, size_t first);
// Keeps the walk's own task the first queued one; the lock is held.
void mind_walks_own(Queue& a);
// Takes the first task still queued off the queue; null when there is
// none. The lock is held.
TaskRef next_queued(Queue& a);
// Drops a task the walk will not take, and what was read below it; the lock
// is held.
void drop(Queue& a, Task& t);
// Drops t's subdirectories from index from on; the lock is held.
void drop_kids(Queue& a, Task& t, size_t from);
// A helper's task is done; the lock is held.
void finish_task(Queue& a, Task& t, size_t first);
// Closes the descriptors the walk has left; the lock is held, and released
// while they are closed.
void close_left(Queue& a, std::unique_lock<std::mutex>& hold);
// The task bound to the level with this serial (the walk's list).
LevelTask* bound_to(Queue& a, uint64_t serial);
// Drops everything read ahead and waits for the helpers' reads under way;
// the lock is held. The levels stay bound, with nothing below them.
void drop_all(Queue& a, std::unique_lock<std::mutex>& hold);

#endif
