// The QV_DRIVES parser of the Linux target: the drive table as the user
// writes it, taken at start-up.
//
// Input: the value of QV_DRIVES (up to its first zero byte). Scratch folders
// /tmp/qv-fuzz-drives/{A/B,C} give the table something to map; each start-up
// runs in A/B, and the fuzzer's own working directory is put back after it. Checked: a table that is taken makes a mapped drive
// current, whose directory the DOS services can tell; one that is refused
// says why on one line; and no start-up leaves a descriptor open, however it
// went.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../../platform/linux/drives/drives.h"
#include "../../platform/platform.h"
#include "fuzz_check.h"

namespace {

const char kScratch[] = "/tmp/qv-fuzz-drives";

// Open descriptors of directories, which is all the drives hold (the
// fuzzer's own files do not count); the listing's own is left out.
int open_directories() {
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) return -1;
    int n = 0;
    for (struct dirent* e; (e = readdir(d)) != nullptr;) {
        const int fd = atoi(e->d_name);
        struct stat st;
        if (e->d_name[0] != '.' && fd != dirfd(d) && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) n++;
    }
    closedir(d);
    return n;
}

// The table every input is followed by, so that each start-up begins from the
// same state and the descriptors can be counted.
void start_plain() {
    setenv("QV_DRIVES", (std::string("C=") + kScratch).c_str(), 1);
    std::string error;
    FUZZ_CHECK(drives_init(&error), "the plain table is taken");
}

int baseline = -1;
int home_fd = -1;  // the fuzzer's working directory

void enter_scratch() {
    FUZZ_CHECK(chdir((std::string(kScratch) + "/A/B").c_str()) == 0, "the scratch folders");
}

void set_up() {
    mkdir(kScratch, 0755);
    mkdir((std::string(kScratch) + "/A").c_str(), 0755);
    mkdir((std::string(kScratch) + "/A/B").c_str(), 0755);
    mkdir((std::string(kScratch) + "/C").c_str(), 0755);
    home_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FUZZ_CHECK(home_fd >= 0, "the working directory");
    enter_scratch();
    start_plain();
    FUZZ_CHECK(fchdir(home_fd) == 0, "back home");
    baseline = open_directories();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (baseline < 0) set_up();
    enter_scratch();
    const std::string table((const char*)data, size);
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
    FUZZ_CHECK(open_directories() == baseline, "no descriptor left open");
    return 0;
}
