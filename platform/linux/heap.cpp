// Heap of the Linux target.
#include <cstdlib>

#include "../platform.h"

void* plat_alloc(size_t size) { return std::malloc(size); }
void plat_free(void* block) { std::free(block); }
