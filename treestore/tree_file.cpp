// The tree file \TREEBASE.QVD in the root of the current drive: the magic
// "Q2", then one record per entry of the tree list in list order (2-byte
// little-endian level, a length byte counting the name's zero byte, the name
// and its zero byte).
//
// The file is read and written in large blocks through one static buffer,
// not record by record.
//
// A save writes a temporary file of this run's own and puts it in the tree
// file's place only once every byte of it is written and closed, so the tree
// file is always a whole tree or missing, whatever else happens:
// - no file is made unless the drive has the free clusters the whole tree
//   file takes, as it will be written: a full disk is not left to short
//   writes, since DOSBox's FAT drives, out of clusters, write a file's data
//   over the root directory and report it written;
// - the temporary file is made with create-new, which fails when the name
//   exists, so two runs saving at once never share a file, and a file or
//   directory of the user's is never opened, emptied or removed. The names
//   are \QVSAVE00.TMP, \QVSAVE01.TMP, ... \QVSAVEZZ.TMP: the first one free
//   is taken;
// - a root that takes no new file (FAT12 and FAT16 roots hold a fixed
//   number of entries: 224 on a floppy, 512 on a hard disk) gets the
//   temporary file in the first of its directories that takes one (DOSBox
//   takes none in a hidden or system directory), \DIR\QVSAVEnn.TMP, and
//   it is moved into the root in the entry that the old tree file, replaced
//   by any save, gives up. A rename in place would need no free entry on
//   DOS, but DOSBox's FAT drives make the new entry before they drop the
//   old one;
// - the old tree file is deleted and the temporary file renamed to it; the
//   rename fails when another run has put its own tree file there in
//   between, and that tree is whole too;
// - a run ended during its save leaves at most its temporary file; those are
//   never removed by a later run, which cannot tell them from the file of a
//   run still saving.
#include "treestore.h"

#include "../base/strings.h"
#include "tree_file_names.h"

enum {
    // The target's buffer size (qv_limits.h).
    IO_BUFFER_SIZE = TREE_IO_BUFFER,
    // The longest name kept, and the bytes of a name the fast copy reads.
    NAME_CHARS = NAME_FIELD - 1,
    MAGIC_BYTES = 2,
    // A record's level and length bytes, before its name and zero byte.
    RECORD_HEAD = 2 + 1,
    ENTRY_FIELD = NAME_IN_ENTRY + 1,
    // A length byte counts the name and its zero byte; 0 stands for 256,
    // the 255 bytes of the longest name a Linux file system has and a zero.
    LENGTH_WRAP = 256,
    // The longest record written: level, length, the name and a zero.
    RECORD_MAX = RECORD_HEAD + NAME_FIELD,
    // A temporary file's directory: one of the root's, whose name the
    // temporary file's path has room for.
    DIR_NAME_MAX = 12,
    // A temporary file's path, "\QVSAVE00.TMP" or "\DIR\QVSAVE00.TMP", with
    // its zero byte, and how many names there are: two digits
    // (tree_file_names.h).
    TEMP_PATH = 1 + DIR_NAME_MAX + 1 + sizeof TEMP_NAME,
    TEMP_BASE = sizeof TEMP_DIGITS - 1,
    TEMP_NAMES = TEMP_BASE * TEMP_BASE
};

// The bytes past the buffer's end let a name field be read whole wherever
// in the buffer its record lies.
static uint8_t io_buffer[IO_BUFFER_SIZE + ENTRY_FIELD];

// What the last load_or_scan did, for a target that acts on it once the run
// is over.
static struct TreeFileState {
    uint8_t loaded;  // 1: the tree came from the tree file; 0: from a walk
} state;

void tree_file_reset(void) { state = TreeFileState(); }

// Drives A: and B: hold no tree file: it is neither opened nor created.
static int tree_file_allowed(void) { return dos_get_drive() > 1; }

// ------------------------------------------------------------- reading ----

struct Reader {
    int handle;
    uint16_t pos;
    uint16_t len;
    uint8_t at_end;  // the last read came short: the file has no more bytes
    uint8_t failed;  // a read failed: what the file holds after it is unknown
};

// Refills the buffer once it has been used up; 0 when the file has ended.
static int reader_fill(Reader* r) {
    if (r->pos < r->len) return 1;
    if (r->at_end) return 0;
    int32_t got = dos_read(r->handle, io_buffer, IO_BUFFER_SIZE);
    // A short read is the end of the file; a failed one is not, and stops
    // the reading as well.
    if (got < IO_BUFFER_SIZE) r->at_end = 1;
    if (got < 0) r->failed = 1;
    r->pos = 0;
    r->len = got > 0 ? (uint16_t)got : 0;
    return r->len > 0;
}

