// Test machine: in-memory drives A..Z and the DOS file-system services over
// them.
//
// Each drive is a tree of entries kept in the order they were added. Names
// are compared without regard to case, as DOS does, and reported in upper
// case; or, with host_names, compared and reported as they were given. A find record carries its whole search state (directory, position,
// mask, pattern) in its 21 state bytes, so searches on separate records never
// disturb each other and a copied record goes on from where it was.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

#include "../common/dos_name_rule.h"
#include "../common/dos_services.h"
#include "machine.h"
#include "testplat.h"

namespace tp {

bool host_names = false;
bool alike_names = false;
bool fail_create = false;
long disk_free_bytes = -1;
uint32_t cluster_bytes = 1;
bool fail_disk_space = false;
bool dos_name_rule = false;
bool dosbox_fat_dirs = false;
bool fail_write = false;
long fail_read_from = -1;
bool fail_close = false;
bool fail_rename = false;
bool fail_get_cwd = false;
size_t root_entry_limit = 0;
size_t find_path_limit = 0;
std::vector<std::string> no_entry_dirs;
std::vector<DirFailure> failing_dirs;
uint16_t extended_error = 0;
std::vector<std::string> dos_calls;
std::function<void(const std::string& call)> after_dos_call;
bool program_ended = false;

namespace {

struct Entry {
    std::string name;
    uint8_t attr = 0;
    std::string content;
    Entry* parent = nullptr;
    int drive = 0;
    uint32_t id = 0;   // unique over the life of the process, never reused
    uint32_t seq = 0;  // place in the parent; grows with each entry added there
    uint32_t next_seq = 1;
    std::vector<std::shared_ptr<Entry>> children;

