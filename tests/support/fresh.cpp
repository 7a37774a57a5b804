#include "fresh.h"

#include "../../browser/browser.h"
#include "../../platform/test/testplat.h"
#include "../../screen/screen.h"

void fresh_program() {
    tp::reset();
    reset_program_state();
    // The screen's size and layout as the program takes them when it paints
    // its first screen, so that the parts that place things on the screen
    // can be run on their own. The screen memory itself is taken by the
    // program as at load, and the machine keeps no record of it.
    detect_video();
    take_geometry();
    video_base = 0;
    tp::bios_calls.clear();
}
