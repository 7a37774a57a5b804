// Internal interface between the parts of the test machine.
#ifndef QV_TESTPLAT_MACHINE_H
#define QV_TESTPLAT_MACHINE_H

namespace tp {

// Each part back to its state on a clean machine; reset() calls them all.
void reset_screen();
void reset_keys();
void reset_heap();
void reset_output();
void reset_drives();

}  // namespace tp

#endif
