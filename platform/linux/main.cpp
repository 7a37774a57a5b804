// The program on a Linux terminal: checks the terminal, sets up the drives
// and the screen, runs the browser, puts the terminal back and hands the
// chosen directory to the shell.
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "../../browser/browser.h"
#include "../platform.h"
#include "../common/text_console.h"
#include "linux_target.h"
#include "terminal.h"
#include "video.h"

namespace {

// One line on stderr, marked as the program's own.
void say(const std::string& line) {
    fprintf(stderr, "%s%s\n", line.compare(0, 3, "qv:") == 0 ? "" : "qv: ", line.c_str());
}

const char kVersion[] = "qv 1.5";

const char kUsage[] =
    "Usage: qv [--rescan]\n"
    "Browse the directory tree of the current drive; Enter makes the highlighted\n"
    "directory the current one, Esc goes back to where you started.\n"
    "\n"
    "  --rescan   walk the drive again instead of loading its tree file\n"
    "  --help     show this help and end\n"
    "  --version  show the version and end\n"
    "\n"
    "Keys: the arrows, Space, PgUp and PgDn move the bar; typing the first letters\n"
    "of a name jumps to it. Drives: QV_DRIVES='C=/home/me;D=/' (C: is $HOME and\n"
    "D: is / when unset). The shell functions in share/qv change the shell's\n"
    "directory. More in qv(1).\n";

// What the command line asks for. Arguments other than these are ignored.
struct Options {
    bool help = false, version = false, rescan = false;
};

Options read_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--help") == 0) o.help = true;
        else if (strcmp(argv[i], "--version") == 0) o.version = true;
        else if (strcmp(argv[i], "--rescan") == 0) o.rescan = true;
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    // The refresh an earlier run started (tree_refresh.cpp).
    if (argc == 4 && strcmp(argv[1], kRefreshOption) == 0) return run_tree_refresh(argv[2], argv[3]);
    setlocale(LC_ALL, "");
    Options options = read_options(argc, argv);
    if (options.help || options.version) {
        fputs(options.help ? kUsage : kVersion, stdout);
        if (!options.help) fputc('\n', stdout);
        return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
    }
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
    long long refresh_age = tree_refresh_age(&notice);
    if (!notice.empty()) say(notice);
    if (options.rescan && !forget_tree_file()) {
        say("--rescan: the tree file " + tree_file_path() + " cannot be deleted, so the drive would not be walked again");
        return 4;
    }
    video_reset();
    console_start(1, 1);
    if (!term_init(&error)) {
        say(error);
        return 1;
    }
    install_signal_handlers();
    drive_busy_hook = term_present_while_busy;

    qv_main();

    term_restore();
    int status = 0;
    const char* cwd_file = getenv("QV_CWD_FILE");
    if (cwd_file && *cwd_file && !write_cwd_file(cwd_file)) {
        say(std::string("qv: cannot write the directory into ") + cwd_file);
        status = 3;
    }
    // Only now, so that the shell has its directory without waiting.
    refresh_tree_if_old(refresh_age);
    return status;
}
