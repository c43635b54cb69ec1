// The out-of-memory handler: when the C runtime cannot satisfy an allocation
// (operator new, or a heap block of the memory manager) the program tells
// the user, prints the size that failed and ends with exit code -1.
#pragma once

#include <cstddef>

// Installs the handler for operator new and the memory manager, then sets up
// the memory manager (its pools and lock). Returns 0.
int OutOfMemory_Install();
// Calls MemoryManager_Term; returns 0.
int MemoryManager_TermEntry();
// The handler: unless the run is "-headless" or "-noerrors", a message box "Out of Memory!"
// captioned "Fatal Memory Error"; then "Out of Memory allocating %zu bytes\n"
// on standard output and exit(-1). Size 0 when the caller has none to give.
[[noreturn]] void OutOfMemory(size_t size);