static int read_byte(Reader* r, uint8_t* out) {
    if (!reader_fill(r)) return 0;
    *out = io_buffer[r->pos++];
    return 1;
}

// The name bytes a length byte states: 0 stands for 256.
static uint16_t stated_length(uint8_t length) { return length != 0 ? length : (uint16_t)LENGTH_WRAP; }

// Keeps at most NAME_CHARS of the count name bytes at from, up to the first
// zero byte, and ends them with a zero byte in name[NAME_FIELD].
static void keep_name(char* name, const uint8_t* from, uint16_t count) {
    int kept = 0;
    while (kept < count && kept < NAME_CHARS && from[kept] != 0) {
        name[kept] = (char)from[kept];
        kept++;
    }
    name[kept] = 0;
}

// One whole record: its level, and its name with a zero byte after at most
// NAME_CHARS bytes. Of the name bytes the record states, at most that many
// are kept, up to the first zero byte; all of them are read so that the next
// record is found where its writer put it. The name is either the record's
// own bytes in the buffer, valid until the next read, or a copy in
// name[NAME_FIELD]; either way 13 bytes from it may be read. Null when the
// file ends before the record does.
static const char* read_record(Reader* r, uint16_t* level, char* name) {
    // Most records lie whole in the buffer and are taken from it directly.
    if (r->len - r->pos >= 3) {
        const uint8_t* at = io_buffer + r->pos;
        uint16_t length = stated_length(at[2]);
        if (r->len - r->pos >= 3 + length) {
            *level = (uint16_t)(at[0] | (at[1] << 8));
            r->pos = (uint16_t)(r->pos + 3 + length);
            // A name that ends with its zero byte where the record does is
            // used where it lies.
            if (length <= NAME_FIELD && at[2 + length] == 0) return (const char*)(at + 3);
            keep_name(name, at + 3, length);
            return name;
        }
    }
    // A record across the end of the buffer goes byte by byte.
    uint8_t lo, hi, length_byte, ch;
    if (!read_byte(r, &lo) || !read_byte(r, &hi) || !read_byte(r, &length_byte)) return 0;
    *level = (uint16_t)(lo | (hi << 8));
    const uint16_t length = stated_length(length_byte);
    uint16_t got = 0;
    for (uint16_t i = 0; i < length; i++) {
        if (!read_byte(r, &ch)) return 0;
        if (got < NAME_CHARS) name[got++] = (char)ch;
    }
    keep_name(name, (const uint8_t*)name, got);
    return name;
}

// The drive-qualified path of an entry into path[DOS_PATH_MAX]; 0 when it
// does not fit.
static int path_of(const TreeNode* node, char* path) {
    path[0] = (char)('A' + dos_get_drive());
    path[1] = ':';
    path[2] = 0;
    // The names from the entry back to level 1, then put in order: each is
    // prepended by moving what is there.
    size_t used = 2;
    uint16_t wanted = node->level;
    for (const TreeNode* e = node; e != 0 && wanted > 0; e = e->prev) {
        if (e->level != wanted) continue;
        const char* name = tree_name(e);
        const size_t n = str_len(name);
        if (used + 1 + n + 1 > DOS_PATH_MAX) return 0;
        for (size_t i = used + 1; i-- > 2;) path[i + 1 + n] = path[i];
        path[2] = '\\';
        mem_copy(path + 3, name, n);
        used += 1 + n;
        wanted--;
    }
    return 1;
}

// A file an earlier build wrote holds names in a form it gave names it could
// not hold whole (plat_name_maybe_old_form), which the drive does not have:
// 1 when a name of the loaded tree may be of that form and the drive has no
// directory of that path. Such a file is walked again at once, as one that
// cannot be loaded; a directory whose real name only looks like such a form
// costs a look at the drive at each load, nothing more.
static int may_be_old(const TreeNode* e) {
    if (e->name[NAME_IN_ENTRY] != 0) return 0;  // longer than any such form
    for (const char* p = e->name; *p != 0; p++)
        if ((uint8_t)*p >= 0x80 || *p == '~') return 1;
    return 0;
}

static int holds_old_forms(void) {
    if (!TREE_OLD_FORMS || !tree_may_hold_old_forms()) return 0;
    for (const TreeNode* e = tree_head; e != 0; e = e->next) {
        if (e->level == 0 || !may_be_old(e) || !plat_name_maybe_old_form(tree_name(e))) continue;
        char path[DOS_PATH_MAX];
        if (!path_of(e, path)) return 1;
        DosFindRecord found;
        int there = dos_find_first(path, DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, &found);
        const int is_dir = there && (found.attr & DOS_ATTR_DIRECTORY) != 0;
        while (there) there = dos_find_next(&found);
        if (!is_dir) return 1;
    }
    return 0;
}

