// The screen while the drives are busy (from their first busy call to the
// next key wait): shown only now and then, and a drawing is due only just
// before it is shown, so that what is drawn until then is seen.
#include <time.h>

#include "../../platform.h"
#include "screen_image.h"
#include "terminal.h"

namespace {

struct BusyUpdates {
    bool drives_busy = false;
    // The screen is to be shown at the drives' next busy call.
    bool present_due = false;
    bool shown = false;  // once since the program started
    unsigned calls = 0;
    struct timespec last = {};
};
BusyUpdates busy;

}  // namespace

bool term_present() {
    busy.drives_busy = false;
    term_show();
    int cols, rows;
    terminal_size(&cols, &rows);
    return screen_image != nullptr && (cols != image_cols || rows != image_rows);
}

// Shows the screen while the drives are busy, at most every 50 ms: often
// enough for the scan's progress box to show the names it walks, seldom
// enough not to slow the walk. The clock is read only at every 16th call:
// a walk makes several calls per directory, each far shorter than 50 ms.
// When the time has come, the screen is shown at the call after, so that
// the walk, told by plat_screen_due, draws the name it is at in between.
void term_present_while_busy() {
    busy.drives_busy = true;
    if (busy.present_due) {
        busy.present_due = false;
        term_show();
        return;
    }
    if (busy.shown && ++busy.calls % 16 != 0) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long ms = (now.tv_sec - busy.last.tv_sec) * 1000LL + (now.tv_nsec - busy.last.tv_nsec) / 1000000;
    if (busy.shown && ms < 50) return;
    busy.last = now;
    busy.present_due = true;
    // The first time at once, so that the box shows as the walk begins.
    if (!busy.shown) term_show();
    busy.shown = true;
}

int plat_screen_due(void) { return !busy.drives_busy || busy.present_due; }
