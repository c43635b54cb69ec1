// Placeholder error report until the full report lands: formats and throws.
#include "Files/Code/Error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

bool g_ErrorSuppress = false;
bool g_ErrorRaised = false;

void Error_Report(const char* format, ...) {
  if (g_ErrorSuppress) {
    g_ErrorRaised = true;
    return;
  }
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, "%s\n", text);
  QBTSLException e{};
  e.m_value.ptr = nullptr;
  e.m_value.flags = 0;
  e.m_value.kind = VALUE_UNDEFINED;
  throw e;
}
