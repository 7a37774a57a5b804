// Read-ahead for the disk walk, as the walk sees it: helper threads open and
// read the directories it is about to enter, so that most of the time it
// finds each one already open and read.
//
// The walk goes depth first and searches each directory with find first
// before it enters the subdirectories one by one. After that search, the
// subdirectories are handed to the helpers as tasks (task_queue.h); a helper
// that has read one hands on its subdirectories in turn (helper_threads.h).
// When the walk opens a subdirectory, it takes what a helper made of it: the
// open descriptor and the listing, read exactly as the walk would read it. A
// task no helper has begun is the walk's own again; one whose helper stalled
// the walk reads itself, and what the helper makes of it is dropped. So the
// walk sees the same entries in the same order as without helpers; only
// where the reading happens changes.
//
// A helper opens a subdirectory from a duplicate of its parent's descriptor,
// held for as long as any of the parent's tasks still has to open its own, so
// that the walk may close its directories as it likes; all these count
// against the read-ahead's share of descriptors (descriptor_budget.h). Where
// another file system may lie below (the drive's mount table says so), the
// walk reads the directory itself; on a drive whose directories are checked
// one by one, a helper checks each. What the walk leaves behind (a directory
// it does not enter, one it leaves before its helpers finish) is dropped as
// it goes.
//
// The walk takes a queued task, or one a helper is done with, by its state
// alone, without the lock. It takes the lock only to queue work, to drop what
// it passes by and to wake sleeping helpers, and closes a descriptor itself
// rather than wait for the lock. No memory for what the read-ahead would
// make leaves that part to the walk.
#include <unistd.h>

#include <new>

#include "../drives/drive_table.h"
#include "../drives/system_calls.h"
#include "descriptor_budget.h"
#include "helper_threads.h"
#include "read_ahead.h"
#include "task_queue.h"

