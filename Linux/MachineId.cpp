#include "Linux/MachineId.h"

#include <cstdio>
#include <cstring>

bool MachineId_ReadFrom(const char* path, char* out) {
  out[0] = '\0';
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return false;
  const size_t n = std::fread(out, 1, MACHINE_ID_SIZE - 1, f);
  std::fclose(f);
  out[n] = '\0';
  // The first line, without the spaces around it; a zero byte ends it too.
  size_t end = std::strcspn(out, "\r\n");
  while (end > 0 && (out[end - 1] == ' ' || out[end - 1] == '\t')) end--;
  size_t start = 0;
  while (start < end && (out[start] == ' ' || out[start] == '\t')) start++;
  std::memmove(out, out + start, end - start);
  out[end - start] = '\0';
  return out[0] != '\0';
}

bool MachineId_Read(char* out) { return MachineId_ReadFrom("/etc/machine-id", out); }
