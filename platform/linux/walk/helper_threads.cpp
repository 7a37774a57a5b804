// The helper threads. A helper takes the lock once for each task. They start
// with every signal blocked (signals are the walk's thread's), a small
// stack, and as batch threads, which never take a processor from the walk
// when it wakes them; under a limit on the address space only as many start
// as leave the walk room, and one that cannot be started leaves the walk
// with the helpers it has, down to none.
//
// The walk waits for a task under way only while its helper is at work on
// a processor; once the helper stalls (other work on a busy machine has it
// waiting, or it waits for the disk) the walk reads the directory itself,
// so that it never waits for a thread that does not run.
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "../drives/mount_table.h"
#include "../drives/system_calls.h"
#include "../read_whole.h"
#include "helper_threads.h"

namespace {

const int DEFAULT_THREADS = 4;
const int MOST_THREADS = 64;
// A helper's stack: its calls are shallow, and a stack is address space the
// walk may need under a low RLIMIT_AS.
const size_t HELPER_STACK = 256 * 1024;
// How long a helper looks for work before it sleeps: a task is read in some
// microseconds, and sleeping and waking cost more than that.
const std::chrono::microseconds HELPER_SPIN(50);
// How often the walk, waiting for a helper's read, looks whether the helper
// still runs, and how many looks in a row find it stalled before the walk
// reads the directory itself.
const std::chrono::microseconds PROGRESS_CHECK(4);
const int STALLED_LOOKS = 2;

struct Helpers {
    // Threads that read, the walk's own included.
    std::atomic<int> wanted{1};
    int started = 0;               // helpers started
    clockid_t clocks[MOST_THREADS];  // each helper's processor time
};

// Never destroyed: helpers run while the program ends.
Helpers& helpers() {
    static Helpers* h = new Helpers;
    return *h;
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

// Opens and reads a task's directory, as the walk would; no lock held. A
// task it cannot open (fd -1) is given back to the walk, which tries for
// itself. Without a free descriptor, the read-ahead keeps to fewer.
void read_task(Task& t) {
    int fd = -1;
    if (may_hold()) {
        fd = open_subdir(t.parent->fd, t.host.c_str());
        if (fd < 0) {
            unhold();
            if (errno == EMFILE || errno == ENFILE) hold_fewer();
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

void helper(int index) {
    Queue& a = task_queue();
    const Helpers& h = helpers();
    std::unique_lock<std::mutex> hold(a.lock, std::defer_lock);
    lock_spinning(hold);
    auto can_work = [&] { return index < h.wanted - 1 && helpers_may_work(a); };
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

        read_task(*t);
        first = 0;
        if (t->listed && t->ok && any_walked(t->listing)) {
            std::shared_ptr<Dir> dir = held_copy(t->fd);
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
bool start_helper(Helpers& h, int index) {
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
    if (pthread_getcpuclockid(thread, &h.clocks[index]) != 0) h.clocks[index] = -1;
    return true;
}

// The processor time of a helper so far.
bool helper_time(int index, struct timespec* t) {
    const Helpers& h = helpers();
    return index >= 0 && index < h.started && clock_gettime(h.clocks[index], t) == 0;
}

}  // namespace

int threads_reading() { return helpers().wanted; }

int helpers_started() { return helpers().started; }

void start_helpers() {
    Helpers& h = helpers();
    while (h.started < h.wanted - 1) {
        if (!start_helper(h, h.started)) {
            h.wanted = h.started + 1;
            return;
        }
        h.started++;
    }
}

bool wait_while_helper_runs(const Task& t) {
    int index = t.runner;
    struct timespec before, now;
    if (!helper_time(index, &before)) return t.state != Task::RUNNING;
    auto check = std::chrono::steady_clock::now() + PROGRESS_CHECK;
    int stalled = 0;
    while (t.state == Task::RUNNING) {
        pause_a_little();
        if (std::chrono::steady_clock::now() < check) continue;
        if (!helper_time(index, &now)) return false;
        bool still = now.tv_sec == before.tv_sec && now.tv_nsec == before.tv_nsec;
        stalled = still ? stalled + 1 : 0;
        if (stalled == STALLED_LOOKS) return t.state != Task::RUNNING;
        before = now;
        check = std::chrono::steady_clock::now() + PROGRESS_CHECK;
    }
    return true;
}

void reset_helpers() {
    int most = 1 + helpers_with_room();
    int n = threads_wanted();
    helpers().wanted = n < most ? n : most;
}
