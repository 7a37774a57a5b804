// The queue of the read-ahead's tasks, a heap by place in the walk's order,
// with the first of them kept aside for the walk; and the tasks' lives: made
// as the walk or a helper lists a directory, queued, taken, dropped once the
// walk has passed them by.
#include <algorithm>
#include <chrono>
#include <new>

#include "../../platform.h"
#include "task_queue.h"

namespace {

// Tasks being read, or read and not yet taken by the walk: how far the
// helpers may run ahead of it.
const size_t AHEAD_LIMIT = 128;
// Subdirectories of one directory handed out at once; the next ones follow
// as the walk takes them, so that a directory of thousands costs no more.
const size_t KIDS_AT_ONCE = 32;
// How long a thread tries for the lock before it sleeps on it.
const std::chrono::microseconds LOCK_SPIN(10);

// Adds a subdirectory's number to a place: one byte below 128, two below
// 16384, else four, each form's first byte above those of the shorter ones,
// so that numbers compare as the bytes do. Most places stay short enough to
// be held in the string itself.
void add_place(std::string* place, uint32_t n) {
    if (n < 0x80) {
        *place += (char)n;
    } else if (n < 0x4000) {
        *place += (char)(0x80 | (n >> 8));
        *place += (char)(n & 0xFF);
    } else {
        n = n < 0x3FFFFFFF ? n : 0x3FFFFFFF;
        *place += (char)(0xC0 | (n >> 24));
        *place += (char)((n >> 16) & 0xFF);
        *place += (char)((n >> 8) & 0xFF);
        *place += (char)(n & 0xFF);
    }
}

// The queue is a heap with the task the walk comes to first on top.
bool later(const TaskRef& x, const TaskRef& y) { return x->place > y->place; }

bool is_walked(const Listing& listing, const ListEntry& e) {
    return (e.attr & DOS_ATTR_DIRECTORY) != 0 && listing.host(e)[0] != '.';
}

}  // namespace

Queue& task_queue() {
    static Queue* q = new Queue;
    return *q;
}

void lock_spinning(std::unique_lock<std::mutex>& hold) {
    auto until = std::chrono::steady_clock::now() + LOCK_SPIN;
    do {
        if (hold.try_lock()) return;
        pause_a_little();
    } while (std::chrono::steady_clock::now() < until);
    hold.lock();
}

// Whether the walk enters any entry of the listing.
bool any_walked(const Listing& listing) {
    for (const ListEntry& e : listing.entries)
        if (is_walked(listing, e)) return true;
    return false;
}

// Whether a helper has a task to take. The first queued task in the walk's
// order is left to the walk: it comes to it next, or it has fallen behind the
// helpers and comes to it soon; either way it reads that one itself while the
// helpers read on. With as many helpers as the walk, it would otherwise wait
// for a helper reading the very directory it needs. A task takes up to two
// descriptors: its own and a duplicate for its subdirectories.
bool helpers_may_work(const Queue& a) {
    return a.queued >= 2 && a.ahead < AHEAD_LIMIT && budget_has_room(2);
}

// After work was added or room made; the lock is held.
void wake_helpers(Queue& a) {
    a.maybe_work = helpers_may_work(a);
    if (a.sleeping > 0 && a.maybe_work) a.work.notify_all();
}

// Makes tasks of t's next subdirectories, so many that KIDS_AT_ONCE of them
// are queued or about to be; by the thread t belongs to, without the lock.
// The new ones are those from index first on.
void make_kids(Task& t, size_t* first) {
    // The walk's entries are taken out as it goes: forget them now and then.
    if (t.next_kid > KIDS_AT_ONCE && t.next_kid * 2 > t.kids.size()) {
        t.kids.erase(t.kids.begin(), t.kids.begin() + (long)t.next_kid);
        t.next_kid = 0;
    }
    *first = t.kids.size();
    size_t waiting = 0;
    for (size_t k = t.next_kid; k < t.kids.size(); k++)
        if (t.kids[k] && t.kids[k]->state == Task::QUEUED) waiting++;
    while (waiting < KIDS_AT_ONCE && t.more_at < t.more.size()) {
        TaskRef kid = std::make_shared<Task>();
        kid->host = t.more.c_str() + t.more_at;
        t.more_at += kid->host.size() + 1;
        kid->parent = t.self;
        kid->mount = t.mount;
        kid->place = t.place;
        add_place(&kid->place, t.numbered++);
        t.kids.push_back(std::move(kid));
        waiting++;
    }
    if (t.more_at == t.more.size()) {
        t.more.clear();
        t.more_at = 0;
        t.self.reset();
    }
}

// Takes the first task still queued off the queue, dropping those before it
// that are not; null when there is none. The lock is held.
TaskRef next_queued(Queue& a) {
    while (!a.queue.empty()) {
        std::pop_heap(a.queue.begin(), a.queue.end(), later);
        TaskRef t = std::move(a.queue.back());
        a.queue.pop_back();
        if (t->state == Task::QUEUED) return t;
    }
    return nullptr;
}

// Keeps the walk's own task the first queued one; the lock is held.
void mind_walks_own(Queue& a) {
    if (!a.walks_own || a.walks_own->state != Task::QUEUED) a.walks_own = next_queued(a);
}

