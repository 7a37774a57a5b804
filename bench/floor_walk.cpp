// The floor of a disk walk on this machine: the fewest system calls that
// find every directory of a tree, on N threads. Each thread takes an open
// directory from one shared stack, reads it with getdents64 into a 64 KiB
// buffer, opens each subdirectory (types from getdents, no stat) onto the
// stack and closes it. Names beginning with "." and symbolic links are left
// out, as qv leaves them out. Nothing is stored: what qv's walk does beyond
// this is what it costs.
//
// Usage: floor_walk DIR [THREADS]; prints "<directories> <seconds>".
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace {

struct Walk {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t work = PTHREAD_COND_INITIALIZER;
    std::vector<int> open_dirs;  // directories opened and not yet read
    long busy = 0;               // threads reading a directory now
    long directories = 0;
};
Walk walk;

struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// Reads one directory whole; its subdirectories go onto the stack.
void read_directory(int fd, char* buffer, size_t size) {
    std::vector<int> found;
    for (;;) {
        long got = syscall(SYS_getdents64, fd, buffer, size);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            LinuxDirent64* e = (LinuxDirent64*)(buffer + at);
            at += e->d_reclen;
            if (e->d_type != DT_DIR || e->d_name[0] == '.') continue;
            int sub = openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (sub >= 0) found.push_back(sub);
        }
    }
    close(fd);
    pthread_mutex_lock(&walk.lock);
    walk.directories++;
    walk.open_dirs.insert(walk.open_dirs.end(), found.begin(), found.end());
    walk.busy--;
    pthread_cond_broadcast(&walk.work);
    pthread_mutex_unlock(&walk.lock);
}

void* walker(void*) {
    const size_t size = 64 * 1024;
    char* buffer = (char*)malloc(size);
    pthread_mutex_lock(&walk.lock);
    for (;;) {
        while (walk.open_dirs.empty() && walk.busy > 0) pthread_cond_wait(&walk.work, &walk.lock);
        if (walk.open_dirs.empty()) break;
        int fd = walk.open_dirs.back();
        walk.open_dirs.pop_back();
        walk.busy++;
        pthread_mutex_unlock(&walk.lock);
        read_directory(fd, buffer, size);
        pthread_mutex_lock(&walk.lock);
    }
    pthread_mutex_unlock(&walk.lock);
    free(buffer);
    return nullptr;
}

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: floor_walk DIR [THREADS]\n");
        return 64;
    }
    int threads = argc == 3 ? atoi(argv[2]) : 1;
    if (threads < 1) threads = 1;
    rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    double start = now();
    int root = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        perror(argv[1]);
        return 1;
    }
    walk.open_dirs.push_back(root);
    std::vector<pthread_t> helpers(threads - 1);
    for (pthread_t& t : helpers) pthread_create(&t, nullptr, walker, nullptr);
    walker(nullptr);
    for (pthread_t& t : helpers) pthread_join(t, nullptr);
    printf("%ld %.6f\n", walk.directories, now() - start);
    return 0;
}
