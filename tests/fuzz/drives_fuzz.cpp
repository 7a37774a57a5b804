// The QV_DRIVES parser of the Linux target: the drive table as the user
// writes it, taken at start-up.
//
// Input: the value of QV_DRIVES (up to its first zero byte). Scratch folders
// /tmp/qv-fuzz-drives/{A/B,C} give the table something to map; the working
// directory is A/B in it. Checked: a table that is taken makes a mapped drive
// current, whose directory the DOS services can tell; one that is refused
// says why on one line; and no start-up leaves a descriptor open, however it
// went.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../../platform/linux/drives.h"
#include "../../platform/linux/linux_target.h"
#include "../../platform/platform.h"
#include "fuzz_check.h"

namespace {

const char kScratch[] = "/tmp/qv-fuzz-drives";

int open_descriptors() {
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) return -1;
    int n = 0;
    while (readdir(d) != nullptr) n++;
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

void set_up() {
    mkdir(kScratch, 0755);
    mkdir((std::string(kScratch) + "/A").c_str(), 0755);
    mkdir((std::string(kScratch) + "/A/B").c_str(), 0755);
    mkdir((std::string(kScratch) + "/C").c_str(), 0755);
    FUZZ_CHECK(chdir((std::string(kScratch) + "/A/B").c_str()) == 0, "the scratch folders");
    start_plain();
    baseline = open_descriptors();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (baseline < 0) set_up();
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
    FUZZ_CHECK(open_descriptors() == baseline, "no descriptor left open");
    return 0;
}