    bool is_dir() const { return (attr & DOS_ATTR_DIRECTORY) != 0; }
    bool is_volume() const { return (attr & DOS_ATTR_VOLUME) != 0 && !is_dir(); }
    bool is_file() const { return !is_dir() && !is_volume(); }
};

struct Drive {
    std::shared_ptr<Entry> root;  // null: no such drive
    Entry* cwd = nullptr;
};

struct Handle {
    std::shared_ptr<Entry> file;
    size_t pos = 0;
    bool can_write = false;
    bool written = false;
};

// The drives and the open files and searches on them.
struct DriveState {
    Drive drives[26];
    int cur_drive = 2;
    std::map<uint32_t, std::weak_ptr<Entry>> entries_by_id;
    uint32_t last_id = 0;  // ids are never used twice, resets or not
    std::map<int, Handle> handles;
    std::vector<std::string> patterns;  // search patterns, by number
};
DriveState fs;

enum { FIRST_HANDLE = 5 };  // 0..4 are the standard handles under DOS

std::string upper(std::string s) {
    for (char& c : s) c = (char)dos_upper((uint8_t)c);
    return s;
}

// A name an entry can have: 1..12 characters (with host names, up to the
// longest name of the host), and not "." or "..".
bool entry_name(const std::string& name) {
    const size_t longest = host_names ? NAME_FIELD - 1 : 12;
    return !name.empty() && name.size() <= longest && name != "." && name != "..";
}

bool same_name(const std::string& a, const std::string& b) {
    return host_names ? a == b : upper(a) == upper(b);
}

// A name as the services report it.
std::string shown(const std::string& name) { return host_names ? name : upper(name); }

std::shared_ptr<Entry> new_entry(const std::string& name, uint8_t attr, int drive) {
    auto e = std::make_shared<Entry>();
    e->name = name;
    e->attr = attr;
    e->drive = drive;
    e->id = ++fs.last_id;
    fs.entries_by_id[e->id] = e;
    return e;
}

void attach(Entry* dir, const std::shared_ptr<Entry>& e) {
    e->parent = dir;
    e->drive = dir->drive;
    e->seq = dir->next_seq++;
    dir->children.push_back(e);
}

// A new entry at the end of directory dir.
Entry* add_entry(Entry* dir, const std::string& name, uint8_t attr) {
    auto e = new_entry(name, attr, dir->drive);
    attach(dir, e);
    return e.get();
}

std::shared_ptr<Entry> detach(Entry* e) {
    Entry* dir = e->parent;
    auto it = std::find_if(dir->children.begin(), dir->children.end(),
                           [e](const std::shared_ptr<Entry>& c) { return c.get() == e; });
    std::shared_ptr<Entry> kept = *it;
    dir->children.erase(it);
    e->parent = nullptr;
    return kept;
}

Drive& make_drive(int d) {
    Drive& drive = fs.drives[d];
    if (!drive.root) {
        drive.root = new_entry("", DOS_ATTR_DIRECTORY, d);
        drive.cwd = drive.root.get();
    }
    return drive;
}

// A named entry of a directory, "." and ".." not included; volume labels are
// no part of the path name space.
Entry* child(Entry* dir, const std::string& name) {
    for (auto& c : dir->children)
        if (!c->is_volume() && same_name(c->name, name)) return c.get();
    return nullptr;
}

std::string path_of(const Entry* e) {
    std::string path;
    for (; e && e->parent; e = e->parent) path = "\\" + shown(e->name) + path;
    return path;
}

std::string qualified_path_of(const Entry* e) {
    std::string rest = path_of(e);
    return std::string(1, (char)('A' + e->drive)) + ":" + (rest.empty() ? "\\" : rest);
}

// A path taken apart: the directory the last component is looked up in, and
// that component ("" when the path names a directory itself, as "C:\" or
// "..").
struct Parsed {
    bool ok = false;
    int drive = 0;
    Entry* dir = nullptr;
    std::string last;
};

// The components of a path after its drive and root, split at each
// backslash; one backslash at the end is ignored, and "" has none.
std::vector<std::string> components(std::string rest) {
    std::vector<std::string> parts;
    if (!rest.empty() && rest.back() == '\\') rest.pop_back();
    if (rest.empty()) return parts;
    size_t start = 0;
    for (;;) {
        size_t slash = rest.find('\\', start);
        parts.push_back(rest.substr(start, slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

// Walks all components but the last; the last is left for the caller, so
// that the same walk serves directories (chdir) and files (open, create).
// A path too long for the services, a missing drive or directory, an empty
// component or ".." above the root gives ok = false.
Parsed parse(const char* path) {
    Parsed p;
    if (!path) return p;
    size_t len = strnlen(path, DOS_PATH_MAX);
    if (len == 0 || len >= DOS_PATH_MAX) return p;
    std::string s(path, len);
    p.drive = fs.cur_drive;
    size_t at = 0;
    if (s.size() >= 2 && s[1] == ':') {
        p.drive = drive_of_letter(s[0]);
        if (p.drive < 0) return p;
        at = 2;
    }
    Drive& drive = fs.drives[p.drive];
    if (!drive.root) return p;
    p.dir = drive.cwd;
    if (at < s.size() && s[at] == '\\') {
        p.dir = drive.root.get();
        ++at;
    }
    std::vector<std::string> parts = components(s.substr(at));
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty()) return p;
        if (part == ".") continue;
        if (part == "..") {
            if (!p.dir->parent) return p;
            p.dir = p.dir->parent;
            continue;
        }
        Entry* next = child(p.dir, part);
        if (!next || !next->is_dir()) return p;
        p.dir = next;
    }
    if (!parts.empty()) {
        if (parts.back().empty()) return p;
        p.last = parts.back();
    }
    p.ok = true;
    return p;
}

Entry* find_entry(const char* path) {
    Parsed p = parse(path);
    if (!p.ok) return nullptr;
    if (p.last.empty() || p.last == ".") return p.dir;
    if (p.last == "..") return p.dir->parent;
    return child(p.dir, p.last);
}

// The directory a path names, or null.
Entry* find_dir(const char* path) {
    Entry* e = find_entry(path);
    return e && e->is_dir() ? e : nullptr;
}

std::shared_ptr<Entry> shared_of(Entry* e) {
    auto it = fs.entries_by_id.find(e->id);
    return it == fs.entries_by_id.end() ? nullptr : it->second.lock();
}

void check_name(const std::string& name, const std::string& path) {
    if (!entry_name(name))
        throw std::invalid_argument("not a name of 1..12 characters (with host names, of the host's length) in " + path);
}

// For the test helpers: the drive number of a letter or of a drive-qualified
// path; both throw on what a test cannot mean.
int helper_drive(char letter) {
    int d = drive_of_letter(letter);
    if (d < 0) throw std::invalid_argument("no such drive letter");
    return d;
}

int helper_drive(const std::string& path) {
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\')
        throw std::invalid_argument("not a drive-qualified path: " + path);
    int d = drive_of_letter(path[0]);
    if (d < 0) throw std::invalid_argument("no such drive: " + path);
    return d;
}

// For the test helpers: the parent directory of a new entry, made with all
// its missing ancestors; throws on a path a test cannot mean.
Entry* parent_for_new(const std::string& path, std::string* name) {
    Entry* dir = make_drive(helper_drive(path)).root.get();
    std::vector<std::string> parts = components(path.substr(3));
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        check_name(parts[i], path);
        Entry* next = child(dir, parts[i]);
        if (!next) next = add_entry(dir, parts[i], DOS_ATTR_DIRECTORY);
        else if (!next->is_dir()) throw std::invalid_argument("a file stands in the way of " + path);
        dir = next;
    }
    *name = parts.empty() ? std::string() : parts.back();
    return dir;
}

// Whether a drive-qualified path a test gave names the directory dir.
bool names_dir(std::string path, const Entry* dir) {
    if (path.size() > 3 && path.back() == '\\') path.pop_back();
    return same_name(path, qualified_path_of(dir));
}

bool no_entry(const Entry* dir) {
    for (const Entry* e = dir; e; e = e->parent)
        for (const std::string& listed : no_entry_dirs)
            if (names_dir(listed, e)) return true;
    return false;
}

// A hidden or system directory, which DOSBox's FAT drives can neither enter
// nor give a new entry, when the machine stands for one.
bool closed_dir(const Entry* dir) {
    return dosbox_fat_dirs && (dir->attr & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM)) != 0;
}

// Whether a service may add an entry to dir: not to a full root.
bool room_for_entry(const Entry* dir) {
    if (closed_dir(dir)) return false;
    return dir->parent != nullptr || root_entry_limit == 0 || dir->children.size() < root_entry_limit;
}

// The clusters a file of size bytes takes.
size_t clusters_of(size_t size) { return (size + cluster_bytes - 1) / cluster_bytes; }

// The failure set for the directory, for entering it or for searching it;
// null when there is none.
DirFailure* failure_of(const Entry* dir, bool entering) {
    for (DirFailure& f : failing_dirs)
        if (f.entering == entering && names_dir(f.dir, dir)) return &f;
    return nullptr;
}

// A directory service that fails with a DOS error code.
int fail_with(uint16_t code) {
    extended_error = code;
    return 0;
}

// One DOS service call: recorded in dos_calls as it starts, handed to
// after_dos_call once the service has done its work (when the guard goes
// out of scope, after the result is made).
class Call {
public:
    Call(const std::string& name, const std::string& arg)
        : text_(arg.empty() ? name : name + " " + arg) {
        dos_calls.push_back(text_);
    }
    ~Call() {
        if (after_dos_call) after_dos_call(text_);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

private:
    std::string text_;
};

std::string arg_text(const char* s) { return s ? std::string(s) : std::string("(null)"); }

Handle* handle_of(int handle) {
    auto it = fs.handles.find(handle);
    return it == fs.handles.end() ? nullptr : &it->second;
}

int open_handle(const std::shared_ptr<Entry>& file, bool can_write) {
    int h = FIRST_HANDLE;
    while (fs.handles.count(h)) ++h;
    Handle& handle = fs.handles[h];
    handle.file = file;
    handle.can_write = can_write;
    return h;
}

// ------------------------------------------------------------ search ----

// Layout of the search state in the first 21 bytes of a find record.
enum {
    ST_MAGIC = 0,     // 1 byte: a record filled by find first
    ST_DIR = 1,       // 4 bytes: id of the directory searched
    ST_STAGE = 5,     // 1 byte: 0 "." next, 1 ".." next, 2 entries
    ST_SEQ = 6,       // 4 bytes: place of the last entry delivered
    ST_MASK = 10,     // 1 byte: attribute mask
    ST_PATTERN = 11,  // 4 bytes: number of the pattern
    ST_COUNT = 15,    // 4 bytes: entries delivered
    STATE_MAGIC = 0xD7
};

// Hidden, system, directory and volume entries come only when the mask has
// their bit; other files always.
bool mask_allows(uint8_t attr, uint8_t mask) {
    const uint8_t special = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME;
    return (attr & special & ~mask) == 0;
}

void fill_record(DosFindRecord* r, const std::string& name, uint8_t attr, uint32_t size) {
    r->attr = attr;
    std::memset(r->time, 0, sizeof r->time);
    std::memset(r->date, 0, sizeof r->date);
    put32(r->size, size);
    std::memset(r->name, 0, sizeof r->name);
    std::string n = shown(name).substr(0, sizeof r->name - 1);
    std::memcpy(r->name, n.data(), n.size());
}

// Delivers the next entry after the position the record holds, and moves
// the position on. Entries added to the directory meanwhile come at the
// end; entries removed are skipped.
int search_entry(DosFindRecord* r);

// The next entry of the search, counted; a search set to fail does so once
// its count of entries is reached.
int search_next(DosFindRecord* r) {
    if (r->state[ST_MAGIC] != STATE_MAGIC) return fail_with(DOS_ERROR_NO_MORE_FILES);
    auto it = fs.entries_by_id.find(get32(r->state + ST_DIR));
    std::shared_ptr<Entry> dir = it == fs.entries_by_id.end() ? nullptr : it->second.lock();
    uint32_t count = get32(r->state + ST_COUNT);
    const DirFailure* failure = dir ? failure_of(dir.get(), false) : nullptr;
    if (failure && count >= (uint32_t)failure->times) {
        r->state[ST_MAGIC] = 0;
        return fail_with(failure->error);
    }
    if (!search_entry(r)) return fail_with(DOS_ERROR_NO_MORE_FILES);
    put32(r->state + ST_COUNT, count + 1);
    return 1;
}

int search_entry(DosFindRecord* r) {
    auto it = fs.entries_by_id.find(get32(r->state + ST_DIR));
    std::shared_ptr<Entry> dir = it == fs.entries_by_id.end() ? nullptr : it->second.lock();
    uint32_t pattern_no = get32(r->state + ST_PATTERN);
    if (!dir || !dir->is_dir() || pattern_no >= fs.patterns.size()) return 0;
    const std::string& pattern = fs.patterns[pattern_no];
    uint8_t mask = r->state[ST_MASK];
    bool in_tree = dir->parent != nullptr || fs.drives[dir->drive].root == dir;
    if (!in_tree) return 0;
    while (r->state[ST_STAGE] < 2) {
        uint8_t stage = r->state[ST_STAGE]++;
        const char* dots = stage == 0 ? "." : "..";
        if (dir->parent && mask_allows(DOS_ATTR_DIRECTORY, mask) && dos_pattern_match(pattern.c_str(), dots)) {
            fill_record(r, dots, DOS_ATTR_DIRECTORY, 0);
            return 1;
        }
    }
    // Places grow along the list, so the next entry is found by halving.
    uint32_t last = get32(r->state + ST_SEQ);
    auto from = std::upper_bound(
        dir->children.begin(), dir->children.end(), last,
        [](uint32_t seq, const std::shared_ptr<Entry>& c) { return seq < c->seq; });
    for (auto at = from; at != dir->children.end(); ++at) {
        const std::shared_ptr<Entry>& c = *at;
        put32(r->state + ST_SEQ, c->seq);
        if (!mask_allows(c->attr, mask) || !dos_pattern_match(pattern.c_str(), c->name.c_str())) continue;
        fill_record(r, c->name, c->attr, (uint32_t)c->content.size());
        return 1;
    }
    r->state[ST_MAGIC] = 0;  // the search is over
    return 0;
}

}  // namespace

// ------------------------------------------------------- test helpers ----

void add_dir(const std::string& path, uint8_t extra_attr) {
    std::string name;
    Entry* dir = parent_for_new(path, &name);
    if (name.empty()) return;  // a root
    check_name(name, path);
    if (Entry* e = child(dir, name)) {
        if (!e->is_dir()) throw std::invalid_argument("a file of that name exists: " + path);
        e->attr |= extra_attr;
        return;
    }
    add_entry(dir, name, (uint8_t)(DOS_ATTR_DIRECTORY | extra_attr));
}

void add_file(const std::string& path, const std::string& content, uint8_t attr) {
    std::string name;
    Entry* dir = parent_for_new(path, &name);
    check_name(name, path);
    if ((attr & (DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME)) != 0)
        throw std::invalid_argument("add_file takes no directory or volume attribute: " + path);
    Entry* e = child(dir, name);
    if (e && !e->is_file()) throw std::invalid_argument("a directory of that name exists: " + path);
    if (!e) e = add_entry(dir, name, attr);
    e->attr = attr;
    e->content = content;
}

void add_volume_label(char drive, const std::string& label) {
    int d = helper_drive(drive);
    if (label.empty() || label.size() > 12)
        throw std::invalid_argument("a volume label has 1..12 characters");
    Entry* root = make_drive(d).root.get();
    for (auto& c : root->children)
        if (c->is_volume()) {
            c->name = label;
            return;
        }
    add_entry(root, label, DOS_ATTR_VOLUME);
}

bool exists(const std::string& path) { return find_entry(path.c_str()) != nullptr; }

std::vector<std::string> dir_names(const std::string& path) {
    std::vector<std::string> names;
    if (Entry* dir = find_dir(path.c_str()))
        for (auto& c : dir->children) names.push_back(shown(c->name));
    return names;
}

bool is_dir(const std::string& path) { return find_dir(path.c_str()) != nullptr; }

std::string file_content(const std::string& path) {
    Entry* e = find_entry(path.c_str());
    return e && e->is_file() ? e->content : std::string();
}

void set_drive(char letter) {
    fs.cur_drive = helper_drive(letter);
    make_drive(fs.cur_drive);
}

void set_cwd(const std::string& path) {
    Drive& drive = make_drive(helper_drive(path));
    Entry* dir = find_dir(path.c_str());
    if (!dir) throw std::invalid_argument("no such directory: " + path);
    drive.cwd = dir;
}

char current_drive() { return (char)('A' + fs.cur_drive); }

std::string cwd_of(char drive) {
    int d = drive_of_letter(drive);
    if (d < 0 || !fs.drives[d].root) return std::string();
    return qualified_path_of(fs.drives[d].cwd);
}

int open_handles() { return (int)fs.handles.size(); }

void reset_drives() {
    const uint32_t last_id = fs.last_id;
    fs = DriveState();
    fs.last_id = last_id;
    make_drive(2);
    host_names = false;
    alike_names = false;
    fail_create = false;
    disk_free_bytes = -1;
    cluster_bytes = 1;
    fail_disk_space = false;
    dos_name_rule = false;
    dosbox_fat_dirs = false;
    fail_write = false;
    fail_read_from = -1;
    fail_close = false;
    fail_rename = false;
    fail_get_cwd = false;
    root_entry_limit = 0;
    find_path_limit = 0;
    no_entry_dirs.clear();
    failing_dirs.clear();
    extended_error = 0;
    dos_calls.clear();
    after_dos_call = nullptr;
    program_ended = false;
}

}  // namespace tp

// ------------------------------------------------------- DOS services ----

using namespace tp;

uint8_t dos_get_drive(void) {
    Call call("get_drive", "");
    return (uint8_t)fs.cur_drive;
}

int dos_get_cwd(char* buffer, uint16_t size) {
    Call call("get_cwd", "");
    if (fail_get_cwd || !buffer) return 0;
    std::string path = path_of(fs.drives[fs.cur_drive].cwd);
    if (!path.empty()) path.erase(0, 1);  // no leading backslash
    if (path.size() + 1 > size) return 0;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return 1;
}

int dos_chdir(const char* path) {
    Call call("chdir", arg_text(path));
    if (program_ended) return 0;
    Entry* dir = find_dir(path);
    if (!dir || no_entry(dir) || closed_dir(dir)) return fail_with(DOS_ERROR_PATH_NOT_FOUND);
    DirFailure* failure = failure_of(dir, true);
    if (failure && failure->entered++ >= failure->times) return fail_with(failure->error);
    fs.drives[dir->drive].cwd = dir;
    return 1;
}

int dos_find_first(const char* pattern, uint8_t attr_mask, DosFindRecord* record) {
    Call call("find_first", arg_text(pattern));
    if (program_ended) return 0;
    if (!record) return 0;
    std::memset(record->state, 0, sizeof record->state);
    Parsed p = parse(pattern);
    if (!p.ok || p.last.empty()) return fail_with(DOS_ERROR_PATH_NOT_FOUND);
    // A pattern with a directory part searches that directory, a bare one
    // the current directory of the current drive.
    Entry* dir = p.dir;
    // path_of gives "\A\B" for A\B and "" for the root: its length counts
    // the backslash before the pattern.
    // DOSBox answers such a search as it does a path that is not there.
    if (find_path_limit != 0 && path_of(dir).size() + p.last.size() >= find_path_limit)
        return fail_with(DOS_ERROR_PATH_NOT_FOUND);
    std::string wanted = upper(p.last);
    auto known = std::find(fs.patterns.begin(), fs.patterns.end(), wanted);
    uint32_t pattern_no = (uint32_t)(known - fs.patterns.begin());
    if (known == fs.patterns.end()) fs.patterns.push_back(wanted);
    record->state[ST_MAGIC] = STATE_MAGIC;
    put32(record->state + ST_DIR, dir->id);
    record->state[ST_STAGE] = 0;
    put32(record->state + ST_SEQ, 0);
    record->state[ST_MASK] = attr_mask;
    put32(record->state + ST_PATTERN, pattern_no);
    return search_next(record);
}

int dos_find_next(DosFindRecord* record) {
    Call call("find_next", "");
    if (program_ended) return 0;
    if (!record) return 0;
    return search_next(record);
}

int dos_open_read(const char* path) {
    Call call("open", arg_text(path));
    if (program_ended) return -1;
    Entry* e = find_entry(path);
    if (!e || !e->is_file()) return -1;
    return open_handle(shared_of(e), false);
}

int dos_create(const char* path) {
    Call call("create", arg_text(path));
    if (program_ended) return -1;
    if (fail_create) return -1;
    Parsed p = parse(path);
    if (!p.ok || !entry_name(p.last)) return -1;
    Entry* e = child(p.dir, p.last);
    if (e) {
        if (!e->is_file() || (e->attr & DOS_ATTR_READONLY)) return -1;
        e->content.clear();
        return open_handle(shared_of(e), true);
    }
    if (!room_for_entry(p.dir)) return -1;
    return open_handle(shared_of(add_entry(p.dir, shown(p.last), DOS_ATTR_ARCHIVE)), true);
}

int dos_create_new(const char* path) {
    Call call("create_new", arg_text(path));
    if (program_ended) return -1;
    if (fail_create) return -1;
    Parsed p = parse(path);
    if (!p.ok || !entry_name(p.last) || child(p.dir, p.last) || !room_for_entry(p.dir)) return -1;
    return open_handle(shared_of(add_entry(p.dir, shown(p.last), DOS_ATTR_ARCHIVE)), true);
}

int32_t dos_read(int handle, void* buffer, uint16_t count) {
    Call call("read", std::to_string(handle));
    if (program_ended) return -1;
    Handle* h = handle_of(handle);
    if (!h || (!buffer && count)) return -1;
    const std::string& content = h->file->content;
    size_t n = h->pos < content.size() ? std::min<size_t>(count, content.size() - h->pos) : 0;
    if (fail_read_from >= 0 && n > 0 && h->pos + n > (size_t)fail_read_from) return -1;
    if (n) std::memcpy(buffer, content.data() + h->pos, n);
    h->pos += n;
    return (int32_t)n;
}

// Bytes land in the file at once, so a test sees what a failed save left.
// Only growth of a file into new clusters uses up disk_free_bytes, a whole
// cluster at a time; space is never given back.
int32_t dos_write(int handle, const void* buffer, uint16_t count) {
    Call call("write", std::to_string(handle));
    if (program_ended) return -1;
    Handle* h = handle_of(handle);
    if (!h || !h->can_write || fail_write || (!buffer && count)) return -1;
    std::string& content = h->file->content;
    if (h->pos > content.size()) content.resize(h->pos, '\0');
    size_t n = count;
    const size_t had = clusters_of(content.size());
    if (disk_free_bytes >= 0) {
        // The file may end where its last cluster the free space allows ends.
        size_t end = (had + (size_t)disk_free_bytes / cluster_bytes) * cluster_bytes;
        if (h->pos + n > end) n = end > h->pos ? end - h->pos : 0;
    }
    content.replace(h->pos, std::min(n, content.size() - h->pos),
                    (const char*)buffer, n);
    h->pos += n;
    if (disk_free_bytes >= 0) disk_free_bytes -= (long)((clusters_of(content.size()) - had) * cluster_bytes);
    h->written = true;
    return (int32_t)n;
}

int dos_disk_space(DosDiskSpace* space) {
    Call call("disk_space", "");
    if (program_ended || fail_disk_space) return 0;
    space->cluster_bytes = cluster_bytes;
    space->free_clusters = disk_free_bytes < 0 ? UINT32_MAX : (uint32_t)((size_t)disk_free_bytes / cluster_bytes);
    return 1;
}

int plat_dir_name_valid(const char* name) { return !dos_name_rule || dos_name_valid(name); }

// The handle is given back even when the close fails.
int dos_close(int handle) {
    Call call("close", std::to_string(handle));
    if (program_ended) return 0;
    Handle* h = handle_of(handle);
    if (!h) return 0;
    bool failed = fail_close && h->written;
    fs.handles.erase(handle);
    return failed ? 0 : 1;
}

int dos_delete(const char* path) {
    Call call("delete", arg_text(path));
    if (program_ended) return 0;
    Entry* e = find_entry(path);
    if (!e || !e->is_file() || (e->attr & DOS_ATTR_READONLY)) return 0;
    detach(e);
    return 1;
}

int dos_rename(const char* from, const char* to) {
    Call call("rename", arg_text(from) + " " + arg_text(to));
    if (program_ended) return 0;
    if (fail_rename) return 0;
    Entry* e = find_entry(from);
    Parsed dst = parse(to);
    if (!e || !e->is_file() || !dst.ok || dst.drive != e->drive) return 0;
    if (!entry_name(dst.last)) return 0;
    if (child(dst.dir, dst.last)) return 0;
    if (dst.dir == e->parent) {  // keeps its place in the directory
        e->name = shown(dst.last);
        return 1;
    }
    if (!room_for_entry(dst.dir)) return 0;
    std::shared_ptr<Entry> kept = detach(e);
    kept->name = shown(dst.last);
    attach(dst.dir, kept);
    return 1;
}

int dos_name_match(const char* name, const char* given, size_t len) {
    const std::string a(name), b(given, len);
    if (a == b) return DOS_NAME_SAME;
    return alike_names && upper(a) == upper(b) ? DOS_NAME_ALIKE : DOS_NAME_OTHER;
}

uint16_t dos_extended_error(void) {
    Call call("extended_error", "");
    return extended_error;
}
