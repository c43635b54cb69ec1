/*
 * Copies the machine id or a fixed fallback text into a memory-manager block, which the caller
 * then owns.
 */
#include "Files/Function/Qubo_DeviceId.h"

#include <cstring>

#include "Linux/MachineId.h"
#include "Platform/MemoryManager.h"

void OS_GetInfo(char** holder) {
  char id[MACHINE_ID_SIZE];
  const char* text = MachineId_Read(id) ? id : "NOT SUPPORTED";
  const size_t n = std::strlen(text);
  char* copy = static_cast<char*>(MEM_ALLOC(n + 1));
  std::memcpy(copy, text, n + 1);
  *holder = copy;
}
