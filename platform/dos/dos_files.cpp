// The DOS file-system services (int 21h) for the program code.
#include "dos.h"

#include "../common/dos_name_rule.h"

// The longest answer of get current directory (47h) with its zero byte: 64
// bytes in MS-DOS, 80 in DOSBox, 256 in emulators that keep long names.
enum { DOS_CWD_BYTES = DOS_PATH_MAX - 3 };

uint8_t dos_get_drive(void) {
    DosRegs r = {0x1900, 0, 0, 0, 0, 0};
    dos_call(&r);
    return reg_lo(r.ax);
}

int dos_get_cwd(char* buffer, uint16_t size) {
    if (buffer == 0) return 0;
    // DOS writes the whole answer; the caller's buffer may be smaller.
    char path[DOS_CWD_BYTES];
    DosRegs r = {0x4700, 0, 0, 0, (uint16_t)(uintptr_t)path, 0};
    if (!dos_call(&r)) return 0;
    uint16_t n = 0;
    while (n < DOS_CWD_BYTES && path[n] != 0) n++;
    if (n == DOS_CWD_BYTES || n + 1 > size) return 0;
    for (uint16_t i = 0; i <= n; i++) buffer[i] = path[i];
    return 1;
}

static uint16_t near(const void* p) { return (uint16_t)(uintptr_t)p; }

static int change_dir(const char* path) {
    DosRegs r = {0x3B00, 0, 0, near(path), 0, 0};
    return dos_call(&r);
}

// Changes to the drive-qualified path "X:\rest" in two steps: the drive's
// root, then "X:rest" from there.
static int change_dir_from_root(const char* path) {
    const char root[] = {path[0], ':', '\\', 0};
    if (!change_dir(root)) return 0;
    if (path[3] == 0) return 1;
    char rest[DOS_PATH_MAX];
    rest[0] = path[0];
    rest[1] = ':';
    uint16_t n = 3;
    while (n < DOS_PATH_MAX && path[n] != 0) {
        rest[n - 1] = path[n];
        n++;
    }
    if (n == DOS_PATH_MAX) return 0;
    rest[n - 1] = 0;
    return change_dir(rest);
}

// DOSBox keeps a current directory of up to 79 characters, but takes at most
// 79 after the drive's colon in a path, its leading backslash counted: it
// refuses the drive-qualified paths of its deepest directories. Such a path
// is tried again from the drive's root; when that fails too, the drive's
// directory is put back. Not inlined: the walk's changes of directory, one
// on each level of its recursion, never need the buffer.
__attribute__((noinline)) static int change_dir_long(const char* path) {
    char was[DOS_PATH_MAX] = {path[0], ':', '\\', 0};
    DosRegs r = {0x4700, 0, (uint16_t)(path[0] & 0x1F), 0, near(was + 3), 0};
    if (!dos_call(&r)) return 0;
    if (change_dir_from_root(path)) return 1;
    change_dir_from_root(was);
    return 0;
}

int dos_chdir(const char* path) {
    if (path == 0) return 0;
    if (change_dir(path)) return 1;
    char letter = (char)(path[0] | 0x20);
    int drive_rooted = letter >= 'a' && letter <= 'z' && path[1] == ':' && path[2] == '\\' && path[3] != 0;
    return drive_rooted && change_dir_long(path);
}

// Each search keeps its state in its own record: the disk transfer area is
// set to the record before every find, so nested searches never share one.
static void set_transfer_area(DosFindRecord* record) {
    DosRegs r = {0x1A00, 0, 0, near(record), 0, 0};
    dos_call(&r);
}

// A program with a screen of its own shows it here (screen.cpp).
__attribute__((weak)) void screen_before_search(void) {}

int dos_find_first(const char* pattern, uint8_t attr_mask, DosFindRecord* record) {
    if (pattern == 0 || record == 0) return 0;
    screen_before_search();
    set_transfer_area(record);
    DosRegs r = {0x4E00, 0, attr_mask, near(pattern), 0, 0};
    return dos_call(&r);
}