// Queues t's new tasks from index first on, the first of all in the walk's
// order kept for the walk; the lock is held. Those there is no memory to
// queue stay new: the walk's own.
void queue_kids(Queue& a, Task& t, size_t first) {
    try {
        a.queue.reserve(a.queue.size() + (t.kids.size() - first));
    } catch (const std::bad_alloc&) {
        return;
    }
    for (size_t k = first; k < t.kids.size(); k++) {
        mind_walks_own(a);
        const TaskRef& kid = t.kids[k];
        Task::State fresh = Task::NEW;
        if (!kid->state.compare_exchange_strong(fresh, Task::QUEUED)) continue;
        a.queued++;
        if (!a.walks_own) {
            a.walks_own = kid;
        } else if (kid->place < a.walks_own->place) {
            a.queue.push_back(std::move(a.walks_own));
            std::push_heap(a.queue.begin(), a.queue.end(), later);
            a.walks_own = kid;
        } else {
            a.queue.push_back(kid);
            std::push_heap(a.queue.begin(), a.queue.end(), later);
        }
    }
    if (first < t.kids.size()) wake_helpers(a);
}

// Notes t's subdirectories from its listing, with dir (a duplicate of its
// descriptor) to open them in, and makes the first of them tasks; without
// the lock, by the thread t belongs to. With no memory for it, t has no
// tasks below it (its thread may plan them again).
void plan_kids(Task& t, const Listing& listing, std::shared_ptr<Dir> dir, size_t* first) {
    *first = 0;
    try {
        t.scheduled = true;
        for (const ListEntry& e : listing.entries)
            if (is_walked(listing, e)) t.more.append(listing.host(e), e.host_len + 1);
        if (t.more.empty()) return;
        t.self = std::move(dir);
        make_kids(t, first);
    } catch (const std::bad_alloc&) {
        t.scheduled = false;
        t.kids.clear();
        t.more.clear();
        t.more_at = 0;
        t.numbered = 0;
        t.self.reset();
    }
}

// Drops a task the walk will not take, and what was read below it; the lock
// is held.
void drop(Queue& a, Task& t) {
    Task::State s = t.state;
    switch (s) {
    case Task::NEW:
        t.state = Task::DROPPED;
        break;
    case Task::QUEUED:  // a helper that comes to it passes it by
    case Task::RUNNING:  // its helper lets go of it
        if (!t.state.compare_exchange_strong(s, Task::DROPPED)) {
            drop(a, t);  // taken by a helper, or done, meanwhile
            return;
        }
        if (s == Task::QUEUED) a.queued--;
        break;
    case Task::DONE:
        t.state = Task::DROPPED;
        a.ahead--;
        drop_kids(a, t, t.next_kid);
        wake_helpers(a);
        break;
    default:
        break;
    }
}

// Drops t's subdirectories from index from on; the lock is held.
void drop_kids(Queue& a, Task& t, size_t from) {
    for (size_t k = from; k < t.kids.size(); k++)
        if (t.kids[k]) drop(a, *t.kids[k]);
    if (from < t.kids.size()) t.kids.resize(from);
    t.more.clear();
    t.more_at = 0;
    t.self.reset();
}

// Wakes the helpers after the walk, without the lock, made work or room for
// them. A helper counts itself sleeping before it looks for work, so that it
// either sees what the walk did or is counted and woken here.
void wake_helpers_unlocked(Queue& a) {
    a.maybe_work = helpers_may_work(a);
    if (a.sleeping == 0) return;
    std::unique_lock<std::mutex> hold(a.lock, std::defer_lock);
    lock_spinning(hold);
    wake_helpers(a);
}

// Closes the descriptors the walk has left; the lock is held, and released
// while they are closed.
void close_left(Queue& a, std::unique_lock<std::mutex>& hold) {
    if (a.to_close.empty()) return;
    std::vector<int> fds;
    fds.swap(a.to_close);
    hold.unlock();
    for (int fd : fds) let_go(fd);
    lock_spinning(hold);
}

// A helper's task is done: its subdirectories are queued first, so that once
// it is done the walk may take it without the lock. One the walk dropped
// meanwhile is let go, with what was queued below it. The lock is held.
void finish_task(Queue& a, Task& t, size_t first) {
    a.running--;
    if (t.state == Task::RUNNING) queue_kids(a, t, first);
    Task::State running = Task::RUNNING;
    if (!t.state.compare_exchange_strong(running, Task::DONE)) {
        a.ahead--;
        drop_kids(a, t, 0);
        wake_helpers(a);
    }
    if (a.walk_waits) a.done.notify_all();
}

// The task bound to the level with this serial (the walk's list).
LevelTask* bound_to(Queue& a, uint64_t serial) {
    for (size_t i = a.bound.size(); i-- > 0;)
        if (a.bound[i].serial == serial) return &a.bound[i];
    return nullptr;
}

// Drops everything read ahead and waits for the helpers' reads under way;
// the lock is held. The levels stay bound, with nothing below them.
void drop_all(Queue& a, std::unique_lock<std::mutex>& hold) {
    for (LevelTask& b : a.bound) drop_kids(a, *b.task, b.task->next_kid);
    for (TaskRef& t : a.queue) drop(a, *t);
    a.queue.clear();
    if (a.walks_own) drop(a, *a.walks_own);
    a.walks_own.reset();
    a.queued = 0;
    // Descriptors a helper holds are closed once it lets go of them.
    a.walk_waits = true;
    a.done.wait(hold, [&] { return a.running == 0; });
    a.walk_waits = false;
    for (int fd : a.to_close) let_go(fd);
    a.to_close.clear();
    a.maybe_work = false;
}
