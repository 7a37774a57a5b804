#include "fresh.h"

#include "../../browser/browser.h"
#include "../../platform/test/testplat.h"

// Resets the machine first, then the globals of the program.
void fresh_program() {
    tp::reset();
    reset_program_state();
}
