// DOS paths on the host drives: a DOS directory path resolved, component by
// component, inside its drive's root, and the DOS services that read or
// change the current drive and directory.
#include "dos_paths.h"

#include <errno.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <new>

#include "../../common/dos_services.h"
#include "../../platform.h"
#include "../walk/read_ahead.h"
#include "directory_handoff.h"
#include "dos_errors.h"
#include "drive_table.h"
#include "file_services.h"

// The limits of DOS paths are the host's.
static_assert(DOS_PATH_MAX == PATH_MAX, "DOS paths as long as the host's");

namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }

// The listing of the directory at level: a running search's, with the index
// of the entry it delivered last, else one read now. Null when it cannot be
// read.
const Listing* listing_of(Level& level, long* last) {
    *last = -1;
    const Listing* running = running_listing(level.serial, last);
    static Listing scratch;
    if (running != nullptr) return running;
    return read_listing(level, &scratch) ? &scratch : nullptr;
}

}  // namespace

bool lookup_name(Level& level, const char* name, std::string* host, uint8_t* attr) {
    long last;
    const Listing* running = listing_of(level, &last);
    if (running == nullptr) return false;
    long i = running->find(name, last);
    if (i < 0) {
        errno = ENOENT;
        return false;
    }
    const ListEntry& e = running->entries[i];
    host->assign(running->host(e), e.host_len);
    *attr = e.attr;
    return true;
}

bool lookup_exact(Level& level, const char* name, uint8_t* attr) {
    long last;
    const Listing* listing = listing_of(level, &last);
    if (listing == nullptr) return false;
    long i = listing->find_exact(name, last);
    if (i < 0) {
        errno = ENOENT;
        return false;
    }
    *attr = listing->entries[i].attr;
    return true;
}

bool resolve_dir(const char* path, size_t len, Resolved* out) {
    discard_dir(out);
    out->drive = nullptr;
    // Nothing opened is kept; the reason is the DOS error.
    auto fail = [out](int host_errno) {
        uint16_t code = dos_error_for(host_errno);
        discard_dir(out);
        dos_failed(code);
        return false;
    };
    if (len > DOS_PATH_MAX - 1) return fail(ENAMETOOLONG);
    int letter = current_drive;
    size_t at = 0;
    if (len >= 2 && path[1] == ':') {
        letter = drive_of_letter(path[0]);
        at = 2;
    }
    if (letter < 0 || letter > 25 || !drive_table[letter].mapped) return fail(ENOENT);
    Drive& d = drive_table[letter];
    out->drive = &d;
    out->keep = d.levels.size();
    if (at < len && is_sep(path[at])) {
        out->keep = 1;
        at++;
    }
    while (at < len) {
        size_t end = at;
        while (end < len && !is_sep(path[end])) end++;
        const char* comp = path + at;
        size_t clen = end - at;
        at = end + 1;
        bool last_char_sep = end < len && end + 1 == len;
        if (clen == 0 || last_char_sep) return fail(ENOENT);  // "A\\B" or "A\": not a DOS path
        if (clen == 1 && comp[0] == '.') continue;
        if (clen == 2 && comp[0] == '.' && comp[1] == '.') {
            if (!out->added.empty()) {
                close_level(out->added.back());
                out->added.pop_back();
            } else if (out->keep > 1) {
                out->keep--;
            } else {
                return fail(ENOENT);  // ".." at the root fails, as in DOS
            }
            continue;
        }
        char name[NAME_FIELD];
        if (clen >= NAME_FIELD) return fail(ENOENT);
        std::memcpy(name, comp, clen);
        name[clen] = 0;
        if (out->added.empty() && out->keep < d.levels.size() && d.levels[out->keep].host == name) {
            out->keep++;  // back down the current path: already open
            continue;
        }
        // The level is named by the entry's own name, which a name in
        // another case was matched to.
        std::string host;
        uint8_t attr = 0;
        Level next;
        if (!lookup_name(out->top(), name, &host, &attr)) return fail(errno);
        if (!(attr & DOS_ATTR_DIRECTORY)) return fail(ENOTDIR);
        // The room first: a level once opened is never lost to a throw.
        out->added.reserve(out->added.size() + 1);
        if (!open_level(out->top(), host.c_str(), d, &next)) return fail(errno);
        out->added.push_back(std::move(next));
    }
    return true;
}

void commit_dir(Resolved* r) {
    Drive& d = *r->drive;
    close_levels(d.levels, r->keep);
    for (Level& l : r->added) d.levels.push_back(std::move(l));
    r->added.clear();
}

void discard_dir(Resolved* r) {
    for (Level& l : r->added) close_level(l);
    r->added.clear();
}

Resolved::~Resolved() { discard_dir(this); }

bool split_last(const char* path, size_t* dir_len, const char** last) {
    size_t len = std::strlen(path);
    size_t start = (len >= 2 && path[1] == ':') ? 2 : 0;
    size_t cut = len;
    while (cut > start && !is_sep(path[cut - 1])) cut--;
    if (cut == len) return false;
    *last = path + cut;
    // Keep the separator when it is the root's ("\NAME", "C:\NAME").
    *dir_len = (cut > start && cut - 1 > start) ? cut - 1 : cut;
    return true;
}

int dos_name_match(const char* name, const char* given, size_t len) {
    // Most names differ in their first bytes whatever their case.
    for (size_t i = 0; i < len; i++)
        if (name[i] == 0 || dos_upper((uint8_t)name[i]) != dos_upper((uint8_t)given[i])) return DOS_NAME_OTHER;
    if (name[len] != 0) return DOS_NAME_OTHER;
    if (std::memcmp(name, given, len) == 0) return DOS_NAME_SAME;
    // As a change of directory looks a tree file's name up (Listing::find):
    // a DOS name in upper case also stands for the name spelled alike.
    return dos_is_83_name(name) ? DOS_NAME_ALIKE : DOS_NAME_OTHER;
}

uint8_t dos_get_drive(void) { return (uint8_t)current_drive; }

int dos_get_cwd(char* buffer, uint16_t size) {
    if (buffer == nullptr || size == 0) return dos_failed(DOS_ERROR_GENERAL_FAILURE);
    return dos_service(0, [&] {
        const Drive& d = drive_table[current_drive];
        std::string s = dos_dir_text(d);
        if (!d.mapped || s.size() + 1 > size) {
            buffer[0] = 0;
            return dos_failed(d.mapped ? DOS_ERROR_PATH_NOT_FOUND : DOS_ERROR_GENERAL_FAILURE);
        }
        std::memcpy(buffer, s.c_str(), s.size() + 1);
        return 1;
    });
}

namespace {

int change_dir(const char* path) {
    if (path == nullptr) return dos_failed(DOS_ERROR_PATH_NOT_FOUND);
    return dos_service(0, [&] {
        Resolved r;
        if (!resolve_dir(path, std::strlen(path), &r)) return 0;
        // The room first, so that the change itself cannot fail.
        r.drive->levels.reserve(r.keep + r.added.size());
        commit_dir(&r);
        return 1;
    });
}

}  // namespace

int dos_chdir(const char* path) {
    int done = change_dir(path);
    note_dir_change(done != 0);
    return done;
}
