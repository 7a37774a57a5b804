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
// no helper has begun is the walk's own again. One under way is waited for
// while its helper is at work on a processor; once the helper stalls (other
// work on a busy machine has it waiting, or it waits for the disk) the walk
// reads the directory itself, and what the helper makes of it is dropped. So
// the walk sees the same entries in the same order as without helpers; only
// where the reading happens changes, and the walk never waits for a thread
// that does not run.
//
// A helper opens a subdirectory from a duplicate of its parent's descriptor,
// held for as long as any of the parent's tasks still has to open its own, so
// that the walk may close its directories as it likes. Where another file
// system may lie below (the drive's mount table says so), the walk reads the
// directory itself; on a drive whose directories are checked one by one, a
// helper checks each. What the walk leaves behind (a directory it does not
// enter, one it leaves before its helpers finish) is dropped as it goes.
//
// The descriptors the read-ahead holds (those its helpers opened, the
// duplicates, those the walk left to close) stay within a share of the
// process's limit. A helper that cannot open a directory gives the task back
// to the walk. When the walk itself finds no descriptor free, the read-ahead
// gives back every descriptor it holds and keeps to half its share from then
// on, so that the walk can go wherever it could go alone.
//
// Helpers are started as a walk first needs them, with every signal blocked
// (signals are the walk's thread's), a small stack, and as batch threads,
// which never take a processor from the walk when it wakes them. Under a
// limit on the address space only as many start as leave the walk room.
// One that cannot be started leaves the walk with the helpers it has, down
// to none.
//
// One lock guards the queue and every task a helper can see; a task the walk
// has taken is the walk's alone, and so is the list of the levels tasks are
// bound to. A helper takes the lock once for each task. The walk takes a
// queued task, or one a helper is done with, by its state alone, without the
// lock. A task's state is an atomic: where the walk and a helper may both
// change it (a task queued, or being read), each does so by exchange and
// looks again when its exchange fails; a done task, and one the walk has
// taken, only the walk changes; one that no other thread can reach any more
// is dropped by whoever holds it. The walk takes the lock only to queue work,
// to drop what it passes by and to wake sleeping helpers, and closes a
// descriptor itself rather than wait for the lock.
//
// No memory for what the read-ahead would make leaves that part to the walk.

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "../../platform.h"
#include "../drives/drives.h"
#include "../drives/system_calls.h"
#include "../read_whole.h"
#include "read_ahead.h"

namespace {

// Tasks being read, or read and not yet taken by the walk: how far the
// helpers may run ahead of it.
const size_t AHEAD_LIMIT = 128;
// Subdirectories of one directory handed out at once; the next ones follow
// as the walk takes them, so that a directory of thousands costs no more.
const size_t KIDS_AT_ONCE = 32;
const int DEFAULT_THREADS = 4;
const int MOST_THREADS = 64;
// A helper's stack: its calls are shallow, and a stack is address space the
// walk may need under a low RLIMIT_AS.
const size_t HELPER_STACK = 256 * 1024;
// The read-ahead's share of the descriptor limit: a quarter, less those the
// program keeps for itself (terminal, standard streams, drives, tree file).
const long FD_SHARE = 4;
const long FD_KEPT = 16;
// How long a helper looks for work before it sleeps: a task is read in some
// microseconds, and sleeping and waking cost more than that.
const std::chrono::microseconds HELPER_SPIN(50);
// How long a thread tries for the lock before it sleeps on it.
const std::chrono::microseconds LOCK_SPIN(10);
// How often the walk, waiting for a helper's read, looks whether the helper
// still runs, and how many looks in a row find it stalled before the walk
// reads the directory itself.
const std::chrono::microseconds PROGRESS_CHECK(4);
const int STALLED_LOOKS = 2;

// Gives back a descriptor the read-ahead held (see Ahead::held).
void let_go(int fd);

// A duplicate of a directory's descriptor, for opening its subdirectories.
struct Dir {
    int fd;
    explicit Dir(int f) : fd(f) {}
    ~Dir() { let_go(fd); }
};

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
    bool walk_waits = false;       // the walk waits for the helpers' reads to end
    // What a helper looks at before it sleeps: whether there may be work.
    std::atomic<bool> maybe_work{false};
    // Threads that read, the walk's own included: as many as asked for, or
    // fewer once one could not be started.
    std::atomic<int> wanted{1};
    int started = 0;               // helpers started
    clockid_t clocks[MOST_THREADS];  // each helper's processor time
    // Descriptors the read-ahead holds, and how many it may.
    std::atomic<long> held{0};
    std::atomic<long> budget{0};
    // Descriptors the walk has done with, for a helper to close: a close is
    // one of the walk's dearest calls.
    std::vector<int> to_close;
    std::vector<LevelTask> bound;      // the walk's: open levels with tasks below them
};