int dos_find_next(DosFindRecord* record) {
    if (record == 0) return 0;
    set_transfer_area(record);
    DosRegs r = {0x4F00, 0, 0, 0, 0, 0};
    return dos_call(&r);
}

// A service that gives a handle in AX: the handle, or -1.
static int handle_call(DosRegs* r) { return dos_call(r) ? (int)r->ax : -1; }

int dos_open_read(const char* path) {
    if (path == 0) return -1;
    DosRegs r = {0x3D00, 0, 0, near(path), 0, 0};
    return handle_call(&r);
}

int dos_create(const char* path) {
    if (path == 0) return -1;
    DosRegs r = {0x3C00, 0, 0, near(path), 0, 0};
    return handle_call(&r);
}

int dos_create_new(const char* path) {
    if (path == 0) return -1;
    DosRegs r = {0x5B00, 0, 0, near(path), 0, 0};
    return handle_call(&r);
}

int32_t dos_read(int handle, void* buffer, uint16_t count) {
    if (handle < 0 || (buffer == 0 && count != 0)) return -1;
    DosRegs r = {0x3F00, (uint16_t)handle, count, near(buffer), 0, 0};
    return dos_call(&r) ? (int32_t)r.ax : -1;
}

int32_t dos_write(int handle, const void* buffer, uint16_t count) {
    if (handle < 0 || (buffer == 0 && count != 0)) return -1;
    // DOS takes a write of no bytes as "cut the file here".
    if (count == 0) return 0;
    DosRegs r = {0x4000, (uint16_t)handle, count, near(buffer), 0, 0};
    return dos_call(&r) ? (int32_t)r.ax : -1;
}

int dos_close(int handle) {
    if (handle < 0) return 0;
    DosRegs r = {0x3E00, (uint16_t)handle, 0, 0, 0, 0};
    return dos_call(&r);
}

int dos_delete(const char* path) {
    if (path == 0) return 0;
    DosRegs r = {0x4100, 0, 0, near(path), 0, 0};
    return dos_call(&r);
}

int dos_rename(const char* from, const char* to) {
    if (from == 0 || to == 0) return 0;
    DosRegs r = {0x5600, 0, 0, near(from), 0, near(to)};
    return dos_call(&r);
}

// Get free disk space (36h, DL 0: the current drive): sectors per cluster in
// AX (FFFFh for a drive that gives no answer), free clusters in BX, bytes
// per sector in CX.
int dos_disk_space(DosDiskSpace* space) {
    DosRegs r = {0x3600, 0, 0, 0, 0, 0};
    if (!dos_call(&r) || r.ax == 0xFFFF) return 0;
    space->free_clusters = r.bx;
    space->cluster_bytes = (uint32_t)r.ax * r.cx;
    return 1;
}

int plat_dir_name_valid(const char* name) { return dos_name_valid(name); }

// DOS gives every name in upper case, and the tree holds the names it gave:
// a name matches byte for byte or not at all.
int dos_name_match(const char* name, const char* given, size_t len) {
    for (size_t i = 0; i < len; i++)
        if (name[i] != given[i]) return DOS_NAME_OTHER;
    return name[len] == 0 ? DOS_NAME_SAME : DOS_NAME_OTHER;
}

// Get extended error (59h, BX 0): the code in AX. DOS changes CX, DX, SI,
// DI, BP, DS and ES as well.
uint16_t dos_extended_error(void) {
    uint32_t a = 0x5900, b = 0;
    asm volatile("pushw %%ds\n\tpushw %%es\n\tpushl %%ebp\n\tint $0x21\n\tpopl %%ebp\n\tpopw %%es\n\tpopw %%ds"
                 : "+a"(a), "+b"(b)
                 :
                 : "ecx", "edx", "esi", "edi", "cc", "memory");
    return (uint16_t)a;
}