void ahead_schedule(const Drive& d, const Level& level, const Listing& listing) {
    Queue& a = task_queue();
    if (threads_reading() <= 1 || level.foreign) return;
    // Below a directory where the mount table has a mount point the walk
    // reads for itself: a helper could not tell where it begins.
    if (level.mounts_below) return;
    LevelTask* b = bound_to(a, level.serial);
    if (b != nullptr && b->task->scheduled) return;
    if (!any_walked(listing)) return;
    try {
        if (b == nullptr) {
            TaskRef t = std::make_shared<Task>();
            t->state = Task::WALKS;
            t->mount.check_dev = d.check_each;
            t->mount.dev = d.dev;
            t->mount.mnt_id = d.mnt_id;
            a.bound.push_back({level.serial, t});
            b = &a.bound.back();
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    std::shared_ptr<Dir> dir = held_copy(level.fd);
    if (!dir) return;
    Task& t = *b->task;
    size_t first = 0;
    plan_kids(t, listing, std::move(dir), &first);
    std::unique_lock<std::mutex> hold(a.lock, std::defer_lock);
    lock_spinning(hold);
    start_helpers();
    queue_kids(a, t, first);
}

int ahead_open(uint64_t parent_serial, const char* host, uint64_t serial, bool* listed) {
    *listed = false;
    Queue& a = task_queue();
    LevelTask* b = bound_to(a, parent_serial);
    if (b == nullptr) return -1;
    TaskRef parent = b->task;
    size_t k = parent->next_kid;
    while (k < parent->kids.size() && !(parent->kids[k] && parent->kids[k]->host == host)) k++;
    if (k == parent->kids.size()) return -1;
    TaskRef t = std::move(parent->kids[k]);
    // Those before it the walk passed by.
    if (k > parent->next_kid) {
        std::unique_lock<std::mutex> hold(a.lock, std::defer_lock);
        lock_spinning(hold);
        for (size_t i = parent->next_kid; i < k; i++) {
            if (parent->kids[i]) drop(a, *parent->kids[i]);
            parent->kids[i].reset();
        }
    }
    parent->next_kid = k + 1;
    int fd = -1;
    for (Task::State s = t->state;;) {
        if (s == Task::NEW || s == Task::QUEUED) {
            // No helper has begun it: the walk opens it; its subdirectories
            // keep their place in the walk's order.
            if (!t->state.compare_exchange_strong(s, Task::WALKS)) continue;
            if (s == Task::QUEUED) a.queued--;
            a.maybe_work = helpers_may_work(a);
            break;
        }
        if (s == Task::RUNNING) {
            if (wait_while_helper_runs(*t)) {
                s = t->state;
                continue;
            }
            // Its helper stalled: the walk reads it itself, as a task of
            // its own in the same place.
            if (!t->state.compare_exchange_strong(s, Task::DROPPED)) continue;
            TaskRef own = std::make_shared<Task>();
            own->state = Task::WALKS;
            own->place = t->place;
            own->mount = t->mount;
            t = std::move(own);
            break;
        }
        if (s == Task::DONE) {
            t->state = Task::WALKS;
            a.ahead--;
            fd = t->fd;
            t->fd = -1;
            if (fd >= 0) {
                unhold();  // the walk's now
                *listed = t->listed;
            }
            // With none (given back), the walk tries for itself.
            wake_helpers_unlocked(a);
        }
        break;
    }
    if (t->state == Task::WALKS) {
        t->parent.reset();
        a.bound.push_back({serial, t});
    }
    // The next of the parent's subdirectories, if it has more.
    if (!parent->more.empty()) {
        size_t first = 0;
        make_kids(*parent, &first);
        std::unique_lock<std::mutex> hold(a.lock, std::defer_lock);
        lock_spinning(hold);
        queue_kids(a, *parent, first);
    }
    return fd;  // -1: the walk tries for itself
}

bool ahead_take_listing(uint64_t serial, Listing* out) {
    LevelTask* b = bound_to(task_queue(), serial);
    if (b == nullptr || !b->task->listed) return false;
    Task& t = *b->task;
    t.listed = false;
    if (!t.ok) return false;
    *out = std::move(t.listing);
    t.listing = Listing();
    return true;
}

void ahead_close(int fd) {
    Queue& a = task_queue();
    const size_t MOST_LEFT = 32;
    // Only while a walk is under way, helpers at hand, and never waiting for
    // the lock: then the walk closes it itself.
    std::unique_lock<std::mutex> hold(a.lock, std::defer_lock);
    if (helpers_started() == 0 || threads_reading() <= 1 || a.bound.empty() || !hold.try_lock() ||
        a.to_close.size() >= MOST_LEFT || !may_hold()) {
        if (hold.owns_lock()) hold.unlock();
        system_calls.close(fd);
        return;
    }
    try {
        a.to_close.push_back(fd);
    } catch (const std::bad_alloc&) {
        hold.unlock();
        let_go(fd);
    }
}

void ahead_closed(uint64_t serial) {
    Queue& a = task_queue();
    for (size_t i = a.bound.size(); i-- > 0;) {
        if (a.bound[i].serial != serial) continue;
        TaskRef t = std::move(a.bound[i].task);
        a.bound.erase(a.bound.begin() + (long)i);
        if (t->next_kid < t->kids.size() || !t->more.empty()) {
            std::unique_lock<std::mutex> hold(a.lock, std::defer_lock);
            lock_spinning(hold);
            drop_kids(a, *t, t->next_kid);
        }
        return;
    }
}

bool ahead_give_back() {
    Queue& a = task_queue();
    std::unique_lock<std::mutex> hold(a.lock);
    if (holds_none()) return false;
    halve_budget();
    drop_all(a, hold);
    return true;
}

void ahead_reset() {
    Queue& a = task_queue();
    std::unique_lock<std::mutex> hold(a.lock);
    drop_all(a, hold);
    a.bound.clear();
    a.ahead = 0;
    reset_helpers();
    reset_budget();
    a.work.notify_all();
}

bool read_listing(Level& level, Listing* out) {
    out->entries.clear();
    out->names.clear();
    // A mount point below the root is shown, but what is mounted there is
    // not part of the drive.
    if (level.foreign) return true;
    // A helper of the walk may have read it already.
    if (ahead_take_listing(level.serial, out)) return true;
    if (!level.at_start && system_calls.lseek(level.fd, 0, SEEK_SET) < 0) return false;
    level.at_start = false;
    return read_entries(level.fd, out);
}
