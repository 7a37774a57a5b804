// The QV_DRIVES parser of the Linux target: the drive table as the user
// writes it, taken at start-up.
//
// Input: the value of QV_DRIVES (up to its first zero byte). Scratch folders
// {A/B,C} in a folder of this process's own give the table something to map;
// the input names that folder /tmp/qv-fuzz-drives, which stands for it, so
// that runs at the same time never share one. Each start-up runs in A/B, and
// the fuzzer's own working directory is put back after it. Checked: a table
// that is taken makes a mapped drive current, whose directory the DOS
// services can tell; one that is refused says why on one line; and no
// start-up leaves a descriptor open, however it went.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "../../platform/linux/drives/drive_table.h"
#include "../../platform/platform.h"
#include "fuzz_check.h"

namespace {

// How inputs name the scratch folder, and the folder itself.
const char kNamed[] = "/tmp/qv-fuzz-drives";
std::string scratch;

// Open descriptors of directories, which is all the drives hold (the
// fuzzer's own files do not count), each with its folder; the listing's own
// is left out.
std::set<std::string> open_directories() {
    std::set<std::string> open;
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) return open;
    for (struct dirent* e; (e = readdir(d)) != nullptr;) {
        const int fd = atoi(e->d_name);
        struct stat st;
        if (e->d_name[0] == '.' || fd == dirfd(d) || fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        char target[4096];
        ssize_t n = readlinkat(dirfd(d), e->d_name, target, sizeof target - 1);
        open.insert(std::string(e->d_name) + " " + (n > 0 ? std::string(target, (size_t)n) : "?"));
    }
    closedir(d);
    return open;
}

// The input with the scratch folder's name in place of the one inputs use.
std::string with_scratch(std::string table) {
    for (size_t at = 0; (at = table.find(kNamed, at)) != std::string::npos; at += scratch.size())
        table.replace(at, sizeof kNamed - 1, scratch);
    return table;
}

// The table every input is followed by, so that each start-up begins from the
// same state and the descriptors can be counted.
void start_plain() {
    setenv("QV_DRIVES", ("C=" + scratch).c_str(), 1);
    std::string error;
    FUZZ_CHECK(drives_init(&error), "the plain table is taken");
}

bool started = false;
std::set<std::string> baseline;
int home_fd = -1;  // the fuzzer's working directory

void enter_scratch() {
    FUZZ_CHECK(chdir((scratch + "/A/B").c_str()) == 0, "the scratch folders");
}

// The scratch folder goes when the process ends.
void remove_scratch() {
    for (const char* sub : {"/A/B", "/A", "/C", ""}) rmdir((scratch + sub).c_str());
}

void set_up() {
    char tmpl[] = "/tmp/qv-fuzz-drives.XXXXXX";
    FUZZ_CHECK(mkdtemp(tmpl) != nullptr, "a scratch folder");
    scratch = tmpl;
    atexit(remove_scratch);
    mkdir((scratch + "/A").c_str(), 0755);
    mkdir((scratch + "/A/B").c_str(), 0755);
    mkdir((scratch + "/C").c_str(), 0755);
    home_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FUZZ_CHECK(home_fd >= 0, "the working directory");
    enter_scratch();
    start_plain();
    FUZZ_CHECK(fchdir(home_fd) == 0, "back home");
    baseline = open_directories();
    started = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!started) set_up();
    enter_scratch();
    const std::string table = with_scratch(std::string((const char*)data, size));
    setenv("QV_DRIVES", table.c_str(), 1);
    std::string error;
    if (drives_init(&error)) {
        FUZZ_CHECK(drive_table[current_drive].mapped, "the current drive is mapped");
        char cwd[DOS_PATH_MAX];
        FUZZ_CHECK(dos_get_cwd(cwd, sizeof cwd) == 1, "its directory can be told");
    } else {
        FUZZ_CHECK(!error.empty(), "a refused table says why");
        FUZZ_CHECK(error.find('\n') == std::string::npos, "on one line");
    }
    start_plain();
    FUZZ_CHECK(fchdir(home_fd) == 0, "back home");
    const std::set<std::string> open = open_directories();
    if (open != baseline) {
        for (const std::string& o : open)
            if (baseline.count(o) == 0) fprintf(stderr, "open after the start-up: %s\n", o.c_str());
        for (const std::string& b : baseline)
            if (open.count(b) == 0) fprintf(stderr, "closed by the start-up: %s\n", b.c_str());
    }
    FUZZ_CHECK(open == baseline, "no descriptor left open");
    return 0;
}
