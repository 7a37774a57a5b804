// Read-ahead for the disk walk: helper threads open and read the directories
// the walk is about to enter, so that most of the time the walk finds each
// one already open and read.
//
// The walk goes depth first and searches each directory with find first
// before it enters the subdirectories one by one. After that search, the
// subdirectories are handed to the helpers as tasks; a helper that has read
// one hands on its subdirectories in turn. Each task's place in the walk's
// order is known (the numbers of the subdirectories on the way down to it),
// and the helpers always take the task that comes first, so that they work
// just ahead of the walk, in the order it goes, and only so far. When the
// walk opens a subdirectory, it takes what a helper made of it: the open
// descriptor and the listing, read exactly as the walk would read it. A task
// no helper has begun is the walk's own again, and one under way is waited
// for. So the walk sees the same entries in the same order as without
// helpers; only where the reading happens changes.
//
// A helper opens a subdirectory from a duplicate of its parent's descriptor,
// held for as long as any of the parent's tasks still has to open its own, so
// that the walk may close its directories as it likes. Where another file
// system may lie below (the drive's mount table says so), the walk reads the
// directory itself; on a drive whose directories are checked one by one, a
// helper checks each. What the walk leaves behind (a directory it does not
// enter, one it leaves before its helpers finish) is dropped as it goes.
//
// One lock guards the queue and every task a helper can see; a task the walk
// has taken is the walk's alone, and so is the list of the levels tasks are
// bound to. A helper takes the lock once for each task. The walk takes a
// queued task, or one a helper is done with, by its state alone, without the
// lock: a task's state is an atomic that a helper changes from queued only by
// exchange, and a done task only the walk changes; the walk takes the lock
// only to wait, to drop what it passes by and to wake sleeping helpers.
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "../platform.h"
#include "drives.h"

namespace {

// Tasks being read, or read and not yet taken by the walk: how far the
// helpers may run ahead of it.
const size_t AHEAD_LIMIT = 128;
// Subdirectories of one directory handed out at once; the next ones follow
// as the walk takes them, so that a directory of thousands costs no more.
const size_t KIDS_AT_ONCE = 32;
const int DEFAULT_THREADS = 4;
const int MOST_THREADS = 64;
// Turns of a waiting loop before a thread sleeps: a task is read in some
// microseconds, and sleeping and waking cost more than that.
const int SPINS = 4000;

// A duplicate of a directory's descriptor, for opening its subdirectories.
struct Dir {
    int fd;
    explicit Dir(int f) : fd(f) {}
    ~Dir() {
        if (fd >= 0) close(fd);
    }
};

struct Task;
using TaskRef = std::shared_ptr<Task>;

// What a task inherits from the directory it lies in.
struct Where {
    bool check_dev = false;  // a helper checks the mount of each directory
    dev_t dev = 0;           // the drive's root's
    uint64_t mnt_id = 0;
    bool full_reads = false;
};

// A directory the walk will enter, or has entered (then bound to its level).
struct Task {
    enum State { QUEUED, RUNNING, DONE, MINE, TAKEN, DROPPED };
    // Changed with the lock held; looked at without it only to wait.
    std::atomic<State> state{QUEUED};
    // Its place in the walk: the numbers of the subdirectories on the way to
    // it (add_place), so that the walk's order is the order of these strings.
    std::string place;
    std::string host;             // its name in its parent
    std::shared_ptr<Dir> parent;  // to open it in; let go once opened
    Where where;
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
    ~Task() {
        if (fd >= 0) close(fd);
    }
};

// A level of the walk's drive that tasks are bound to.
struct Bound {
    uint64_t serial;
    TaskRef task;
};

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

struct Ahead {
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
    bool walk_waits = false;       // the walk waits for a task under way
    // What a helper looks at before it sleeps: whether there may be work.
    std::atomic<bool> maybe_work{false};
    int wanted = 1;                // threads that read, the walk's own included
    int started = 0;               // helpers started
    std::atomic<size_t> helped{0};  // directories the walk took from a helper
    // Descriptors the walk has done with, for a helper to close: a close is
    // one of the walk's dearest calls.
    std::vector<int> to_close;
    std::vector<Bound> bound;      // the walk's: open levels with tasks below them
};

// Never destroyed: helpers may wait on it while the program ends.
Ahead& state() {
    static Ahead* a = new Ahead;
    return *a;
}

int processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (int)n : 1;
}

int threads_wanted() {
    const char* v = std::getenv("QV_WALK_THREADS");
    if (v != nullptr && *v != 0) {
        char* end = nullptr;
        long n = std::strtol(v, &end, 10);
        if (*end == 0 && n >= 1) return n > MOST_THREADS ? MOST_THREADS : (int)n;
    }
    int n = processors();
    return n < DEFAULT_THREADS ? n : DEFAULT_THREADS;
}

