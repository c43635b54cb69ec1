// Consoles: the printf-style log outputs of the engine.
#pragma once

#include <cstdarg>
#include <cstdint>

struct tagIConsole {
  virtual ~tagIConsole() = default;
  virtual bool Hook(int, int) { return true; }
  virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// The three engine-wide consoles (never null once static set-up has run).
extern tagIConsole* g_LoaderConsole;   // loader progress; silent unless "-debugoutput"
extern tagIConsole* g_ReleaseConsole;  // main console: messages every build shows
extern tagIConsole* g_DebugConsole;    // script debug messages and engine diagnostics

// Discards everything.
struct DummyConsole : tagIConsole {
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {}
};

// Standard output, the debugger output, the remote debugger and one output file.
// Selector 1 appends to the "-debugoutput" file, selector 0 to the "-output" file.
// Lines are cut to 4095 characters for every target but the plain standard output
// of legacy mode.
struct TConsole : tagIConsole {
  static constexpr int kLineSize = 4096;

  constexpr explicit TConsole(int selector) : m_selector(selector) {}
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  void OutputV(const char* format, va_list args);

  int m_reserved = 0;
  int m_selector;
};

// Collects the text into a growing memory-manager block (error reports).
struct TErrStreamConsole : tagIConsole {
  static constexpr int kStartCapacity = 102400;

  TErrStreamConsole();
  ~TErrStreamConsole() override;
  TErrStreamConsole(const TErrStreamConsole&) = delete;
  TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  const char* GetText() const { return m_text ? m_text : ""; }
  int GetLength() const { return m_length; }

  int32_t m_capacity = 0;
  char* m_text = nullptr;
  int32_t m_length = 0;
};

// The remote debugger's console text: TConsole hands each line to it while
// g_DebuggerConnected is set. The debugger link sets both when a debugger
// connects; null (the default) drops the lines.
using ConsoleDebuggerSink = void (*)(const char* text);
extern ConsoleDebuggerSink g_ConsoleDebuggerSink;

// "-debugoutput": the loader console becomes a copy of the main console.
void Console_RouteLoaderToMain();

// A warning on the main console: "WARNING: " followed by the formatted text.
void Console_Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Static set-up steps of the consoles (loader console; main and debug consoles).
void Console_SetupLoader();
void Console_TearDownLoader();
void Console_SetupMainAndDebug();
void Console_TearDownMainAndDebug();
