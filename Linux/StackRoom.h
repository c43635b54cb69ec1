// How much of the calling thread's machine stack is left: what code whose
// recursion depth scripts decide checks before going deeper, so that a deep
// nesting becomes a script error instead of a crash.
#pragma once

#include <cstddef>

// Bytes between the caller's frame and the low end of its thread's stack;
// a very large number when the stack's extent cannot be read.
size_t Stack_BytesLeft();
