// The machine's device identifier as the platform services hand it out: the
// installation's machine id, or "NOT SUPPORTED" when it cannot be read.
#pragma once

// Stores a new memory-manager text in *holder (what it held before is not
// freed); the caller frees it.
void OS_GetInfo(char** holder);
