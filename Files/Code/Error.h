// The run-time error report: the one way engine code reports an error.
// Unless errors are suppressed, Error_Report throws QBTSLException.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

extern bool g_ErrorSuppress;
extern bool g_ErrorRaised;

// Formats the text and reports it; returns only while g_ErrorSuppress is set.
void Error_Report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The formatted text of the most recent report (thrown or suppressed).
const char* Error_LastReportText();

// The exception thrown for script errors and script-level throw: holds the thrown value.
class QBTSLException {
 public:
  RValue m_value;
};
