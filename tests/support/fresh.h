// A fresh machine and a freshly started program for each test.
#ifndef QV_TESTS_FRESH_H
#define QV_TESTS_FRESH_H

// tp::reset(), then every global of the program back to the value it has at
// load (lists dropped without touching the heap counters), with the
// screen's size and layout taken from the machine.
void fresh_program();

#endif
