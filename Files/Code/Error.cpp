// Placeholder error report until the full report lands: formats and throws.
#include "Files/Code/Error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

bool g_ErrorSuppress = false;
bool g_ErrorRaised = false;

namespace {
char s_lastText[1024];
}

const char* Error_LastReportText() { return s_lastText; }

void Error_Report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(s_lastText, sizeof s_lastText, format, args);
  va_end(args);
  if (g_ErrorSuppress) {
    g_ErrorRaised = true;
    return;
  }
  QBTSLException e{};
  e.m_value.ptr = nullptr;
  e.m_value.flags = 0;
  e.m_value.kind = VALUE_UNDEFINED;
  throw e;
}
