// Consoles that record their output: RecordingConsole only records; a
// CaptureConsole is also installed in place of one of the engine's consoles
// for the lifetime of the object.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Platform/Console.h"

class RecordingConsole : public tagIConsole {
 public:
  void Output(const char* format, ...) override {
    char buf[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    text += buf;
  }
  std::string text;
};

class CaptureConsole final : public RecordingConsole {
 public:
  explicit CaptureConsole(tagIConsole** slot) : m_slot(slot), m_previous(*slot) { *slot = this; }
  ~CaptureConsole() override { *m_slot = m_previous; }
  CaptureConsole(const CaptureConsole&) = delete;
  CaptureConsole& operator=(const CaptureConsole&) = delete;

 private:
  tagIConsole** m_slot;
  tagIConsole* m_previous;
};
