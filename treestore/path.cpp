// The path of the highlighted entry (the path chain, its display and full
// forms) and the lookup of the working directory's entry at start.
#include "treestore.h"

#include "../browser/browser.h"
#include "../screen/screen.h"
#include "../base/strings.h"

PathLink* path_chain = 0;
char status_path[DOS_PATH_MAX] = {0};
char full_path[DOS_PATH_MAX] = {0};

struct ChainState {
    // Set when a cell of the last chain built could not be had: the chain
    // then lacks a name, and its path must not be used to change directory.
    uint8_t incomplete;
    // Set when the last cell pushed could not be had. The drive cell is
    // pushed last, so after build_path_chain this tells that the chain has
    // no drive.
    uint8_t last_push_failed;
};
static ChainState chain;

void path_reset(void) { chain = {}; }

enum { KEPT_IN_FRONT = 4 };

static const char DRIVE_TEMPLATE[3] = "X:";

void path_chain_free(void) {
    while (path_chain != 0) {
        PathLink* cell = path_chain;
        path_chain = cell->next;
        plat_free(cell);
    }
}

void path_chain_push(const char* name) {
    PathLink* cell = (PathLink*)plat_alloc(sizeof(PathLink));
    chain.last_push_failed = cell == 0;
    if (cell == 0) {
        chain.incomplete = 1;
        return;
    }
    if (str_len(name) < sizeof cell->name) {
        str_copy(cell->name, sizeof cell->name, name);
        cell->name[NAME_IN_ENTRY] = 0;
    } else {
        field_refer(cell->name, name);
    }
    cell->next = path_chain;
    path_chain = cell;
}

static void push_drive_cell(void) {
    char drive[3];
    mem_copy(drive, DRIVE_TEMPLATE, sizeof drive);
    drive[0] = (char)('A' + dos_get_drive());
    path_chain_push(drive);
}

// Walking back from cur_node, the first entry of each level below its own
// is its parent, its parent's parent and so on: each name is pushed in
// front, down to level 1. tree_head gets no cell.
void build_path_chain(void) {
    path_chain_free();
    chain.incomplete = 0;
    TreeNode* e = cur_node;
    for (uint16_t wanted = e->level; e != 0 && e != tree_head && wanted > 0;) {
        path_chain_push(tree_name(e));
        if (--wanted > 0) tree_seek_back(e, SEEK_EQUAL, wanted, &e);
    }
    push_drive_cell();
}

// Appends "\" and name to a path buffer; 0 (buffer unchanged) when it does
// not fit.
static int append_component(char* path, size_t size, const char* name) {
    size_t used = str_len(path);
    if (!str_append(path, size, "\\")) return 0;
    if (!str_append(path, size, name)) {
        path[used] = 0;
        return 0;
    }
    return 1;
}

// The chain's drive text and its first directory cell. A cell that could
// not be had is left out of the path text and nothing more: without the drive
// cell the text starts with the first directory's "\".
static const char* drive_text(void) { return chain.last_push_failed ? "" : path_name(path_chain); }
static const PathLink* first_directory(void) {
    return chain.last_push_failed ? path_chain : path_chain->next;
}

// The shortened form with the first front names kept.
static void abbreviate_keeping(int front) {
    status_path[0] = 0;
    if (path_chain == 0) return;
    str_copy(status_path, sizeof status_path, drive_text());
    const PathLink* cell = first_directory();
    for (int i = 0; i < front && cell != 0; i++, cell = cell->next)
        append_component(status_path, sizeof status_path, path_name(cell));
    str_append(status_path, sizeof status_path, "\\...");
    const PathLink* last = path_chain;
    while (last->next != 0) last = last->next;
    append_component(status_path, sizeof status_path, path_name(last));
}

