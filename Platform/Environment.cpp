/*
 * Looks up environment variables and gives fixed platform answers.
 */
#include "Platform/Environment.h"

#include <cstdlib>
#include <cstring>

#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

char* Platform_GetEnvironmentVariable(const char* name) {
  if (!name || !*name) return nullptr;
  const char* value = std::getenv(name);
  if (!value) return nullptr;
  // Copied because getenv's text belongs to the environment and later changes to it may overwrite
  // it.
  return String_Duplicate(value);
}

bool Platform_UsesBufferMirror() { return false; }

double OS_GetType() { return 0; }
double OS_GetDevice() { return -1; }
double OS_GetCPUDetails() { return 0; }
