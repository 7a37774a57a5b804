// Resizes of the terminal: SIGWINCH notes one and wakes the key wait through
// a pipe, so that the screen is drawn again at the new size.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "../drives/system_calls.h"
#include "terminal.h"

namespace {

// The handler leaves each SIGWINCH in a flag and a pipe: the byte makes the pipe's read end
// readable, while terminal_resized tests and clears the flag, so several signals between two calls
// count as one resize.
struct ResizeWatch {
    volatile sig_atomic_t pending = 0;
    int wake_pipe[2] = {-1, -1};
};
ResizeWatch watch;

void on_resize_signal(int) {
    int saved = errno;
    watch.pending = 1;
    if (watch.wake_pipe[1] >= 0) {
        char c = 'r';
        ssize_t ignored = system_calls.write(watch.wake_pipe[1], &c, 1);
        (void)ignored;
    }
    errno = saved;
}

}  // namespace

int watch_resizes() {
    // Made once: a later call finds the descriptors set and keeps the same pipe.
    if (watch.wake_pipe[0] < 0 && pipe(watch.wake_pipe) == 0) {
        for (int fd : watch.wake_pipe) {
            // On a full pipe the handler's write then fails instead of blocking, and pending still
            // records the resize.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_resize_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, nullptr);
    return watch.wake_pipe[0];
}

void stop_watching_resizes() { signal(SIGWINCH, SIG_DFL); }

bool terminal_resized(int tty_fd, int* rows, int* cols) {
    if (!watch.pending) return false;
    // Cleared before the size is read, so a signal arriving in between sets it again for the next
    // call.
    watch.pending = 0;
    struct winsize ws;
    bool known = ioctl(tty_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0;
    *rows = known ? ws.ws_row : 0;
    *cols = known ? ws.ws_col : 0;
    return true;
}
