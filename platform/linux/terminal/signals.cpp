// Putting the terminal back when a signal ends the program: the handlers
// cannot go through curses, so what they write is made ready when the
// terminal starts, and they use only async-signal-safe calls.
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <curses.h>
#include <term.h>

#include "../drives/system_calls.h"
#include "../exit_status.h"
#include "../write_fully.h"
#include "terminal.h"

namespace {

struct EmergencyRestore {
    // Set while the terminal is the program's; the first handler to run
    // clears it.
    volatile sig_atomic_t armed = 0;
    int tty_fd = -1;
    struct termios modes;
    bool have_modes = false;
    // Cancel any half-sent sequence, then the terminal's own strings for
    // plain attributes, normal keypad, visible cursor and leaving the
    // alternate screen.
    char bytes[512];
    size_t length = 0;
};
EmergencyRestore restore;

void append_restore(const char* cap) {
    const char* s = tigetstr((char*)cap);
    if (!terminfo_has(s)) return;
    for (; *s; ++s) {
        if (s[0] == '$' && s[1] == '<') {  // padding, which only tputs understands
            const char* end = strchr(s, '>');
            if (end) {
                s = end;
                continue;
            }
        }
        if (restore.length < sizeof restore.bytes) restore.bytes[restore.length++] = *s;
    }
}

void on_quit_signal(int sig) {
    term_emergency_restore();
    _exit(EXIT_SIGNAL_BASE + sig);
}

void on_crash_signal(int sig) {
    term_emergency_restore();
    raise(sig);  // the handler was reset: the default action follows
}

}  // namespace

void arm_emergency_restore(int tty_fd, const struct termios* modes) {
    restore.armed = 0;
    restore.tty_fd = tty_fd;
    restore.have_modes = modes != nullptr;
    if (modes != nullptr) restore.modes = *modes;
    restore.length = 0;
    restore.bytes[restore.length++] = 0x18;
    append_restore("sgr0");
    append_restore("rmkx");
    append_restore("cnorm");
    append_restore("rmcup");
    restore.armed = 1;
}

void disarm_emergency_restore() { restore.armed = 0; }

void term_emergency_restore() {
    if (!restore.armed) return;
    restore.armed = 0;
    (void)write_fully(restore.tty_fd, restore.bytes, restore.length, system_calls.write);
    if (restore.have_modes) tcsetattr(restore.tty_fd, TCSANOW, &restore.modes);
}

void install_signal_handlers() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_quit_signal;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &sa, nullptr);
    // The faults, and the other signals whose default ends the program (a
    // terminal left raw on the alternate screen is of no use to anyone).
    sa.sa_handler = on_crash_signal;
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGTRAP, SIGSYS, SIGQUIT, SIGXCPU,
                    SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM})
        sigaction(sig, &sa, nullptr);
}
