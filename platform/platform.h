// The machine boundary of qv and namesplit.
//
// Everything the program code takes from the machine goes through the
// functions declared here: the video and keyboard BIOS (register level), the
// text screen memory, the console, the DOS file-system services, the heap and
// formatted standard output. Each target in platform/<target>/ implements them;
// the program code never includes anything else from the toolchain but
// <stdint.h> and <stddef.h>.
#ifndef QV_PLATFORM_H
#define QV_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

// The target's own limits (DOS_PATH_MAX and the buffer sizes), from the
// target's folder on the include path.
#include "qv_limits.h"
// The target's links between heap cells (Link<T>), from the same folder.
#include "qv_link.h"

// ---------------------------------------------------------------- BIOS ----

// Registers of a BIOS software interrupt, in and out.
struct BiosRegs {
    uint16_t ax, bx, cx, dx;
};

inline uint8_t reg_hi(uint16_t r) { return (uint8_t)(r >> 8); }
inline uint8_t reg_lo(uint16_t r) { return (uint8_t)(r & 0xFF); }
inline uint16_t reg_pair(uint8_t hi, uint8_t lo) { return (uint16_t)((hi << 8) | lo); }

// int 10h. Functions used: 0Fh (mode in AL), 1003h (BL 0 bright backgrounds,
// BL 1 blinking), 06h/07h (scroll a window up/down; AL lines, BH fill
// attribute, CH/CL top-left row/column, DH/DL bottom-right, all 0-based).
void bios_video(BiosRegs* r);

// int 16h. Functions used: 10h (wait for a key: AH scan code, AL character;
// on a target whose screen can change its size, AX 0 with no key pressed
// when the size plat_screen_size answers is no longer that of the screen
// memory last taken), 12h (shift state in AL).
void bios_keyboard(BiosRegs* r);

// The text screen's size now, in columns and rows, each 1..255 (the video
// BIOS holds a row or a column in one byte).
void plat_screen_size(int16_t* cols, int16_t* rows);
// Text-mode screen memory at segment:0000 (B800h colour, B000h monochrome):
// the cells of the size plat_screen_size answers now, row by row, two bytes
// each (character and attribute). It stays valid, at that size, until it
// is asked for again.
uint8_t* plat_screen_memory(uint16_t segment);
// Whether what is drawn into screen memory now will be seen. 1 where screen
// memory is the display. A target that shows it now and then says 1 only
// shortly before it does, so that a drawing that lasts only until the next
// one (the walk's progress) may be left out while no one would see it.
int plat_screen_due(void);
// The program has drawn its last screen for the user: a target that shows
// screen memory on a display of its own may hand that display back now,
// while the program gives its memory back.
void plat_screen_done(void);

// ------------------------------------------------------------- console ----
// The console I/O library. Positions are 1-based over the whole screen.

// Moves the hardware cursor; a position off the screen leaves it.
void con_goto(int16_t x, int16_t y);
// Text attribute takes bits 0-3 and 7 from c, keeps bits 4-6.
void con_set_fg(uint8_t c);
// Text attribute takes bits 4-6 from bits 0-2 of c, keeps bits 0-3 and 7.
void con_set_bg(uint8_t c);
// Writes text from the cursor on, one cell a character, in the current text
// attribute; the cursor ends just after the last character.
void con_write(const char* text);
// Fills the screen with blanks in the current text attribute; cursor to (1,1).
void con_clear(void);

// ---------------------------------------------------------------- text ----
// How the target spells text: names as its file system gives them, what the
// keyboard types, what a screen cell shows. On DOS a character is one byte
// of code page 437 and one cell; on Linux names are the file system's bytes,
// shown as UTF-8.

// The character that begins text (text[0] is not 0): its length in bytes,
// with the marks that join it, and in *cells the cells it takes on screen:
// 2 for a wide character; a byte that is no character of the target shows
// as a form of its own (\xFF, 4 cells).
uint16_t plat_char_span(const char* text, uint16_t* cells);
// What ends a name cut at the edge of its room: one cell.
const char* plat_cut_mark(void);
// The search key of the len bytes of text: the spelling in which every
// spelling the quick search takes for the same text (the two cases of a
// letter; on Linux also a character composed or decomposed) has the same
// bytes. Writes at most size bytes of it; returns its whole length.
int32_t plat_search_key(const char* text, int32_t len, char* key, int32_t size);
// 1 when name begins with the text whose search key is the len bytes of key,
// in whole characters: a letter typed does not match the same letter with a
// mark on it.
int plat_name_begins(const char* name, const char* key, int32_t len);
// For each byte: the search key of the character when the byte is a whole
// character whose key is one byte, which no mark that follows it changes;
// 0 when plat_search_key has to tell.
const uint8_t* plat_key_bytes(void);
// Whether a name from a tree file may be a form in which an earlier build of
// the target wrote a name it could not hold whole (on Linux a short form
// with a tag, "Jazz Cl~wpkp", or a name in code page 437). The load then
// asks the drive whether it has a directory of that name. Only a name of up
// to 12 bytes with a byte above 7Fh or a "~" may be of such a form: the
// load asks about no other.
int plat_name_maybe_old_form(const char* name);
// The text the last key read typed, when it is more than the character byte
// int 16h gave (a character of several bytes); "" otherwise.
const char* plat_typed_text(void);

// ---------------------------------------------------------------- heap ----

