#include "Platform/Environment.h"

#include <cstdlib>
#include <cstring>

#include "Platform/MemoryManager.h"

char* Platform_GetEnvironmentVariable(const char* name) {
  if (!name || !*name) return nullptr;
  const char* value = std::getenv(name);
  if (!value) return nullptr;
  const size_t length = std::strlen(value);
  auto* copy = static_cast<char*>(MEM_ALLOC(length + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, value, length + 1);
  return copy;
}

bool Platform_UsesBufferMirror() { return false; }

double OS_GetType() { return 0; }
double OS_GetDevice() { return -1; }
double OS_GetCPUDetails() { return 0; }
