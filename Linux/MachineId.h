// The machine's device identifier: the first line of /etc/machine-id, the
// identifier the system makes once per installation.
#pragma once

#include <cstddef>

// The largest identifier kept, terminator included.
constexpr size_t MACHINE_ID_SIZE = 1024;

// Copies the identifier into out (MACHINE_ID_SIZE bytes) and answers true;
// false, with out empty, when the file cannot be read or its first line is
// empty.
bool MachineId_Read(char* out);
// The same from another file (the reading rule itself, for tests).
bool MachineId_ReadFrom(const char* path, char* out);
