/*
 * Holds the option record and the parameter list, which owns copies of its words until
 * Parameter_Clear frees them.
 */
#include "Platform/EngineOptions.h"

#include <cstring>

#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

EngineOptions g_EngineOptions;

namespace {
char* s_params[COMMANDLINE_MAX_PARAMETERS];
int s_paramCount = 0;
}  // namespace

void Parameter_Append(const char* word) {
  if (s_paramCount >= COMMANDLINE_MAX_PARAMETERS) return;
  s_params[s_paramCount++] = String_Duplicate(word);
}

void Parameter_Clear() {
  for (int i = 0; i < s_paramCount; ++i) MEM_FREE(s_params[i]);
  s_paramCount = 0;
}

int Parameter_Count() { return s_paramCount; }

const char* Parameter_String(int i) {
  if (i < 0 || i >= s_paramCount) return nullptr;
  // The list keeps ownership: the pointer is good only until the next Parameter_Clear.
  return s_params[i];
}
