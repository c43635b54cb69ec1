// The engine consoles and their routing to standard output, the debugger
// output, the remote debugger and the output files.
#include "Platform/Console.h"

#include <cstdio>
#include <cstring>

#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"

namespace {

// Console objects live for the whole process and are never destroyed, so a
// line written late at exit still finds a valid object.
template <class T>
union Immortal {
  T value;
  template <class... Args>
  constexpr explicit Immortal(Args... args) : value(args...) {}
  // T has a virtual destructor, so the union's own would be deleted without this one; its empty
  // body leaves value undestroyed at exit.
  ~Immortal() {}
};

// constinit guarantees that these objects are built before any dynamic initialiser runs, so
// constructors of other globals can already print.
constinit Immortal<DummyConsole> s_loaderDummy;
constinit Immortal<TConsole> s_loaderAsMain(1);
constinit Immortal<TConsole> s_mainConsole(1);
constinit Immortal<TConsole> s_debugConsole(0);
// What the consoles become after their tear-down: silent.
constinit Immortal<DummyConsole> s_bareConsole;

void AppendToFile(const char* fileName, const char* text, size_t length) {
  if (!fileName || !*fileName) return;
  // The file is opened and closed for each piece of text, so lines already written survive a later
  // crash of the process.
  FILE* f = std::fopen(fileName, "a+");
  if (!f) return;  // a file that cannot be opened is skipped
  std::fwrite(text, 1, length, f);
  std::fclose(f);
}

// Copies the text with each CR LF and LF CR pair made a single LF.
size_t CollapseLineBreaks(const char* in, size_t length, char* out) {
  size_t n = 0;
  for (size_t i = 0; i < length; ++i) {
    const char c = in[i];
    // A matched pair is consumed whole, so CR LF CR LF gives two line feeds; a lone CR is copied
    // unchanged.
    if (i + 1 < length && ((c == '\r' && in[i + 1] == '\n') || (c == '\n' && in[i + 1] == '\r'))) {
      out[n++] = '\n';
      ++i;
      continue;
    }
    out[n++] = c;
  }
  // The text never grows, so out needs at most length + 1 bytes; a full line of 4095 characters
  // just fits a kLineSize buffer.
  out[n] = '\0';
  return n;
}

}  // namespace

tagIConsole* g_LoaderConsole = &s_loaderDummy.value;
tagIConsole* g_ReleaseConsole = &s_mainConsole.value;
tagIConsole* g_DebugConsole = &s_debugConsole.value;
ConsoleDebuggerSink g_ConsoleDebuggerSink = nullptr;

void TConsole::Output(const char* format, ...) {
  va_list args;
  va_start(args, format);
  OutputV(format, args);
  va_end(args);
}

void TConsole::OutputV(const char* format, va_list args) {
  if (!format) return;
  const bool layerMode = g_LayerMode;
  if (!layerMode) {
    // vfprintf uses up the list it is given, so it gets a copy and args stays usable for vsnprintf
    // below.
    va_list copy;
    va_copy(copy, args);
    std::vfprintf(stdout, format, copy);
    va_end(copy);
  }

  char line[kLineSize];
  int written = std::vsnprintf(line, sizeof line, format, args);
  // A negative result is a formatting error; the line becomes empty so that the targets below
  // never read an unset buffer.
  if (written < 0) {
    line[0] = '\0';
    written = 0;
  }
  // vsnprintf returns the length of the uncut text: for 5000 characters written is 5000, but the
  // buffer holds only 4095 and the terminator.
  const size_t length = written >= kLineSize ? size_t(kLineSize - 1) : size_t(written);

  if (g_DebuggerConnected && g_ConsoleDebuggerSink) g_ConsoleDebuggerSink(line);
  if (g_OutputDebugString) {
    std::fwrite(line, 1, length, stderr);
    std::fflush(stderr);
  }
  if (m_selector == 1) {
    if (g_DebugOutputToFile) AppendToFile(g_DebugOutputFileName, line, length);
  } else {
    if (g_OutputToFile) AppendToFile(g_OutputFileName, line, length);
  }
  if (layerMode) {
    char collapsed[kLineSize];
    const size_t n = CollapseLineBreaks(line, length, collapsed);
    std::fwrite(collapsed, 1, n, stdout);
  }
  std::fflush(stdout);
}

TErrStreamConsole::TErrStreamConsole() {
  m_text = static_cast<char*>(MEM_ALLOC_CLEAR(kStartCapacity));
  // After a failed allocation the capacity of 0 sends the first Output into its growth branch.
  m_capacity = m_text ? kStartCapacity : 0;
}

TErrStreamConsole::~TErrStreamConsole() {
  MEM_FREE(m_text);
  m_text = nullptr;
  m_capacity = 0;
  m_length = 0;
}

void TErrStreamConsole::Output(const char* format, ...) {
  if (!format) return;
  char piece[16384];
  va_list args;
  va_start(args, format);
  int written = std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  if (written <= 0) return;
  const int32_t length = written >= int(sizeof piece) ? int32_t(sizeof piece - 1) : written;

  // The margin of 2 keeps room for the terminator. With 102300 characters held and 98 to add, the
  // sum reaches 102400, so the block grows to 102400 + 98 + 1024 = 103522.
  if (m_length + length + 2 >= m_capacity) {
    const int32_t capacity = m_capacity + length + 1024;
    char* grown = static_cast<char*>(MEM_REALLOC(m_text, size_t(capacity)));
    // The new piece is dropped, while m_text, m_capacity and m_length keep their old values.
    if (!grown) return;
    m_text = grown;
    m_capacity = capacity;
  }
  std::memcpy(m_text + m_length, piece, size_t(length));
  m_length += length;
  m_text[m_length] = '\0';
}

void Console_RouteLoaderToMain() { g_LoaderConsole = &s_loaderAsMain.value; }

void Console_Warning(const char* format, ...) {
  if (!format) return;
  static constexpr char kPrefix[] = "WARNING: ";
  char line[TConsole::kLineSize];
  std::memcpy(line, kPrefix, sizeof kPrefix);
  va_list args;
  va_start(args, format);
  // Writing starts at index 9, over the prefix's terminator, which leaves 4087 bytes for the text
  // and its own terminator.
  std::vsnprintf(line + sizeof kPrefix - 1, sizeof line - (sizeof kPrefix - 1), format, args);
  va_end(args);
  // The finished line goes through "%s" because percent signs in it must not be read as format
  // specifiers again.
  g_ReleaseConsole->Output("%s", line);
}

// Selects the silent console, so a call after Console_RouteLoaderToMain undoes that routing.
void Console_SetupLoader() { g_LoaderConsole = &s_loaderDummy.value; }
void Console_TearDownLoader() { g_LoaderConsole = &s_bareConsole.value; }

void Console_SetupMainAndDebug() {
  g_ReleaseConsole = &s_mainConsole.value;
  g_DebugConsole = &s_debugConsole.value;
}
void Console_TearDownMainAndDebug() {
  g_ReleaseConsole = &s_bareConsole.value;
  g_DebugConsole = &s_bareConsole.value;
}