// Fills the tree list from the tree file. 1 when the list now holds the
// file's tree. 0 when there is no file, its magic is wrong, or it holds no
// whole first record of level 0 (a tree without its root), with the list
// untouched; then the drive has to be scanned. A file that ends inside a
// later record keeps the whole records before it. A read that fails after
// the root's record was taken leaves a tree with an unknown part missing,
// and a name the drive cannot have makes the file another target's: 0,
// with the list emptied, and the drive is scanned too.
int load_tree_file(void) {
    if (!tree_file_allowed()) return 0;
    Reader r;
    r.handle = dos_open_read(TREE_FILE_PATH);
    if (r.handle < 0) return 0;
    r.pos = 0;
    r.len = 0;
    r.at_end = 0;
    r.failed = 0;

    uint8_t q, two;
    uint16_t level;
    char name[NAME_FIELD] = {0};
    const char* entry = 0;
    if (!read_byte(&r, &q) || !read_byte(&r, &two) || q != 'Q' || two != '2' ||
        (entry = read_record(&r, &level, name)) == 0 || level != 0) {
        dos_close(r.handle);
        return 0;
    }
    tree_clear();
    tree_reserve_start();
    int names_valid = 1;
    do {
        tree_append_field(level, entry);  // a missing cell leaves the entry out
        entry = read_record(&r, &level, name);
        if (entry != 0 && !plat_dir_name_valid(entry)) names_valid = 0;
    } while (entry != 0 && names_valid);
    tree_reserve_release();
    dos_close(r.handle);

    // A tree after a failed read lacks what the file held beyond it; one
    // that names a directory as the drive could not is another target's;
    // one without memory even for the root is of no use; one of an earlier
    // build's short forms is walked again.
    if (r.failed || !names_valid || tree_head == 0 || tree_head->level != 0 || holds_old_forms()) {
        tree_clear();
        return 0;
    }
    return 1;
}

// ------------------------------------------------------------- writing ----

struct Writer {
    int handle;
    uint16_t len;
    uint8_t failed;
};

// Writes out the buffered bytes; any short or failed write marks the save
// as failed.
static void writer_flush(Writer* w) {
    if (w->len != 0 && !w->failed && dos_write(w->handle, io_buffer, w->len) != (int32_t)w->len)
        w->failed = 1;
    w->len = 0;
}

static void write_byte(Writer* w, uint8_t b) { io_buffer[w->len++] = b; }

// The bytes of an entry's name that its record holds.
static uint16_t name_length(const char* name) {
    uint16_t n = 0;
    while (n < NAME_CHARS && name[n] != 0) n++;
    return n;
}

// A name of 255 bytes gets the length byte 0 (256).
static void write_record(Writer* w, const TreeNode* node) {
    if (IO_BUFFER_SIZE - w->len < RECORD_MAX) writer_flush(w);
    const char* name = tree_name(node);
    const uint16_t n = name_length(name);
    write_byte(w, (uint8_t)(node->level & 0xFF));
    write_byte(w, (uint8_t)(node->level >> 8));
    write_byte(w, (uint8_t)((n + 1) % LENGTH_WRAP));
    for (uint16_t i = 0; i < n; i++) write_byte(w, (uint8_t)name[i]);
    write_byte(w, 0);
}

// 1 when the root holds an entry of that name, of any kind.
static int name_taken(const char* path) {
    DosFindRecord found;
    int taken = dos_find_first(path, 0xFF, &found);
    // The search is run to its end, so that the service can let it go.
    while (taken && dos_find_next(&found)) {
    }
    return taken;
}

enum { TEMP_MADE, TEMP_NO_NEW_FILE, TEMP_NO_FREE_NAME };

// Creates this run's temporary file in directory dir of the root ("" for
// the root itself) under the first name of the series that nothing has, and
// leaves its path in path[TEMP_PATH] and its handle in *handle. A name in use
// (a run saving now, a run ended mid-save, a file of the user's) is passed
// over; a name that is free and still cannot be created means the directory
// takes no new file, and the search ends.
static int create_temp_file_in(const char* dir, char* path, int* handle) {
    path[0] = '\\';
    path[1] = 0;
    if (dir[0] != 0) {
        str_append(path, TEMP_PATH, dir);
        str_append(path, TEMP_PATH, "\\");
    }
    char* name = path + str_len(path);
    str_append(path, TEMP_PATH, TEMP_NAME);
    for (int n = 0; n < TEMP_NAMES; n++) {
        name[TEMP_DIGITS_AT] = TEMP_DIGITS[n / TEMP_BASE];
        name[TEMP_DIGITS_AT + 1] = TEMP_DIGITS[n % TEMP_BASE];
        *handle = dos_create_new(path);
        if (*handle >= 0) return TEMP_MADE;
        if (!name_taken(path)) return TEMP_NO_NEW_FILE;
    }
    return TEMP_NO_FREE_NAME;
}