inline void pause_a_little() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Takes the lock, trying for a while before sleeping on it.
void take(std::unique_lock<std::mutex>& hold) {
    for (int i = 0; i < SPINS / 16; i++) {
        if (hold.try_lock()) return;
        pause_a_little();
    }
    hold.lock();
}

bool is_walked(const ListEntry& e) { return (e.attr & DOS_ATTR_DIRECTORY) != 0 && e.dos[0] != '.'; }

// Whether the walk enters any entry of the listing.
bool any_walked(const Listing& listing) {
    for (const ListEntry& e : listing.entries)
        if (is_walked(e)) return true;
    return false;
}

// Whether a helper has a task to take. The first queued task in the walk's
// order is left to the walk: it comes to it next, or it has fallen behind the
// helpers and comes to it soon; either way it reads that one itself while the
// helpers read on. With as many helpers as the walk, it would otherwise wait
// for a helper reading the very directory it needs.
bool helpers_may_work(const Ahead& a) { return a.queued >= 2 && a.ahead < AHEAD_LIMIT; }

// After work was added or room made; the lock is held.
void wake_helpers(Ahead& a) {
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
        kid->where = t.where;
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
TaskRef next_queued(Ahead& a) {
    while (!a.queue.empty()) {
        std::pop_heap(a.queue.begin(), a.queue.end(), later);
        TaskRef t = std::move(a.queue.back());
        a.queue.pop_back();
        if (t->state == Task::QUEUED) return t;
    }
    return nullptr;
}

// Keeps the walk's own task the first queued one; the lock is held.
void mind_walks_own(Ahead& a) {
    if (!a.walks_own || a.walks_own->state != Task::QUEUED) a.walks_own = next_queued(a);
}

// Puts a task on the queue; the lock is held.
void push_task(Ahead& a, TaskRef t) {
    a.queue.push_back(std::move(t));
    std::push_heap(a.queue.begin(), a.queue.end(), later);
}

// Queues t's tasks from index first on, the first of all in the walk's
// order kept for the walk; the lock is held.
void queue_kids(Ahead& a, Task& t, size_t first) {
    for (size_t k = first; k < t.kids.size(); k++) {
        mind_walks_own(a);
        const TaskRef& kid = t.kids[k];
        if (!a.walks_own) {
            a.walks_own = kid;
        } else if (kid->place < a.walks_own->place) {
            push_task(a, std::move(a.walks_own));
            a.walks_own = kid;
        } else {
            push_task(a, kid);
        }
        a.queued++;
    }
    if (first < t.kids.size()) wake_helpers(a);
}

// Notes t's subdirectories from its listing, with dir (a duplicate of its
// descriptor) to open them in, and makes the first of them tasks; without
// the lock, by the thread t belongs to.
void plan_kids(Task& t, const Listing& listing, std::shared_ptr<Dir> dir, size_t* first) {
    t.scheduled = true;
    for (const ListEntry& e : listing.entries)
        if (is_walked(e)) t.more.append(listing.host(e), e.host_len + 1);
    *first = 0;
    if (t.more.empty()) return;
    t.self = std::move(dir);
    make_kids(t, first);
}

void drop_kids(Ahead& a, Task& t, size_t from);

// Drops a task the walk will not take, and what was read below it; the lock
// is held.
void drop(Ahead& a, Task& t) {
    switch (t.state) {
    case Task::QUEUED:  // a helper that comes to it passes it by
        a.queued--;
        t.state = Task::DROPPED;
        break;
    case Task::RUNNING:  // its helper lets go of it
        t.state = Task::DROPPED;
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
void drop_kids(Ahead& a, Task& t, size_t from) {
    for (size_t k = from; k < t.kids.size(); k++)
        if (t.kids[k]) drop(a, *t.kids[k]);
    if (from < t.kids.size()) t.kids.resize(from);
    t.more.clear();
    t.more_at = 0;
    t.self.reset();
}

// Opens and reads a task's directory, as the walk would; no lock held.
void read_task(Task& t) {
    const int fd = open_subdir(t.parent->fd, t.host.c_str());
    t.fd = fd;
    if (fd < 0) return;
    bool on = true;
    // Another file system or mount is not the drive's: the walk sees it empty.
    if (t.where.check_dev && (!on_mount(fd, t.where.dev, t.where.mnt_id, &on) || !on)) return;
    t.listed = true;
    t.ok = read_entries(fd, t.where.full_reads, &t.listing);
}

// Wakes the helpers after the walk, without the lock, made work or room for
// them. A helper counts itself sleeping before it looks for work, so that it
// either sees what the walk did or is counted and woken here.
void wake_helpers_unlocked(Ahead& a) {
    a.maybe_work = helpers_may_work(a);
    if (a.sleeping == 0) return;
    std::unique_lock<std::mutex> hold(a.lock, std::defer_lock);
    take(hold);
    wake_helpers(a);
}

// Closes the descriptors the walk has left; the lock is held, and released
// while they are closed.
void close_left(Ahead& a, std::unique_lock<std::mutex>& hold) {
    if (a.to_close.empty()) return;
    std::vector<int> fds;
    fds.swap(a.to_close);
    hold.unlock();
    for (int fd : fds) close(fd);
    take(hold);
}

void helper(int index) {
    Ahead& a = state();
    std::unique_lock<std::mutex> hold(a.lock, std::defer_lock);
    take(hold);
    auto can_work = [&] { return index < a.wanted - 1 && helpers_may_work(a); };
    TaskRef t;
    size_t first = 0;
    for (;;) {
        // The task read last, handed over with its subdirectories queued
        // first: once it is done the walk may take it without the lock.
        if (t) {
            a.running--;
            if (t->state == Task::DROPPED) {
                a.ahead--;
                wake_helpers(a);
            } else {
                queue_kids(a, *t, first);
                t->state = Task::DONE;
            }
            if (a.walk_waits) a.done.notify_all();
            t.reset();
        }
        close_left(a, hold);
        if (!can_work()) {
            hold.unlock();
            for (int i = 0; i < SPINS && !a.maybe_work; i++) pause_a_little();
            take(hold);
            a.sleeping++;
            a.work.wait(hold, can_work);
            a.sleeping--;
        }
        mind_walks_own(a);
        t = next_queued(a);
        Task::State queued = Task::QUEUED;
        if (!t || !t->state.compare_exchange_strong(queued, Task::RUNNING)) {
            t.reset();  // none left but the walk's, or the walk took it
            continue;
        }
        a.queued--;
        a.ahead++;
        a.maybe_work = helpers_may_work(a);
        a.running++;
        hold.unlock();

        read_task(*t);
        first = 0;
        if (t->listed && t->ok && any_walked(t->listing)) {
            int copy = fcntl(t->fd, F_DUPFD_CLOEXEC, 0);
            if (copy >= 0) plan_kids(*t, t->listing, std::make_shared<Dir>(copy), &first);
        }
        t->parent.reset();
        take(hold);
    }
}

void start_helpers(Ahead& a) {
    while (a.started < a.wanted - 1) {
        std::thread(helper, a.started).detach();
        a.started++;
    }
}

// The task bound to the level with this serial (the walk's list).
Bound* bound_to(Ahead& a, uint64_t serial) {
    for (size_t i = a.bound.size(); i-- > 0;)
        if (a.bound[i].serial == serial) return &a.bound[i];
    return nullptr;
}

}  // namespace

void ahead_schedule(const Drive& d, const Level& level, const Listing& listing) {
    Ahead& a = state();
    if (a.wanted <= 1 || level.foreign) return;
    // Below a directory where the mount table has a mount point the walk
    // reads for itself: a helper could not tell where it begins.
    if (level.mounts_below) return;
    Bound* b = bound_to(a, level.serial);
    if (b != nullptr && b->task->scheduled) return;
    if (!any_walked(listing)) return;
    int copy = fcntl(level.fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    if (b == nullptr) {
        TaskRef t = std::make_shared<Task>();
        t->state = Task::TAKEN;
        t->where.check_dev = d.check_each;
        t->where.dev = d.dev;
        t->where.mnt_id = d.mnt_id;
        t->where.full_reads = level.full_reads;
        a.bound.push_back({level.serial, t});
        b = &a.bound.back();
    }
    Task& t = *b->task;
    size_t first = 0;
    plan_kids(t, listing, std::make_shared<Dir>(copy), &first);
    std::unique_lock<std::mutex> hold(a.lock, std::defer_lock);
    take(hold);
    start_helpers(a);
    queue_kids(a, t, first);
}

int ahead_open(uint64_t parent_serial, const char* host, uint64_t serial, bool* listed) {
    *listed = false;
    Ahead& a = state();
    Bound* b = bound_to(a, parent_serial);
    if (b == nullptr) return -1;
    TaskRef parent = b->task;
    size_t k = parent->next_kid;
    while (k < parent->kids.size() && !(parent->kids[k] && parent->kids[k]->host == host)) k++;
    if (k == parent->kids.size()) return -1;
    TaskRef t = std::move(parent->kids[k]);
    std::unique_lock<std::mutex> hold(a.lock, std::defer_lock);
    // Those before it the walk passed by.
    if (k > parent->next_kid) {
        take(hold);
        for (size_t i = parent->next_kid; i < k; i++) {
            if (parent->kids[i]) drop(a, *parent->kids[i]);
            parent->kids[i].reset();
        }
        hold.unlock();
    }
    parent->next_kid = k + 1;
    int fd = -1;
    Task::State queued = Task::QUEUED;
    if (t->state.compare_exchange_strong(queued, Task::MINE)) {
        // No helper has begun it: the walk opens it; its subdirectories keep
        // their place in the walk's order.
        a.queued--;
        a.maybe_work = helpers_may_work(a);
    } else {
        if (t->state == Task::RUNNING) {
            for (int i = 0; i < SPINS && t->state == Task::RUNNING; i++) pause_a_little();
            if (t->state == Task::RUNNING) {
                take(hold);
                a.walk_waits = true;
                a.done.wait(hold, [&] { return t->state != Task::RUNNING; });
                a.walk_waits = false;
                hold.unlock();
            }
        }
        if (t->state == Task::DONE) {
            t->state = Task::TAKEN;
            a.ahead--;
            wake_helpers_unlocked(a);
            fd = t->fd;
            t->fd = -1;
            *listed = fd >= 0 && t->listed;
            if (fd >= 0) a.helped++;
        }
    }
    if (t->state == Task::MINE || fd >= 0) {
        t->parent.reset();
        a.bound.push_back({serial, t});
    }
    // The next of the parent's subdirectories, if it has more.
    if (!parent->more.empty()) {
        size_t first = 0;
        make_kids(*parent, &first);
        take(hold);
        queue_kids(a, *parent, first);
    }
    return fd;  // -1: the walk tries for itself
}

bool ahead_take_listing(uint64_t serial, Listing* out) {
    Bound* b = bound_to(state(), serial);
    if (b == nullptr || !b->task->listed) return false;
    Task& t = *b->task;
    t.listed = false;
    if (!t.ok) return false;
    *out = std::move(t.listing);
    t.listing = Listing();
    return true;
}

void ahead_close(int fd) {
    Ahead& a = state();
    const size_t MOST_LEFT = 32;
    // Only while a walk is under way, helpers at hand.
    if (a.started == 0 || a.wanted <= 1 || a.bound.empty()) {
        close(fd);
        return;
    }
    std::vector<int> fds;
    {
        std::unique_lock<std::mutex> hold(a.lock, std::defer_lock);
        take(hold);
        a.to_close.push_back(fd);
        // With the helpers asleep, or not keeping up, the walk closes them.
        if (a.to_close.size() > MOST_LEFT) fds.swap(a.to_close);
    }
    for (int f : fds) close(f);
}

void ahead_closed(uint64_t serial) {
    Ahead& a = state();
    for (size_t i = a.bound.size(); i-- > 0;) {
        if (a.bound[i].serial != serial) continue;
        TaskRef t = std::move(a.bound[i].task);
        a.bound.erase(a.bound.begin() + (long)i);
        if (t->next_kid < t->kids.size() || !t->more.empty()) {
            std::unique_lock<std::mutex> hold(a.lock, std::defer_lock);
            take(hold);
            drop_kids(a, *t, t->next_kid);
        }
        return;
    }
}

void ahead_reset() {
    Ahead& a = state();
    std::unique_lock<std::mutex> hold(a.lock);
    for (Bound& b : a.bound) drop_kids(a, *b.task, b.task->next_kid);
    a.bound.clear();
    for (TaskRef& t : a.queue)
        if (t->state == Task::QUEUED) t->state = Task::DROPPED;
    a.queue.clear();
    if (a.walks_own && a.walks_own->state == Task::QUEUED) a.walks_own->state = Task::DROPPED;
    a.walks_own.reset();
    a.queued = 0;
    // Descriptors a helper holds are closed once it lets go of them.
    a.walk_waits = true;
    a.done.wait(hold, [&] { return a.running == 0; });
    a.walk_waits = false;
    for (int fd : a.to_close) close(fd);
    a.to_close.clear();
    a.ahead = 0;
    a.helped = 0;
    a.wanted = threads_wanted();
    a.maybe_work = false;
    a.work.notify_all();
}

int ahead_threads() { return state().wanted; }

size_t ahead_helped() { return state().helped; }

bool ahead_idle() {
    Ahead& a = state();
    std::lock_guard<std::mutex> hold(a.lock);
    return a.running == 0 && (!helpers_may_work(a) || a.wanted <= 1);
}
