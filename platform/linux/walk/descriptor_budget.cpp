// The read-ahead's descriptors: a count of those it holds against its share
// of RLIMIT_NOFILE, a quarter of the limit less what the program keeps for
// itself.
#include <sys/resource.h>

#include <atomic>
#include <new>

#include "../drives/system_calls.h"
#include "descriptor_budget.h"

namespace {

// The read-ahead's share of the descriptor limit: a quarter, less those the
// program keeps for itself (terminal, standard streams, drives, tree file).
const long FD_SHARE = 4;
const long FD_KEPT = 16;

struct Budget {
    // Descriptors the read-ahead holds, and how many it may.
    std::atomic<long> held{0};
    std::atomic<long> budget{0};
};

// Never destroyed: helpers may let go of descriptors while the program ends.
Budget& budget() {
    static Budget* b = new Budget;
    return *b;
}

// The read-ahead's share of the process's descriptor limit.
long descriptor_share() {
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 0;
    const long most = 1L << 20;
    long limit = rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur > (rlim_t)most ? most : (long)rl.rlim_cur;
    return limit > FD_KEPT ? (limit - FD_KEPT) / FD_SHARE : 0;
}

}  // namespace

bool may_hold() {
    Budget& b = budget();
    if (b.held.fetch_add(1) < b.budget) return true;
    b.held--;
    return false;
}

void unhold() { budget().held--; }

void let_go(int fd) {
    if (fd < 0) return;
    system_calls.close(fd);
    unhold();
}

bool budget_has_room(long n) {
    Budget& b = budget();
    return b.held + n <= b.budget;
}

void hold_fewer() {
    Budget& b = budget();
    b.budget = b.held / 2;
}

bool holds_none() { return budget().held == 0; }

void halve_budget() {
    Budget& b = budget();
    b.budget = b.budget / 2;
}

void reset_budget() { budget().budget = descriptor_share(); }

std::shared_ptr<Dir> held_copy(int fd) {
    if (!may_hold()) return nullptr;
    int copy = system_calls.dup_cloexec(fd, 0);
    if (copy < 0) {
        unhold();
        return nullptr;
    }
    try {
        return std::make_shared<Dir>(copy);
    } catch (const std::bad_alloc&) {
        let_go(copy);
        return nullptr;
    }
}
