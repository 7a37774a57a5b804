// The program on a Linux terminal: checks the terminal, sets up the drives
// and the screen, runs the browser, puts the terminal back and hands the
// chosen directory to the shell.
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "../../browser/browser.h"
#include "../common/text_console.h"
#include "linux_target.h"
#include "terminal.h"
#include "video.h"

namespace {

// Shows the screen while the drives are busy, at most every 50 ms: often
// enough for the scan's progress box to show the names it walks, seldom
// enough not to slow the walk. The clock is read only at every 16th call:
// a walk makes several calls per directory, each far shorter than 50 ms.
void present_now_and_then() {
    static bool shown = false;
    static unsigned calls = 0;
    if (shown && ++calls % 16 != 0) return;
    static struct timespec last;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long ms = (now.tv_sec - last.tv_sec) * 1000LL + (now.tv_nsec - last.tv_nsec) / 1000000;
    if (shown && ms < 50) return;
    shown = true;
    last = now;
    term_present();
}

// One line on stderr, marked as the program's own.
void say(const std::string& line) {
    fprintf(stderr, "%s%s\n", line.compare(0, 3, "qv:") == 0 ? "" : "qv: ", line.c_str());
}

}  // namespace

int main() {
    setlocale(LC_ALL, "");
    std::string error;
    if (!term_check(&error)) {
        say(error);
        return 1;
    }
    if (!drives_init(&error)) {
        say(error);
        return 2;
    }
    // Where the run starts elsewhere than the working directory, say so now:
    // once the terminal is taken, nothing more is written to stderr.
    std::string notice = drives_notice();
    if (!notice.empty()) say(notice);
    video_reset();
    console_start(1, 1);
    if (!term_init(&error)) {
        say(error);
        return 1;
    }
    install_signal_handlers();
    drive_busy_hook = present_now_and_then;

    qv_main();

    term_restore();
    const char* cwd_file = getenv("QV_CWD_FILE");
    if (cwd_file && *cwd_file && !write_cwd_file(cwd_file)) {
        say(std::string("qv: cannot write the directory into ") + cwd_file);
        return 3;
    }
    return 0;
}