// Never destroyed: helpers may wait on it while the program ends.
Ahead& state() {
    static Ahead* a = new Ahead;
    return *a;
}

void let_go(int fd) {
    if (fd < 0) return;
    system_calls.close(fd);
    state().held--;
}

// Counts a descriptor the read-ahead is about to hold; false, counting
// nothing, when it holds all it may.
bool may_hold(Ahead& a) {
    if (a.held.fetch_add(1) < a.budget) return true;
    a.held--;
    return false;
}

// A duplicate of fd for the read-ahead, or null.
std::shared_ptr<Dir> held_copy(Ahead& a, int fd) {
    if (!may_hold(a)) return nullptr;
    int copy = system_calls.dup_cloexec(fd, 0);
    if (copy < 0) {
        a.held--;
        return nullptr;
    }
    try {
        return std::make_shared<Dir>(copy);
    } catch (const std::bad_alloc&) {
        let_go(copy);
        return nullptr;
    }
}

// The read-ahead's share of the process's descriptor limit.
long descriptor_budget() {
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 0;
    const long most = 1L << 20;
    long limit = rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur > (rlim_t)most ? most : (long)rl.rlim_cur;
    return limit > FD_KEPT ? (limit - FD_KEPT) / FD_SHARE : 0;
}

// How many helpers the address space leaves room for. Each takes its stack
// and, for its allocations, an arena of glibc's malloc, which reserves 64
// MiB of address space; under a limit on it (RLIMIT_AS) the helpers may
// take half of what is left, so that the walk keeps room for the tree.
int helpers_with_room() {
    const long most = MOST_THREADS;
    struct rlimit rl;
    if (getrlimit(RLIMIT_AS, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return most;
    std::string statm;
    if (!read_whole_file("/proc/self/statm", &statm)) return 0;
    char* end = nullptr;
    unsigned long pages = std::strtoul(statm.c_str(), &end, 10);
    if (end == statm.c_str()) return 0;
    unsigned long used = pages * (unsigned long)sysconf(_SC_PAGESIZE);
    if (used >= rl.rlim_cur) return 0;
    unsigned long each = HELPER_STACK + (64ul << 20);
    unsigned long n = (rl.rlim_cur - used) / 2 / each;
    return n < (unsigned long)most ? (int)n : (int)most;
}

int processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (int)n : 1;
}

// QV_WALK_THREADS: a whole number from 1 on, at most MOST_THREADS; anything
// else (unset, empty, 0, negative, not a number) is the default.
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

// Takes the lock, trying for a while before sleeping on it: it is held for
// a moment only, and sleeping and waking cost more.
void lock_spinning(std::unique_lock<std::mutex>& hold) {
    auto until = std::chrono::steady_clock::now() + LOCK_SPIN;
    do {
        if (hold.try_lock()) return;
        pause_a_little();
    } while (std::chrono::steady_clock::now() < until);
    hold.lock();
}

bool is_walked(const Listing& listing, const ListEntry& e) {
    return (e.attr & DOS_ATTR_DIRECTORY) != 0 && listing.host(e)[0] != '.';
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
bool helpers_may_work(const Ahead& a) {
    return a.queued >= 2 && a.ahead < AHEAD_LIMIT && a.held + 2 <= a.budget;
}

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

// Queues t's new tasks from index first on, the first of all in the walk's
// order kept for the walk; the lock is held. Those there is no memory to
// queue stay new: the walk's own.
void queue_kids(Ahead& a, Task& t, size_t first) {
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

void drop_kids(Ahead& a, Task& t, size_t from);

// Drops a task the walk will not take, and what was read below it; the lock
// is held.
void drop(Ahead& a, Task& t) {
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
void drop_kids(Ahead& a, Task& t, size_t from) {
    for (size_t k = from; k < t.kids.size(); k++)
        if (t.kids[k]) drop(a, *t.kids[k]);
    if (from < t.kids.size()) t.kids.resize(from);
    t.more.clear();
    t.more_at = 0;
    t.self.reset();
}

// Opens and reads a task's directory, as the walk would; no lock held. A
// task it cannot open (fd -1) is given back to the walk, which tries for
// itself. Without a free descriptor, the read-ahead keeps to fewer.
void read_task(Ahead& a, Task& t) {
    int fd = -1;
    if (may_hold(a)) {
        fd = open_subdir(t.parent->fd, t.host.c_str());
        if (fd < 0) {
            a.held--;
            if (errno == EMFILE || errno == ENFILE) a.budget = a.held / 2;
        }
    }
    t.fd = fd;
    if (fd < 0) return;
    bool on = true;
    // Another file system or mount is not the drive's: the walk sees it empty.
    if (t.mount.check_dev && (!on_mount(fd, t.mount.dev, t.mount.mnt_id, &on) || !on)) return;
    t.listed = true;
    t.ok = read_entries(fd, &t.listing);
}

// Wakes the helpers after the walk, without the lock, made work or room for
// them. A helper counts itself sleeping before it looks for work, so that it
// either sees what the walk did or is counted and woken here.
void wake_helpers_unlocked(Ahead& a) {
    a.maybe_work = helpers_may_work(a);
    if (a.sleeping == 0) return;
    std::unique_lock<std::mutex> hold(a.lock, std::defer_lock);
    lock_spinning(hold);
    wake_helpers(a);
}

// Closes the descriptors the walk has left; the lock is held, and released
// while they are closed.
void close_left(Ahead& a, std::unique_lock<std::mutex>& hold) {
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
void finish_task(Ahead& a, Task& t, size_t first) {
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

void helper(int index) {
    Ahead& a = state();
    std::unique_lock<std::mutex> hold(a.lock, std::defer_lock);
    lock_spinning(hold);
    auto can_work = [&] { return index < a.wanted - 1 && helpers_may_work(a); };
    TaskRef t;
    size_t first = 0;
    for (;;) {
        if (t) {
            finish_task(a, *t, first);
            t.reset();
        }
        close_left(a, hold);
        if (!can_work()) {
            hold.unlock();
            auto until = std::chrono::steady_clock::now() + HELPER_SPIN;
            while (!a.maybe_work && std::chrono::steady_clock::now() < until) pause_a_little();
            lock_spinning(hold);
            a.sleeping++;
            a.work.wait(hold, can_work);
            a.sleeping--;
        }
        mind_walks_own(a);
        t = next_queued(a);
        if (!t) continue;  // none left but the walk's
        t->runner = index;
        Task::State queued = Task::QUEUED;
        if (!t->state.compare_exchange_strong(queued, Task::RUNNING)) {
            t.reset();  // the walk took it
            continue;
        }
        a.queued--;
        a.ahead++;
        a.maybe_work = helpers_may_work(a);
        a.running++;
        hold.unlock();

        read_task(a, *t);
        first = 0;
        if (t->listed && t->ok && any_walked(t->listing)) {
            std::shared_ptr<Dir> dir = held_copy(a, t->fd);
            if (dir) plan_kids(*t, t->listing, std::move(dir), &first);
        }
        t->parent.reset();
        lock_spinning(hold);
    }
}

void* run_helper(void* index) {
    // A helper woken by the walk must not take the walk's processor: on a
    // busy machine it would land there, and the walk would wait for its own
    // helper. As a batch thread it waits for its turn instead.
    struct sched_param none = {};
    sched_setscheduler(0, SCHED_BATCH, &none);
    pthread_setname_np(pthread_self(), "qv read-ahead");
    helper((int)(intptr_t)index);
    return nullptr;
}

// Starts a helper, detached, with every signal blocked; false when it
// cannot be started.
bool start_helper(Ahead& a, int index) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, HELPER_STACK);
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t thread;
    int failed = system_calls.pthread_create(&thread, &attr, run_helper, (void*)(intptr_t)index);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&attr);
    if (failed) return false;
    // Without its clock, the walk takes the helper for one that stalled.
    if (pthread_getcpuclockid(thread, &a.clocks[index]) != 0) a.clocks[index] = -1;
    return true;
}

// The helpers the walk asks for, as far as they can be started; the lock is
// held.
void start_helpers(Ahead& a) {
    while (a.started < a.wanted - 1) {
        if (!start_helper(a, a.started)) {
            a.wanted = a.started + 1;
            return;
        }
        a.started++;
    }
}

// The processor time of a helper so far.
bool helper_time(const Ahead& a, int index, struct timespec* t) {
    return index >= 0 && index < a.started && clock_gettime(a.clocks[index], t) == 0;
}

// Waits while the helper of a running task works on a processor. False
// when the helper stalled (its processor time stood still), with the task
// still running.
bool wait_while_helper_runs(const Ahead& a, const Task& t) {
    int index = t.runner;
    struct timespec before, now;
    if (!helper_time(a, index, &before)) return t.state != Task::RUNNING;
    auto check = std::chrono::steady_clock::now() + PROGRESS_CHECK;
    int stalled = 0;
    while (t.state == Task::RUNNING) {
        pause_a_little();
        if (std::chrono::steady_clock::now() < check) continue;
        if (!helper_time(a, index, &now)) return false;
        bool still = now.tv_sec == before.tv_sec && now.tv_nsec == before.tv_nsec;
        stalled = still ? stalled + 1 : 0;
        if (stalled == STALLED_LOOKS) return t.state != Task::RUNNING;
        before = now;
        check = std::chrono::steady_clock::now() + PROGRESS_CHECK;
    }
    return true;
}

// The task bound to the level with this serial (the walk's list).
LevelTask* bound_to(Ahead& a, uint64_t serial) {
    for (size_t i = a.bound.size(); i-- > 0;)
        if (a.bound[i].serial == serial) return &a.bound[i];
    return nullptr;
}

// Drops everything read ahead and waits for the helpers' reads under way;
// the lock is held. The levels stay bound, with nothing below them.
void drop_all(Ahead& a, std::unique_lock<std::mutex>& hold) {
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

}  // namespace

void ahead_schedule(const Drive& d, const Level& level, const Listing& listing) {
    Ahead& a = state();
    if (a.wanted <= 1 || level.foreign) return;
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
    std::shared_ptr<Dir> dir = held_copy(a, level.fd);
    if (!dir) return;
    Task& t = *b->task;
    size_t first = 0;
    plan_kids(t, listing, std::move(dir), &first);
    std::unique_lock<std::mutex> hold(a.lock, std::defer_lock);
    lock_spinning(hold);
    start_helpers(a);
    queue_kids(a, t, first);
}

int ahead_open(uint64_t parent_serial, const char* host, uint64_t serial, bool* listed) {
    *listed = false;
    Ahead& a = state();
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
            if (wait_while_helper_runs(a, *t)) {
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
                a.held--;  // the walk's now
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
    LevelTask* b = bound_to(state(), serial);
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
    // Only while a walk is under way, helpers at hand, and never waiting for
    // the lock: then the walk closes it itself.
    std::unique_lock<std::mutex> hold(a.lock, std::defer_lock);
    if (a.started == 0 || a.wanted <= 1 || a.bound.empty() || !hold.try_lock() ||
        a.to_close.size() >= MOST_LEFT || !may_hold(a)) {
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
    Ahead& a = state();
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
    Ahead& a = state();
    std::unique_lock<std::mutex> hold(a.lock);
    if (a.held == 0) return false;
    a.budget = a.budget / 2;
    drop_all(a, hold);
    return true;
}

void ahead_reset() {
    Ahead& a = state();
    std::unique_lock<std::mutex> hold(a.lock);
    drop_all(a, hold);
    a.bound.clear();
    a.ahead = 0;
    a.wanted = std::min(threads_wanted(), 1 + helpers_with_room());
    a.budget = descriptor_budget();
    a.work.notify_all();
}
