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
#include "drives/directory_handoff.h"
#include "drives/drive_table.h"
#include "exit_status.h"
#include "shell_functions.h"
#include "terminal/keyboard.h"
#include "terminal/screen_image.h"
#include "terminal/terminal.h"
#include "tree_cache/tree_files.h"

namespace {

// One line on stderr, marked as the program's own.
void say(const std::string& line) {
    fprintf(stderr, "%s%s\n", line.compare(0, 3, "qv:") == 0 ? "" : "qv: ", line.c_str());
}

const char VERSION_TEXT[] = "qv 1.5";

const char SYNOPSIS_TEXT[] =
    "Usage: qv [--rescan] [--] [TEXT]\n"
    "       qv --init bash|zsh|fish\n";

const char HELP_TEXT[] =
    "Browse the directory tree of the current drive; Enter makes the highlighted\n"
    "directory the current one, Esc goes back to where you started. With TEXT,\n"
    "qv starts on the nearest directory whose name begins with TEXT, spaces and\n"
    "all, in either case; when none does, it says so and ends with status 1.\n"
    "\n"
    "  --rescan      walk the drive again instead of loading its tree file\n"
    "  --init SHELL  print the shell function that lets qv change the shell's\n"
    "                directory: eval \"$(qv --init bash)\" in ~/.bashrc, the same\n"
    "                with zsh in ~/.zshrc, qv --init fish | source in fish\n"
    "  --            take what follows as TEXT, even when it begins with \"-\"\n"
    "  --help        show this help and end\n"
    "  --version     show the version and end\n"
    "\n"
    "Keys: the arrows, Space, PgUp and PgDn move the bar; typing the first letters\n"
    "of a name jumps to it. Drives: QV_DRIVES='C=/home/me;D=/' (C: is $HOME and\n"
    "D: is / when unset). More in qv(1).\n";

// What the command line asks for.
struct Options {
    bool help = false, version = false, rescan = false;
    const char* init = nullptr;  // the shell of --init
    bool have_text = false;
    std::string text;  // typed as the run starts
    std::string error; // why the command line cannot be run; "" when it can
};

Options read_options(int argc, char** argv) {
    Options o;
    bool options_end = false;
    for (int i = 1; i < argc && o.error.empty(); i++) {
        const char* a = argv[i];
        if (options_end || a[0] != '-') {
            if (o.have_text) o.error = "only one TEXT may be given (quote a TEXT with spaces)";
            o.have_text = true;
            o.text = a;
        } else if (strcmp(a, "--") == 0) {
            options_end = true;
        } else if (strcmp(a, "--help") == 0) {
            o.help = true;
        } else if (strcmp(a, "--version") == 0) {
            o.version = true;
        } else if (strcmp(a, "--rescan") == 0) {
            o.rescan = true;
        } else if (strcmp(a, "--init") == 0 || strncmp(a, "--init=", 7) == 0) {
            const char* shell = a[6] == '=' ? a + 7 : (i + 1 < argc ? argv[++i] : "");
            if (shell_function(shell) == nullptr)
                o.error = std::string("--init takes bash, zsh or fish, not \"") + shell + "\"";
            o.init = shell;
        } else {
            o.error = std::string("unknown option ") + a;
        }
    }
    // What is typed is text: a control character would be a key of its own.
    for (unsigned char c : o.text)
        if ((c < 0x20 || c == 0x7F) && o.error.empty()) o.error = "TEXT holds a control character";
    return o;
}

// Writes text to stdout; the exit status.
int print(const char* text) {
    fputs(text, stdout);
    return fflush(stdout) == 0 && !ferror(stdout) ? EXIT_DONE : EXIT_NOT_PRINTED;
}

}  // namespace

int main(int argc, char** argv) {
    // The refresh an earlier run started (tree_refresh.cpp), and only that:
    // without the lock a run hands it, the option is an unknown one.
    if (argc == 4 && strcmp(argv[1], REFRESH_OPTION) == 0 && refresh_lock_handed(argv[3]))
        return run_tree_refresh(argv[2], argv[3]);
    setlocale(LC_ALL, "");
    Options options = read_options(argc, argv);
    if (!options.error.empty()) {
        say(options.error);
        fprintf(stderr, "%sMore with qv --help.\n", SYNOPSIS_TEXT);
        return EXIT_USAGE;
    }
    if (options.help) return print((std::string(SYNOPSIS_TEXT) + HELP_TEXT).c_str());
    if (options.version) return print((std::string(VERSION_TEXT) + "\n").c_str());
    if (options.init != nullptr) return print(shell_function(options.init));
    std::string error;
    if (!term_check(&error)) {
        say(error);
        return EXIT_NO_TERMINAL;
    }
    if (!drives_init(&error)) {
        say(error);
        return EXIT_BAD_DRIVES;
    }
    // Where the run starts elsewhere than the working directory, say so now:
    // once the terminal is taken, nothing more is written to stderr.
    std::string notice = drives_notice();
    if (!notice.empty()) say(notice);
    long long refresh_age = tree_refresh_age(&notice);
    if (!notice.empty()) say(notice);
    notice = tree_cache_notice();
    if (!notice.empty()) say(notice);
    if (options.rescan && !forget_tree_file()) {
        say("--rescan: the tree file " + tree_file_path() + " cannot be deleted, so the drive would not be walked again");
        return EXIT_TREE_FILE_KEPT;
    }
    video_reset();
    console_start(1, 1);
    // A search that finds nothing ends the run before the terminal is taken:
    // the shell stays where it was.
    if (!options.text.empty() && !browse_preload(options.text.c_str())) {
        say("no directory name begins with \"" + options.text + "\"");
        return EXIT_NO_MATCH;
    }
    if (!term_init(&error)) {
        say(error);
        return EXIT_NO_TERMINAL;
    }
    install_signal_handlers();
    drive_busy_hook = term_present_while_busy;

    qv_main();

    term_restore();
    int status = EXIT_DONE;
    const char* cwd_file = getenv("QV_CWD_FILE");
    if (cwd_file && *cwd_file && !write_cwd_file(cwd_file)) {
        say(std::string("qv: cannot write the directory into ") + cwd_file);
        status = EXIT_NOT_HANDED_OVER;
    }
    // Only now, so that the shell has its directory without waiting.
    refresh_tree_if_old(refresh_age);
    return status;
}
