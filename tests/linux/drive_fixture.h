// A scratch host directory tree for the host-drive tests, with the process's
// working directory and environment put back afterwards.
#ifndef QV_TESTS_DRIVE_FIXTURE_H
#define QV_TESTS_DRIVE_FIXTURE_H

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../platform/linux/drives/drive_table.h"
#include "../../platform/linux/tree_cache/tree_files.h"
#include "../../platform/platform.h"

// Sets a file's modification time to seconds before now.
inline void age_file(const std::string& path, long seconds) {
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    // utimensat reads the access time from the first element and the modification time from the
    // second, so both end up at the same moment.
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Sets a file's modification time to seconds after now.
inline void date_ahead(const std::string& path, long seconds) {
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec += seconds;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// What a folder holds: each entry's name with its bytes, a symbolic link's
// target, or "<folder>".
inline std::map<std::string, std::string> contents_of(const std::string& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename();
        if (e.is_symlink()) {
            out[name] = "-> " + std::filesystem::read_symlink(e.path(), ec).string();
        } else if (e.is_directory()) {
            out[name] = "<folder>";
        } else {
            std::ifstream f(e.path(), std::ios::binary);
            out[name] = std::string(std::istreambuf_iterator<char>(f), {});
        }
    }
    return out;
}

// Tests lay out host files with mkdirs and touch, call start or start_c, then look at the result
// through the DOS services. Starting changes the working directory and environment of the whole
// process, so SetUp records both and TearDown puts them back for the next test.
class DriveTest : public ::testing::Test {
protected:
    std::string base;   // canonical path of the scratch tree
    std::string cache;  // the user's cache folder (XDG_CACHE_HOME), beside it

    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved_cwd_ = cwd;
        for (const char* v : {"QV_DRIVES", "HOME", "XDG_CACHE_HOME"}) {
            const char* s = getenv(v);
            // An unset variable is kept apart from an empty one, so that TearDown removes it again
            // instead of setting it to "".
            saved_env_.push_back({v, s ? std::optional<std::string>(s) : std::nullopt});
        }
        char tmpl[] = "/tmp/qv-drive-test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        char real[PATH_MAX];
        // Resolves symbolic links, in case /tmp is one, so that base compares equal to paths the
        // system reports.
        ASSERT_NE(realpath(tmpl, real), nullptr);
        base = real;
        // A sibling of base, not a child, so cache files never turn up in listings of a drive
        // rooted at base. Only the name is set here; no folder is made.
        cache = base + ".cache";
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    }

    void TearDown() override {
        ASSERT_EQ(chdir(saved_cwd_.c_str()), 0);
        for (auto& [name, value] : saved_env_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        std::error_code ec;
        // A test may have taken away its own rights to base, and remove_all could then not list
        // it. Errors go to ec and are ignored, as when the cache folder was never made.
        std::filesystem::permissions(base, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(base, ec);
        std::filesystem::remove_all(cache, ec);
    }

    std::string at(const std::string& rel) const { return rel.empty() ? base : base + "/" + rel; }

    void mkdirs(const std::vector<std::string>& rels) {
        // mkdir makes one level only, so a parent must come before its children: "deep", then
        // "deep/er".
        for (const auto& r : rels) ASSERT_EQ(mkdir(at(r).c_str(), 0755), 0) << r;
    }
    void touch(const std::string& rel, const std::string& content = "") {
        std::ofstream(at(rel), std::ios::binary) << content;
    }
    std::string slurp(const std::string& path) {
        // Takes a full path, unlike touch. A file that can't be opened reads as "", the same as an
        // empty one.
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // Sets QV_DRIVES (unset for nullptr), enters the working directory and
    // starts the drives.
    bool start(const char* drives, const std::string& cwd, std::string* error = nullptr) {
        if (drives) setenv("QV_DRIVES", drives, 1);
        else unsetenv("QV_DRIVES");
        // Comes before drives_init, which runs with the new directory and QV_DRIVES in place. On
        // failure *error is left as it was.
        if (chdir(cwd.c_str()) != 0) return false;
        std::string e;
        bool ok = drives_init(&e);
        if (error) *error = e;
        return ok;
    }
    // One drive C: on the scratch tree, started in rel.
    void start_c(const std::string& rel = "") {
        std::string drive_table = "C=" + base;
        std::string e;
        ASSERT_TRUE(start(drive_table.c_str(), at(rel), &e)) << e;
    }

    // Drive-qualified current directory of the current drive, "C:\A\B".
    static std::string cwd() {
        char buf[DOS_PATH_MAX];
        if (!dos_get_cwd(buf, sizeof buf)) return "<fail>";
        // Drives count from 0 for A, so 2 gives "C:".
        return std::string(1, (char)('A' + dos_get_drive())) + ":\\" + buf;
    }

    // Every entry find first / find next delivers in the current directory.
    struct Found {
        std::string name;
        uint8_t attr;
    };
    static std::vector<Found> list(const char* pattern = "*.*") {
        std::vector<Found> out;
        DosFindRecord r;
        // 0xFF sets every attribute bit, so directories are delivered too, "." and ".." among
        // them. The same record must go to each dos_find_next; its name is copied out before the
        // next call.
        for (int ok = dos_find_first(pattern, 0xFF, &r); ok; ok = dos_find_next(&r))
            out.push_back({r.name, r.attr});
        return out;
    }
    static std::vector<std::string> names(const std::vector<Found>& found) {
        std::vector<std::string> v;
        for (const auto& f : found) v.push_back(f.name);
        return v;
    }
    static bool is_dir_entry(const std::vector<Found>& found, const std::string& name) {
        for (const auto& f : found)
            if (f.name == name) return (f.attr & DOS_ATTR_DIRECTORY) != 0;
        // Fails the test without ending it, so a missing entry can't pass for a plain file where
        // false is expected.
        ADD_FAILURE() << name << " not found";
        return false;
    }

private:
    std::string saved_cwd_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

#endif