// The shortened form of DOS names ends before the search field's last column
// (71 columns at most: the drive, four names, "\..." and the last). One of
// longer names that would not keeps fewer names in front, down to none, to
// fit the status field; what still does not fit is cut at the field's end
// with the cut mark.
void abbreviate_path(void) {
    abbreviate_keeping(KEPT_IN_FRONT);
    if (text_cells(status_path) <= geometry.search_last) return;
    for (int front = KEPT_IN_FRONT - 1; front >= 0 && text_cells(status_path) > geometry.status_cols; front--)
        abbreviate_keeping(front);
    if (text_cells(status_path) <= geometry.status_cols) return;
    int32_t used;
    const size_t keep = text_fit(status_path, geometry.status_cols - 1, &used);
    status_path[keep] = 0;
    str_append(status_path, sizeof status_path, plat_cut_mark());
}

void make_status_path(int shorten) {
    status_path[0] = 0;
    full_path[0] = 0;
    if (path_chain == 0) return;
    // The full form goes into full_path, which holds any path the system can
    // use; it stays empty when the path does not fit.
    const char* drive = drive_text();
    int fits = str_copy(full_path, sizeof full_path, drive);
    int32_t count = (int32_t)str_len(drive);
    const PathLink* cell = first_directory();
    if (cell == 0 && fits) fits = str_append(full_path, sizeof full_path, "\\");
    int32_t names = 0;
    for (; cell != 0; cell = cell->next, names++) {
        if (fits) fits = append_component(full_path, sizeof full_path, path_name(cell));
        count += text_cells(path_name(cell)) + 1;
    }
    if (!fits) full_path[0] = 0;
    // The display form: the full form while it fits status_path and is not
    // to be shortened (it would fill the status field and reach the search
    // field, and the shortened form leaves a name out or keeps five), else
    // the shortened form. The status field of 64 columns at 80 takes five
    // names before it fills; a narrower one can fill with fewer.
    // Long names fill the field with fewer: a path that would run past the
    // search field is shortened whatever its names.
    if ((shorten && count >= geometry.status_cols && (names > KEPT_IN_FRONT || count > geometry.search_last)) ||
        !fits || !str_copy(status_path, sizeof status_path, full_path))
        abbreviate_path();
    // A path that lacks a name is shown, but never used to change directory.
    if (chain.incomplete) full_path[0] = 0;
}

int locate_cwd(const char* dir) {
    if (str_len(dir) < 3) return 0;
    const char* rest = dir + 3;
    const TreeNode* from = tree_head;
    uint32_t from_position = 0;  // list position of from, tree_head being 0
    TreeNode* match = 0;
    uint32_t position = 0;       // list position of match
    uint32_t k = 1;
    for (;;) {
        size_t len = 0;
        while (rest[len] != 0 && rest[len] != '\\') len++;
        // An empty component (the root's "C:\", a closing "\") names no
        // directory: nothing to look for in the whole list.
        if (len == 0) return 0;
        // The first entry of the very name; failing that, the first whose
        // name a change of directory takes for the component all the same
        // (on a target whose names keep their case, a tree file written
        // elsewhere has them in upper case).
        match = 0;
        TreeNode* alike = 0;
        uint32_t alike_position = 0;
        position = from_position;
        for (const TreeNode* e = from; e != 0; e = e->next, position++) {
            if (e->level != k) continue;
            const int how = dos_name_match(tree_name(e), rest, len);
            if (how == DOS_NAME_SAME) {
                match = (TreeNode*)e;
                break;
            }
            if (how == DOS_NAME_ALIKE && alike == 0) {
                alike = (TreeNode*)e;
                alike_position = position;
            }
        }
        if (match == 0) {
            match = alike;
            position = alike_position;
        }
        if (match == 0) return 0;
        if (rest[len] == 0) break;
        rest += len + 1;
        from = match->next;
        from_position = position + 1;
        k++;
    }
    const uint32_t lead = (uint32_t)geometry.lead_rows;
    if (position <= lead) {
        top_node = tree_head;
        cur_row = (int16_t)(position + geometry.top_row);
    } else {
        top_node = tree_step(match, -(int32_t)lead);
        cur_row = (int16_t)(lead + geometry.top_row);
    }
    cur_node = match;
    return 1;
}