void* plat_alloc(size_t size);  // null when no memory is left
void plat_free(void* block);    // null is allowed
// The shortest tree list that gets a tree index, on targets whose limits
// set TREE_INDEX (the others need not define it).
uint32_t plat_tree_index_min_entries(void);

// ------------------------------------------------- formatted output ----

// printf to standard output; a null string argument prints "(null)".
int plat_printf(const char* format, ...);

// ----------------------------------------------------------------- DOS ----

// DOS_PATH_MAX (qv_limits.h) is the longest drive-qualified path, with its
// zero byte, that these services give or take. A path that would be longer
// is refused, never cut.

// Attribute bits of a directory entry.
enum {
    DOS_ATTR_READONLY = 0x01,
    DOS_ATTR_HIDDEN = 0x02,
    DOS_ATTR_SYSTEM = 0x04,
    DOS_ATTR_VOLUME = 0x08,
    DOS_ATTR_DIRECTORY = 0x10,
    DOS_ATTR_ARCHIVE = 0x20
};

// The 43-byte find record of functions 4Eh/4Fh. The first 21 bytes are the
// service's own search state; each nested search has its own record.
struct DosFindRecord {
    uint8_t state[21];
    uint8_t attr;      // offset 21
    uint8_t time[2];   // offset 22
    uint8_t date[2];   // offset 24
    uint8_t size[4];   // offset 26
    // Offset 30: the entry's name, zero-terminated. On DOS NAME.EXT in upper
    // case in 13 bytes; on a target whose names are longer, as the file
    // system spells them, in NAME_FIELD bytes.
    char name[NAME_FIELD];
};

// Get current drive (19h): 0 for A:, 1 for B:, ...
uint8_t dos_get_drive(void);
// Get current directory (47h) of the current drive: the path without drive
// and leading backslash ("" for the root, "A\B" below it). 1 on success; 0
// when it does not fit in size bytes with its zero byte (nothing usable then).
int dos_get_cwd(char* buffer, uint16_t size);
// Change current directory (3Bh): "C:\A\B", "\A", a bare name, or "..".
// Changes the current directory of the drive named (or the current drive);
// never the current drive itself. 1 on success, 0 with nothing changed.
int dos_chdir(const char* path);
// Find first (4Eh) in the current directory / find next (4Fh). 1 when the
// record was filled with an entry, 0 when there is none (more).
int dos_find_first(const char* pattern, uint8_t attr_mask, DosFindRecord* record);
int dos_find_next(DosFindRecord* record);

// File handles: -1 is none.
int dos_open_read(const char* path);  // 3Dh, binary, at the first byte
int dos_create(const char* path);     // 3Ch, new or emptied
int dos_create_new(const char* path); // 5Bh, new only: fails when the name exists
// Read (3Fh): bytes read, fewer only at the end of the file; -1 on error.
int32_t dos_read(int handle, void* buffer, uint16_t count);
// Write (40h): bytes written (fewer when the disk is full); -1 on error.
int32_t dos_write(int handle, const void* buffer, uint16_t count);
int dos_close(int handle);                            // 3Eh: 1 ok, 0 failed
int dos_delete(const char* path);                     // 41h: 1 ok, 0 failed
int dos_rename(const char* from, const char* to);     // 56h: 1 ok; fails if to exists

// Get free disk space (36h) of the current drive, where the tree file and
// a save's temporary file are made: the free clusters and the bytes of one
// cluster. A file takes whole clusters, however few of its bytes the last
// one holds. 1 on success; 0 when the drive gives no answer.
struct DosDiskSpace {
    uint32_t free_clusters;
    uint32_t cluster_bytes;
};
int dos_disk_space(DosDiskSpace* space);

// Whether the target's file system can have a directory of this name,
// spelled so: a tree file that names a directory otherwise is not the
// drive's (DOS takes only 8.3 names in upper case, and would find another
// directory under such a name). The root's "\" is not asked about.
int plat_dir_name_valid(const char* name);

// How a directory's name in the tree list matches the name these services
// give a directory (a component of the current directory's path: the len
// bytes at given), as a change of directory takes names. DOS_NAME_SAME for
// the same bytes; DOS_NAME_ALIKE for another spelling that a change of
// directory takes for the same directory (where names keep their case: the
// same name but for the case of A..Z, as a tree file written elsewhere has
// it); DOS_NAME_OTHER for any other name.
enum { DOS_NAME_OTHER, DOS_NAME_ALIKE, DOS_NAME_SAME };
int dos_name_match(const char* name, const char* given, size_t len);

// Get extended error (59h): the DOS error code of the last DOS call that
// failed. Asked right after the failure, before any other DOS call.
uint16_t dos_extended_error(void);
// The codes the program tells apart, and those the targets give for the
// machine's other failures.
enum {
    DOS_ERROR_FILE_NOT_FOUND = 0x02,
    DOS_ERROR_PATH_NOT_FOUND = 0x03,
    DOS_ERROR_TOO_MANY_OPEN_FILES = 0x04,
    DOS_ERROR_ACCESS_DENIED = 0x05,
    DOS_ERROR_INVALID_HANDLE = 0x06,
    DOS_ERROR_NOT_ENOUGH_MEMORY = 0x08,
    DOS_ERROR_NOT_SAME_DEVICE = 0x11,
    DOS_ERROR_NO_MORE_FILES = 0x12,
    DOS_ERROR_GENERAL_FAILURE = 0x1F,
    DOS_ERROR_FILE_EXISTS = 0x50
};

#endif
