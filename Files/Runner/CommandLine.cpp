// The command line reader: words, switches and the parameter list.
#include "Files/Runner/CommandLine.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Files/Debug/Debug_Connection.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"
#include "Platform/Timing.h"

namespace {

// The one buffer all readers fill: a pointer to it shows the next word as soon as another is read,
// so a value must be copied or used before that.
char s_word[COMMANDLINE_WORD_SIZE];

// Replaces a text setting by a copy of the word (the old copy is freed first).
void SetText(char** setting, const char* word) {
  // The old text is freed before the copy is made, so word must not point into the setting's
  // current text.
  if (*setting) MEM_FREE(*setting);
  *setting = String_DuplicateBytes(word, std::strlen(word));
}

// Puts only these settings back. Others, such as Trace or the text settings, keep their value
// through a new parse until a switch changes them.
void ResetPerParse() {
  g_EngineOptions.ExternalCallsSuppressed = false;
  g_EngineOptions.InputRecord = false;
  g_EngineOptions.InputPlayback = false;
  g_CodeExecutionEnabled = true;
  g_EngineOptions.AudioOn = true;
  g_EngineOptions.InAWindow = false;
  g_EngineOptions.DebugOverlayFlags = 0;
}

// A decimal integer; anything that is not a number gives 0, and values past
// the int range are clamped.
int ReadNumber(const char* word) {
  errno = 0;
  char* end = nullptr;
  // Reading stops at the first character that does not belong to the number, so "12abc" gives 12.
  long value = std::strtol(word, &end, 10);
  if (end == word) return 0;
  // Where long has 64 bits, 3000000000 fits it and is cut here; beyond long, strtol gives
  // LONG_MAX, which is cut the same way.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Where the words come from: a text read with quotes, or a list of words.
struct WordSource {
  virtual ~WordSource() = default;
  virtual bool AtEnd() const = 0;
  // Reads the next word into s_word (empty at the end) and appends it to the
  // parameter list when there was one.
  virtual void Next() = 0;
};

struct TextSource final : WordSource {
  const char* text;
  const char* pos;
  TextSource(const char* t) : text(t), pos(t) {}
  // Blanks after the last word are not yet the end: one more Next runs, gives an empty word and
  // appends nothing.
  bool AtEnd() const override { return *pos == '\0'; }
  void Next() override { pos = CommandLine_NextWord(pos, text); }
};

struct ListSource final : WordSource {
  int count;
  const char* const* words;
  int index = 0;
  ListSource(int c, const char* const* w) : count(c), words(w) {}
  bool AtEnd() const override { return index >= count; }
  void Next() override {
    s_word[0] = '\0';
    // A switch that ends the list therefore gets an empty text as its argument.
    if (index >= count) return;
    const char* word = words[index++];
    // A null entry counts as an empty word and still takes its place in the parameter list.
    if (!word) word = "";
    size_t length = std::strlen(word);
    if (length > COMMANDLINE_WORD_SIZE - 1) length = COMMANDLINE_WORD_SIZE - 1;
    std::memcpy(s_word, word, length);
    s_word[length] = '\0';
    Parameter_Append(s_word);
  }
};

// The launch address "dozereda://abc/" or "dozereda:abc" keeps "abc".
void SetLaunchAddress(const char* word) {
  const char* rest = word + std::strlen("dozereda:");
  if (std::strncmp(rest, "//", 2) == 0) rest += 2;
  size_t length = std::strlen(rest);
  if (length > 0 && rest[length - 1] == '/') --length;
  if (g_EngineOptions.LaunchArguments) MEM_FREE(g_EngineOptions.LaunchArguments);
  g_EngineOptions.LaunchArguments = String_DuplicateBytes(rest, length);
}

// Handles one switch per turn. A switch with a value reads it within the same turn, so the value
// is not itself tested as a switch: "-game -debug" makes "-debug" the game file path.
void ParseFrom(WordSource& source) {
  while (!source.AtEnd()) {
    source.Next();
    // This points at the shared buffer, not at a copy: once argument() has run, w shows the value.
    // The else-if chain keeps later name tests from seeing it.
    const char* w = s_word;
    auto is = [w](const char* name) { return std::strcmp(w, name) == 0; };
    auto argument = [&source]() -> const char* {
      source.Next();
      return s_word;
    };

    if (is("-debug")) {
      // The order of words matters: "-debug -game x" takes effect if no path was set before the
      // parse, while "-game x -debug" does nothing here.
      if (g_EngineOptions.GameFilePath.empty()) {
        g_EngineOptions.DebugOverlayFlags = 2;
        Physics_InstallErrorHook();
      }
    } else if (is("-trace")) {
      g_EngineOptions.Trace = true;
    } else if (is("-vmtrace")) {
      g_EngineOptions.VMTrace = true;
    } else if (is("-ext")) {
      g_EngineOptions.ExternalCallsSuppressed = true;
    } else if (is("-noerrors")) {
      g_ErrorDialogsEnabled = false;
    } else if (is("-oldexec")) {
      g_CodeExecutionEnabled = false;
    } else if (is("-noaudio")) {
      g_EngineOptions.AudioOn = false;
    } else if (is("-inawindow")) {
      g_EngineOptions.InAWindow = true;
    } else if (is("-minidump")) {
      g_EngineOptions.CrashDumps = true;
      g_EngineOptions.CrashDumpFull = false;
    } else if (is("-fullminidump")) {
      g_EngineOptions.CrashDumps = true;
      g_EngineOptions.CrashDumpFull = true;
    } else if (is("-outputdebugstring")) {
      g_OutputDebugString = true;
    } else if (is("-minidumpdir")) {
      SetText(&g_EngineOptions.CrashDumpFolder, argument());
    } else if (is("-game")) {
      g_EngineOptions.GameFilePath = argument();
    } else if (is("-exit")) {
      SetText(&g_EngineOptions.ExitFilePath, argument());
    } else if (is("-dir")) {
      SetText(&g_EngineOptions.DirSetting, argument());
    } else if (is("-qbdebugpath")) {
      SetText(&g_EngineOptions.QbDebugPath, argument());
    } else if (is("-record")) {
      g_EngineOptions.InputRecord = true;
      // Shares its path setting with "-playback": when both are given, the later path replaces the
      // earlier one.
      SetText(&g_EngineOptions.InputFilePath, argument());
    } else if (is("-steam")) {
      g_EngineOptions.ExternalCallsOff = true;
    } else if (is("-software") || is("-intel") || is("-vanillaGFX") || is("-compresstextures") ||
               is("-runTest")) {
      // Accepted; no effect.
    } else if (is("-audiodebug")) {
      // Adds to the flags already set: "-debug -audiodebug" gives 0x12 when "-debug" takes effect.
      g_EngineOptions.DebugOverlayFlags |= 0x10;
    } else if (is("-debugger")) {
      const std::string target = argument();
      if (!DebugConnection_SetTarget(target.c_str()))
        g_ReleaseConsole->Output("-debugger: \"%s\" is not [host:]port\n", target.c_str());
    } else if (is("-networkdebug")) {
      g_EngineOptions.NetworkDebug = true;
    } else if (is("-playback")) {
      g_EngineOptions.InputPlayback = true;
      SetText(&g_EngineOptions.InputFilePath, argument());
    } else if (is("-output")) {
      SetText(&g_OutputFileName, argument());
      g_OutputToFile = true;
    } else if (is("-debugoutput")) {
      SetText(&g_DebugOutputFileName, argument());
      g_DebugOutputToFile = true;
      Console_RouteLoaderToMain();
    } else if (is("-headless")) {
      g_HeadlessRun = true;
      g_EngineOptions.NoMainLoop = true;
      g_EngineOptions.CrashDumps = true;
      // Also undoes an earlier "-fullminidump"; one that comes after "-headless" turns full dumps
      // on again.
      g_EngineOptions.CrashDumpFull = false;
    } else if (is("-profiledump")) {
      // The file name is copied before the second argument() overwrites the word buffer with the
      // count.
      SetText(&g_EngineOptions.ProfileDumpFile, argument());
      g_EngineOptions.ProfileDumpCount = ReadNumber(argument());
    } else if (std::strncmp(w, "dozereda:", 9) == 0) {
      SetLaunchAddress(w);
    } else if (is("-sleepmargin")) {
      g_SleepMargin.store(ReadNumber(argument()));
      g_EngineOptions.SleepMarginGiven = true;
    } else if (is("-multivb")) {
      // "-multivb" and "-novb" write the same setting, so the last one given wins.
      g_EngineOptions.VertexBufferMethod = 1;
      g_EngineOptions.VertexBufferMethodGiven = true;
    } else if (is("-novb")) {
      g_EngineOptions.VertexBufferMethod = 2;
      g_EngineOptions.VertexBufferMethodGiven = true;
    } else if (is("-manualvsync")) {
      g_EngineOptions.ManualVSync = true;
      g_EngineOptions.ManualVSyncGiven = true;
    } else if (is("-nodirectinput")) {
      g_EngineOptions.NoDirectInput = true;
    }
    // Any other word is skipped (it stays in the parameter list).
  }
}

}  // namespace

const char* CommandLine_NextWord(const char* pos, const char* text) {
  (void)text;
  s_word[0] = '\0';
  // Read as unsigned so that bytes from 128 up, as in UTF-8 text, belong to words; as negative
  // chars they would pass for blanks.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pos);
  while (*p != 0 && *p < 33) ++p;
  // The returned position is the terminating null, which is what makes TextSource::AtEnd true.
  if (*p == 0) return reinterpret_cast<const char*>(p);
  size_t length = 0;
  bool quoted = false;
  // Quotes may open and close inside a word and are dropped: a"b c"d gives the one word "ab cd".
  // An unclosed quote runs to the end of the text.
  while (*p != 0 && (*p >= 33 || quoted)) {
    if (*p == '"') {
      quoted = !quoted;
    } else if (length < COMMANDLINE_WORD_SIZE - 1) {
      s_word[length++] = static_cast<char>(*p);
    }
    ++p;
  }
  s_word[length] = '\0';
  // A pair of quotes with nothing between them reaches this too and is appended as an empty word.
  Parameter_Append(s_word);
  return reinterpret_cast<const char*>(p);
}

void CommandLine_Parse(const char* text) {
  ResetPerParse();
  if (!text) return;
  Parameter_Clear();
  TextSource source(text);
  ParseFrom(source);
}

void CommandLine_ParseWords(int count, const char* const* words) {
  ResetPerParse();
  Parameter_Clear();
  // A null list becomes an empty one, so ListSource never indexes it.
  if (!words || count < 0) count = 0;
  ListSource source(count, words);
  ParseFrom(source);
}

void CommandLine_SetText(char** setting, const char* text) {
  // As in SetText, text must not be the setting's own current text, which is gone before the copy
  // is made.
  if (*setting) MEM_FREE(*setting);
  *setting = text ? String_DuplicateBytes(text, std::strlen(text)) : nullptr;
}

void CommandLine_FreeAll() {
  Parameter_Clear();
  g_EngineOptions.GameFilePath.clear();
  char** texts[] = {&g_EngineOptions.ExitFilePath,         &g_EngineOptions.CrashDumpFolder, &g_EngineOptions.InputFilePath,
                    &g_OutputFileName,   &g_DebugOutputFileName,  &g_EngineOptions.ProfileDumpFile, &g_EngineOptions.LaunchArguments,
                    &g_EngineOptions.DirSetting,       &g_EngineOptions.QbDebugPath};
  // Each pointer is set to null after its text is freed, so a second call frees nothing twice.
  for (char** t : texts) {
    if (*t) MEM_FREE(*t);
    *t = nullptr;
  }
  // Switched off together with the file names they rely on.
  g_OutputToFile = false;
  g_DebugOutputToFile = false;
}
