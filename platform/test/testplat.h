// The test machine: the platform interface over plain memory, so that the
// program code can be driven and inspected from tests.
//
// - screen memory: two arrays (colour at B800h, monochrome at B000h) of a
//   screen of any size, 80 x 25 unless a test says otherwise, and a video
//   mode that the 0Fh query answers;
// - every BIOS call is recorded with its registers;
// - key presses are scripted as (scan code, character) pairs;
// - an in-memory drive set: drives A..Z, each a tree of entries in a chosen
//   order, any attributes, files with contents, a current directory per drive
//   and a current drive, and switches that make operations fail;
// - a heap that counts its blocks and can be made to fail.
#ifndef QV_TESTPLAT_H
#define QV_TESTPLAT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../platform.h"

namespace tp {

// --------------------------------------------------------------- screen ----

// The memories, each of screen_cols() x screen_rows() cells of two bytes.
extern std::vector<uint8_t> colour_memory;
extern std::vector<uint8_t> mono_memory;
extern uint8_t video_mode;       // answer of int 10h 0Fh; 3 after reset
// The size of the memories: 80 x 25 after reset.
int screen_cols();
int screen_rows();
// The screen is cols x rows from now on: the memories are made again at
// that size, blank (zero bytes).
void set_screen_size(int cols, int rows);
// The screen becomes cols x rows, as a terminal does when it is resized:
// plat_screen_size answers the new size at once, and the memories are made
// again at it (blank) when the program next asks for screen memory.
void change_screen_size(int cols, int rows);
// Whether the bytes just past the end of each memory are as they were made:
// nothing was written outside the screen.
bool screen_guards_intact();
int cursor_x();                  // hardware cursor, 1-based
int cursor_y();
uint8_t console_attr();          // console's current text attribute
extern int bright_backgrounds;   // -1 never set, else 1 after 1003h BL 0, 0 after BL 1

// The screen the program writes now: mono_memory in mode 7, else colour.
uint8_t* screen();
uint8_t cell_char(int x, int y);
uint8_t cell_attr(int x, int y);
// Characters of columns x1..x2 of row y as a string (bytes as they are); x2
// -1 is the last column.
std::string row_text(int y, int x1 = 1, int x2 = -1);
// Fills the active screen with a byte pattern that no drawing produces, so a
// test can see which cells were written.
void scribble_screen(uint8_t ch = 0xFA, uint8_t attr = 0x5A);

// ----------------------------------------------------------------- BIOS ----

struct BiosCall {
    uint8_t interrupt;  // 0x10 or 0x16
    BiosRegs in;        // registers as the program passed them
};
extern std::vector<BiosCall> bios_calls;
// What plat_screen_due answers (1 unless a test says otherwise); how often
// plat_screen_done was called, and the live heap blocks at its last call.
extern int screen_due;
extern int screen_done_calls;
extern long screen_done_heap_blocks;
// The int 10h calls with this AH, in order.
std::vector<BiosCall> video_calls(uint8_t ah);

// ------------------------------------------------------------------ keys ----

void push_key(uint8_t scan, uint8_t ch);
// A resize of the screen to cols x rows while the program waits for a key:
// change_screen_size, and the wait ends with AX 0 (no key).
void push_resize(int cols, int rows);
// Pushes each character of text with its US-layout scan code.
void push_text(const std::string& text);
// A key that types a character of several bytes (as a Linux terminal's
// UTF-8): its first byte is the character byte, plat_typed_text the rest.
void push_typed(const std::string& character);
extern uint8_t shift_state;   // answer of int 16h 12h
// Set when read_key found no scripted key; the read then returns Esc (1, 1Bh)
// so that a run cannot hang.
extern bool keys_ran_dry;
size_t keys_left();
// Called each time the program waits for a key (int 16h AH=10h), before the
// key is taken: lets a test look at the screen in the middle of a run.
extern std::function<void()> on_key_wait;

// ----------------------------------------------------------------- drive ----

// Paths given to these helpers are drive-qualified DOS paths, "C:\A\B".
// Entries appear in find first/next in the order they were added. Directories
// other than a root also deliver "." and ".." first, as DOS does.
// add_dir and add_file make missing directories on the way and the drive
// itself; names are 1..12 characters. A path a test cannot mean (no drive,
// a file in the way) throws std::invalid_argument. Names are compared without
// regard to case and reported in upper case (find, get_cwd, cwd_of), unless
// host_names is set.
void add_dir(const std::string& path, uint8_t extra_attr = 0);
void add_file(const std::string& path, const std::string& content = "",
              uint8_t attr = DOS_ATTR_ARCHIVE);
void add_volume_label(char drive, const std::string& label);
bool exists(const std::string& path);
bool is_dir(const std::string& path);
// Content of a file; empty when there is none.
std::string file_content(const std::string& path);
// Sets the current drive (letter) and the current directory of a drive.
void set_drive(char letter);
void set_cwd(const std::string& path);  // "C:\A\B" or "C:\"
char current_drive();
// Current directory of a drive, drive-qualified ("C:\A\B", "C:\").
std::string cwd_of(char drive);

// Set: names are compared and reported as they were given, case and all, as
// a host file system keeps them (search patterns still match them without
// regard to case). Off after reset.
extern bool host_names;
// Set: dos_name_match takes a name spelled as another but for the case of
// A..Z for alike, as a target whose names keep their case does. Off after
// reset: names match exactly, as on DOS.
extern bool alike_names;

// Failure switches, all off after reset.
extern bool fail_create;            // create fails (write-protected disk)
// Free space shared by all files and drives, in bytes: each write that
// makes a file take a new cluster of cluster_bytes uses it up (the count
// goes down), and writes past the last whole cluster it holds are short.
// Space is never given back by emptying or deleting a file. Get free disk
// space answers it in clusters, or fails when fail_disk_space is set.
extern long disk_free_bytes;        // -1 unlimited
extern uint32_t cluster_bytes;      // 1 after reset
extern bool fail_disk_space;
// Set: plat_dir_name_valid answers by DOS's rule for names, as QV.COM
// does; off, every name is valid, as on Linux.
extern bool dos_name_rule;
// Set: a hidden or system directory can be neither entered nor given a new
// entry, as on DOSBox's FAT drives.
extern bool dosbox_fat_dirs;
extern bool fail_write;             // every write reports an error
// A read fails and delivers nothing when it would deliver the byte at this
// offset of its file or one after it, as on a disk with a bad sector there.
// -1: no read fails.
extern long fail_read_from;
extern bool fail_close;             // close of a file written to fails
extern bool fail_rename;
extern bool fail_get_cwd;
// Entries a root directory holds at most, the volume label counted, as a
// FAT12 or FAT16 root does (224 on a floppy, 512 on a hard disk): a create
// or a rename into a full root fails. 0: no limit.
extern size_t root_entry_limit;
// A search fails, as in DOSBox, when the full form of its pattern (the
// directory's path and the pattern, without drive and leading backslash)
// has this many characters or more. DOSBox's limit is 80, so that it
// cannot search a directory of 76 characters or more. 0: no limit.
extern size_t find_path_limit;
// Directories (drive-qualified) that cannot be entered with change directory;
// nor can any directory below them (path not found).
extern std::vector<std::string> no_entry_dirs;
// A directory (drive-qualified) where a DOS call fails with a chosen DOS
// error code: the change of directory into it (entering) once it has
// succeeded `times` times (the machine counts them in `entered`), or else
// each search of it once `times` entries ("." and ".." included) were
// delivered.
struct DirFailure {
    std::string dir;
    bool entering;
    int times;
    uint16_t error;
    int entered = 0;
};
extern std::vector<DirFailure> failing_dirs;
// What dos_extended_error answers: the code of the last change of directory
// or search that failed (path not found, no more files, or a failing_dirs
// code); the other services leave it as it is. 0 after reset.
extern uint16_t extended_error;

// Every DOS service call, as "name arg", in order ("chdir \", "create \TREEBASE.QVD").
extern std::vector<std::string> dos_calls;
// Called with the call's text (as in dos_calls) each time a DOS service call
// has done its work, before the result goes back: lets a test act between
// two steps of the program, for instance run a second save. Calls made from
// within the hook fire it too.
extern std::function<void(const std::string& call)> after_dos_call;
// Set: every DOS service call but get drive and get directory fails and
// changes nothing, as if the program had been ended there; the drives keep
// what it left.
extern bool program_ended;
// Names of the entries of a directory ("C:\" or "C:\A"), in upper case, in
// their order; "." and ".." not included. Empty when there is no such
// directory.
std::vector<std::string> dir_names(const std::string& path);
// Number of currently open file handles.
int open_handles();

// ------------------------------------------------------------------ heap ----

extern long heap_fail_after;   // allocations left before they fail; -1 never
extern long heap_fail_at;      // index of the one request that fails (0 the first); -1 none
extern long heap_requests;     // allocation requests since reset, failed ones included
extern long heap_blocks;       // live blocks
extern long heap_bytes;        // live bytes requested
extern long heap_peak_bytes;
// A heap of another target's size, when set: each block the program gets is
// first offered to admit, with its size; false makes the request fail as if
// no memory were left. Each block freed is passed to release first. Lets a
// run meet the limits of the DOS heap.
extern std::function<bool(void* block, size_t size)> heap_admit;
extern std::function<void(void* block)> heap_release;
// What plat_tree_index_min_entries answers: tree lists of this many entries
// or more get the tree index; 4096 after reset, so that the long lists of
// the tests have one. 0 gives every list one, UINT32_MAX none.
extern uint32_t tree_index_min_entries;

// ---------------------------------------------------------------- output ----

extern std::string stdout_text;  // what plat_printf wrote

// Back to a clean machine: blank screens (zero bytes), mode 3, no calls, no
// keys, one empty drive C: that is current with its root current, no files,
// switches off, heap counters zero, no output. The program's own globals are
// not touched (tests/support/fresh.h resets those).
void reset();

}  // namespace tp

#endif
