// The Linux program itself, linked into the fault sweep under another name:
// the sweep runs it in a child process of its own, with the system-call
// table the sweep set up, where a run of the program binary would start with
// the shipped table.
#define main qv_program
#include "../../../platform/linux/main.cpp"
