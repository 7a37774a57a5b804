// Test machine: back to a clean machine between tests.
#include "machine.h"
#include "testplat.h"

void tp::reset() {
    reset_screen();
    reset_keys();
    reset_heap();
    reset_output();
    reset_drives();
}