// The clusters of the tree file of the list: the magic and every record, in
// whole clusters of cluster_bytes (not 0). Counting stops past most, with
// most + 1.
static uint32_t tree_file_clusters(uint32_t cluster_bytes, uint32_t most) {
    uint32_t clusters = 0, bytes = MAGIC_BYTES;
    for (const TreeNode* node = tree_head; node != 0 && clusters <= most; node = node->next) {
        bytes += RECORD_HEAD + name_length(tree_name(node)) + 1;
        if (bytes >= cluster_bytes) {
            clusters += bytes / cluster_bytes;
            bytes %= cluster_bytes;
        }
    }
    if (clusters > most) return most + 1;
    return clusters + (bytes != 0);
}

// The temporary file goes into the root; when the root is full, into the
// first of its directories, in tree order, that takes it. A new entry there
// may take a cluster of its own, so a directory is tried only when a
// cluster is spare besides the file's; and only when there is an old tree
// file, whose entry in the full root the new one is to take. The handle;
// -1 for none.
static int create_temp_file(char* path, uint32_t spare_clusters) {
    int handle = -1;
    if (create_temp_file_in("", path, &handle) != TEMP_NO_NEW_FILE || spare_clusters == 0 ||
        !name_taken(TREE_FILE_PATH))
        return handle;
    const TreeNode* node = 0;
    if (tree_head != 0) node = tree_head->next;
    for (; node != 0; node = node->next)
        if (node->level == 1 && str_len(tree_name(node)) <= DIR_NAME_MAX &&
            create_temp_file_in(tree_name(node), path, &handle) == TEMP_MADE)
            return handle;
    return -1;
}

// Writes the tree list to the tree file. 1 when the whole file was written
// and is in place. 0 when nothing was written (drive A: or B:, a list that
// lacks entries, a drive without room for the whole file or without an
// answer about its room, no file could be created) or the save failed
// part-way (a failed or short write, a full disk, a failed close, the new
// file could not be put in place); this run's temporary file is then
// removed, so the next run never takes a part of a tree for the whole.
int save_tree_file(void) {
    // A tree that lost entries (to a full heap, or a directory the walk
    // could not read whole) is used for this run only: as the drive's tree
    // file it would stand for the drive in every later run.
    if (!tree_file_allowed() || tree_lost_entries()) return 0;
    DosDiskSpace space;
    if (!dos_disk_space(&space) || space.cluster_bytes == 0) return 0;
    uint32_t clusters = tree_file_clusters(space.cluster_bytes, space.free_clusters);
    if (clusters > space.free_clusters) return 0;
    char temp[TEMP_PATH];
    Writer w;
    w.handle = create_temp_file(temp, space.free_clusters - clusters);
    if (w.handle < 0) return 0;
    w.len = 0;
    w.failed = 0;

    write_byte(&w, 'Q');
    write_byte(&w, '2');
    for (const TreeNode* node = tree_head; node != 0 && !w.failed; node = node->next)
        write_record(&w, node);
    writer_flush(&w);
    if (!dos_close(w.handle)) w.failed = 1;
    if (w.failed) {
        dos_delete(temp);
        return 0;
    }
    // The old file may well be missing; only the rename tells.
    dos_delete(TREE_FILE_PATH);
    if (!dos_rename(temp, TREE_FILE_PATH)) {
        dos_delete(temp);
        return 0;
    }
    return 1;
}

void load_or_scan(void) {
    state.loaded = (uint8_t)load_tree_file();
    if (!state.loaded) rescan_tree();
    mark_last_children();
}

int tree_file_loaded(void) { return state.loaded; }

// A file of that name on drive A: or B: is not the program's and is left
// alone.
int forget_tree_file(void) {
    if (!tree_file_allowed()) return 1;
    dos_delete(TREE_FILE_PATH);
    // Gone, or never there: only an open tells.
    int handle = dos_open_read(TREE_FILE_PATH);
    if (handle < 0) return 1;
    dos_close(handle);
    return 0;
}
