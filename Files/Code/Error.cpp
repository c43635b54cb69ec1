// The run-time error report: texts, the thrown script exception, the
// unhandled-exception road and the error dialog.
#include "Files/Code/Error.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Code/CompiledGame.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Debugger.h"
#include "Files/Javascript/Javascript.h"
#include "Linux/Dialog/Dialog.h"
#include "Platform/Console.h"
#include "Platform/GameData.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"

bool g_ErrorSuppress = false;
// Set when a report is swallowed by g_ErrorSuppress; ErrorSuppressScope clears it on entry and
// exit, so its Raised() covers only its own scope.
bool g_ErrorRaised = false;

int32_t g_CurrentEventType = 0;
int32_t g_CurrentEventNumber = 0;
int32_t g_CurrentObjectIndex = 0;
int32_t g_CurrentActionNumber = 0;
const char* g_CurrentShaderName = nullptr;
bool g_CurrentShaderIsFragment = false;

ErrorServices g_ErrorServices;
RValue g_UnhandledExceptionHandler = {{0}, 0, VALUE_UNDEFINED};
RefString* g_ErrorLast = nullptr;
bool g_ErrorOccurred = false;
bool g_ErrorEndedGame = false;

namespace {

// Includes the terminator, so a report formatted by Error_Report keeps at most 1023 characters.
constexpr size_t kReportTextSize = 1024;
constexpr size_t kHeaderSize = 32 * 1024;
constexpr int kHashLine = 92;
constexpr int kUnderscores = 43;

char s_lastText[kReportTextSize];
ErrorReportRecord s_lastReport;

// The error dialog's record: the framed text and whether Ignore is offered.
struct ErrorDialogRecord {
  std::string framed;
  bool ignoreAllowed = false;
} s_dialog;

const char* OrUndefined(const char* s) { return s ? s : "<undefined>"; }

std::string Format(size_t limit, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string Format(size_t limit, const char* format, ...) {
  std::string out(limit, '\0');
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(out.data(), limit, format, args);
  va_end(args);
  if (n < 0) n = 0;
  // vsnprintf returns the length it wanted, not what it wrote: with a limit of 1024 and a wanted
  // length of 3000 the string is cut to 1023. A formatting failure gives an empty string.
  out.resize(std::min(size_t(n), limit - 1));
  return out;
}

// The number at the end of a name ("tsl_Object_obj_line_Step_2" gives 2); 0 when none.
int32_t TrailingNumber(const char* name) {
  size_t end = std::strlen(name);
  size_t start = end;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) --start;
  if (start == end) return 0;
  return int32_t(std::strtol(name + start, nullptr, 10));
}

// The handler's result as the exit code: int32 conversion, errors suppressed (undefined gives 0).
int32_t ExitCodeOf(const RValue& v) {
  if (v.Kind() == VALUE_UNDEFINED || v.Kind() == VALUE_UNSET) return 0;
  // Saved and put back rather than cleared, because VM_ReportUnhandledException has already turned
  // suppression on and needs it to stay on.
  bool saved = g_ErrorSuppress;
  g_ErrorSuppress = true;
  int32_t code = RValue_ToInt32(&v);
  g_ErrorSuppress = saved;
  return code;
}

[[noreturn]] void EndProcess(int code) {
  GameData_Exit(code);
  // Keeps the noreturn promise should GameData_Exit come back.
  std::exit(code);
}

// The text of an uncaught value that is no exception object.
std::string ValueText(const RValue& value) {
  TextBuffer text;
  RValue_ToText(&text, &value);
  std::string out = text.Text();
  text.Free();
  return out;
}

}  // namespace

const char* Error_LastReportText() { return s_lastText; }
const ErrorReportRecord& Error_LastReport() { return s_lastReport; }

void Error_Report(const char* format, ...) {
  // The text is stored before suppression is looked at, so Error_LastReportText serves both thrown
  // and suppressed reports. A null format leaves it empty.
  s_lastText[0] = '\0';
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_lastText, sizeof s_lastText, format, args);
    va_end(args);
  }
  if (g_ErrorSuppress) {
    g_ErrorRaised = true;
    return;
  }
  // A local copy stays stable if something called while the report is built reports an error
  // itself and rewrites s_lastText.
  char text[kReportTextSize];
  std::memcpy(text, s_lastText, sizeof text);
  Error_ReportScriptError(text, 1, 0);
}

// Joins two sources: the linked stack-trace records of compiled code and the current interpreter
// frame. Either may be absent, so each text has a fallback, and the function ends by throwing. The
// two integer arguments are not read.
void Error_ReportScriptError(const char* text, int, int) {
  if (!text) text = "";
  // 1. The stack, newest record first.
  std::vector<std::string> stack;
  for (StackTraceRecord* r = CompiledGame_StackHead(); r; r = r->previous) {
    const char* name = r->name ? r->name : "";
    stack.push_back(r->line < 0 ? std::string(name) : Format(kHeaderSize, "%s (line %d)", name, r->line));
  }

  ErrorFrameInfo frame;
  // The fields of frame count only when this is true, hence the hasFrame test in front of every
  // use.
  const bool hasFrame = VM_GetCurrentFrame(&frame);

  // 2. The action number.
  int32_t action = g_CurrentActionNumber + 1;
  // The context's action number is 0-based, so 4 is printed as 5. A debug name starting with the
  // ten characters "tsl_Object" overrides that with its own trailing number, which is used as it
  // stands.
  if (hasFrame && frame.hasDebugInfo && frame.debugName && std::strncmp(frame.debugName, "tsl_Object", 10) == 0)
    action = TrailingNumber(frame.debugName);

  // 3. The script name and line.
  std::string script = "unknown";
  // The innermost compiled record wins, then the frame's debug name, then its code name; "unknown"
  // remains when none of them exists.
  StackTraceRecord* head = CompiledGame_StackHead();
  if (head && head->name) script = head->name;
  else if (hasFrame && frame.hasDebugInfo && frame.debugName) script = frame.debugName;
  else if (hasFrame && frame.codeName) script = frame.codeName;
  // Comes from the interpreter's debug information alone. For compiled code without such a frame
  // it is 0, and the line numbers are found in the stack list instead.
  int32_t line = (hasFrame && frame.hasDebugInfo) ? frame.line : 0;

  // 4. The header.
  std::string header;
  switch (g_CurrentEventType) {
    case EVENT_TYPE_ROOM_CREATION:
      header = Format(kHeaderSize, "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "",
                      OrUndefined(g_ErrorServices.currentRoomName ? g_ErrorServices.currentRoomName() : nullptr),
                      text);
      break;
    case EVENT_TYPE_SHADER:
      header = Format(kHeaderSize, "FATAL ERROR in %s Shader compilation\n\nShaderName: %s\n\n\n%s\n",
                      g_CurrentShaderIsFragment ? "Fragment" : "Vertex",
                      g_CurrentShaderName ? g_CurrentShaderName : "", text);
      break;
    // In this case g_CurrentObjectIndex holds a time line's index and g_CurrentEventNumber the
    // time step, so the object name lookup of the default case would not fit.
    case EVENT_TYPE_TIMELINE:
      header = Format(kHeaderSize, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", "",
                      action, g_CurrentEventNumber,
                      OrUndefined(g_ErrorServices.timelineName ? g_ErrorServices.timelineName(g_CurrentObjectIndex)
                                                               : nullptr),
                      text);
      break;
    default: {
      std::string eventName = Event_GetName(g_CurrentEventType, g_CurrentEventNumber);
      header = Format(kHeaderSize, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", "", action,
                      eventName.c_str(),
                      OrUndefined(g_ErrorServices.objectName ? g_ErrorServices.objectName(g_CurrentObjectIndex)
                                                             : nullptr),
                      text);
      break;
    }
  }

  // 5. The long message.
  std::string longMessage = header;
  // Without an interpreter frame the long message is the header alone.
  if (hasFrame) {
    longMessage += "\n";
    if (frame.hasDebugInfo)
      longMessage += Format(kHeaderSize, " at %s (line %d) - %s\n", script.c_str(), line,
                            frame.lineText ? frame.lineText : "");
    else
      longMessage += Format(kHeaderSize, "at %s\n", frame.codeName ? frame.codeName : "");
  }

  // Recorded ahead of the throw, so Error_LastReport still has the parts when a script catches the
  // exception.
  s_lastReport.message = text;
  s_lastReport.longMessage = longMessage;
  s_lastReport.script = script;
  s_lastReport.line = line;
  s_lastReport.stack = stack;

  // 6. The exception object, thrown.
  CInstance* self = hasFrame ? frame.self : nullptr;
  CInstance* other = hasFrame ? frame.other : nullptr;
  // Outside any frame self and other are the global object.
  if (!hasFrame) self = other = reinterpret_cast<CInstance*>(g_GlobalObject);
  // These pointers borrow from the strings in stack, so stack must not change from here on. The
  // exception is constructed before unwinding destroys either vector.
  std::vector<const char*> stackTexts;
  stackTexts.reserve(stack.size());
  for (const std::string& s : stack) stackTexts.push_back(s.c_str());
  throw QBTSLException(self, other, text, longMessage.c_str(), script.c_str(), line, stackTexts.data(),
                       int32_t(stackTexts.size()));
}

QBTSLException::QBTSLException(CInstance* self, CInstance* other, const char* message, const char* longMessage,
                               const char* script, int32_t line, const char* const* stack, int32_t stackCount) {
  m_value.v64 = 0;
  m_value.flags = 0;
  m_value.kind = VALUE_UNDEFINED;
  Error_BuildExceptionObject(&m_value, self, other, message, longMessage, script, line, stack, stackCount);
}

// ---------------------------------------------------------------------------

std::string Error_UnhandledText(const RValue& value) {
  // Each printed item is cut to the error stream's format buffer.
  TErrStreamConsole stream;
  std::string longMessage;
  std::vector<std::string> stack;
  // An exception object prints its long message between two rows of 92 hashes, followed by one
  // line for each stack entry. Any other value prints as its plain text.
  if (Error_ReadExceptionObject(value, &longMessage, &stack)) {
    const std::string hashes(kHashLine, '#');
    stream.Output("%s\n", hashes.c_str());
    stream.Output("%s", longMessage.c_str());
    stream.Output("%s\n", hashes.c_str());
    for (const std::string& s : stack) stream.Output("%s\n", s.c_str());
  } else {
    stream.Output("%s\n", ValueText(value).c_str());
  }
  return stream.GetText();
}

void VM_ReportUnhandledException(const RValue& value) {
  int code = 1;
  const RValue& handler = g_UnhandledExceptionHandler;
  if (JS_IsCallable(&handler)) {
    // Starts as undefined, so a handler that throws before storing a result leads to exit code 0.
    RValue result = {{0}, 0, VALUE_UNDEFINED};
    RValue argument = value;
    try {
      JS_Call(g_GlobalObject, &result, &handler, 1, &argument);
    } catch (const QBTSLException&) {
      // An error inside the handler itself: the handler's road ends here too.
    }
    // Left on for good, since the process is about to end: converting and clearing the result
    // should not throw a new script error out of this function.
    g_ErrorSuppress = true;
    code = ExitCodeOf(result);
    RValue_Clear(&result);
  } else {
    std::string text = Error_UnhandledText(value);
    // Passing abort as true means the dialog offers no Ignore and the exit code stays 1.
    Error_Show(text.c_str(), true);
    code = 1;
  }
  EndProcess(code);
}

void Error_ResetEndedFlag() { g_ErrorEndedGame = false; }

void Error_Show(const char* text, bool abort) {
  // Once an error has ended the game, later ones are neither shown nor recorded until
  // Error_ResetEndedFlag is called.
  if (g_ErrorEndedGame) return;
  if (!text) text = "";
  // Must come before the dialog, which offers Ignore only while abort is still false.
  if (g_AbortOnAllErrors) abort = true;
  if (!g_HeadlessRun && g_ErrorDialogsEnabled) {
    // With abort already decided the dialog's answer is dropped; otherwise the answer becomes the
    // decision.
    if (abort) Error_ShowDialog(text, false);
    else abort = Error_ShowDialog(text, true);
  }
  if (g_ErrorServices.clearInput) g_ErrorServices.clearInput();  // forget keys and clicks made in the dialog
  if (g_ErrorLast) g_ErrorLast = RefString_Release(g_ErrorLast);
  g_ErrorLast = RefString_Make(text, int32_t(std::strlen(text)));
  if (!g_ErrorSuppress) g_DebugConsole->Output("ERROR!!! :: %s\n", text);
  g_ErrorOccurred = true;
  if (abort) {
    // Set before endGame runs, so an error shown while the game is ending returns at the top
    // instead of ending it again.
    g_ErrorEndedGame = true;
    if (g_ErrorServices.endGame) g_ErrorServices.endGame();
  }
}

std::string Error_FrameText(const char* text) {
  if (!text) text = "";
  const size_t length = std::strlen(text);
  // Ten characters allow 275, of which the opening frame takes 47. Tabs can outgrow this: 100 of
  // them would need 700 characters, but the limit is 455, so 408 spaces remain after the frame.
  const size_t limit = 2 * length + 256 - 1;  // characters, the terminator aside
  std::string framed = "\r\n" + std::string(kUnderscores, '_') + "\r\n";
  std::string line;
  auto append = [limit](std::string& to, const char* s, size_t n) {
    // Also guards the subtraction below, which would wrap around if the string were already longer
    // than the limit.
    if (to.size() >= limit) return;
    to.append(s, std::min(n, limit - to.size()));
  };
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      append(framed, line.data(), line.size());
      append(framed, "\r\n", 2);
      line.clear();
      // Skips the second of two adjacent break characters, so CR LF yields one break and not two.
      if (i + 1 < length && (text[i + 1] == '\r' || text[i + 1] == '\n')) ++i;
    } else if (c == '\t') {
      append(line, "       ", 7);
    } else {
      append(line, &c, 1);
    }
  }
  // Adds whatever follows the last break; without this a text with no break at all would show only
  // the frame.
  append(framed, line.data(), line.size());
  return framed;
}

bool Error_ShowDialog(const char* text, bool ignoreAllowed) {
  s_dialog.framed = Error_FrameText(text);
  s_dialog.ignoreAllowed = ignoreAllowed;
  // An error taken by the debugger counts as "do not abort", so Error_Show goes on unless its
  // caller had already asked for the end.
  if (g_VMDebugger && g_VMDebugger->takeError(s_dialog.framed.c_str())) return false;
  return Dialog_ShowCodeError(s_dialog.framed, s_dialog.ignoreAllowed);
}

void ShowMessageUtf8(const char* text) {
  if (g_HeadlessRun || !g_ErrorDialogsEnabled) {
    g_ReleaseConsole->Output("%s\n", text ? text : "");
    return;
  }
  Dialog_ShowMessage(g_GameDisplayName ? g_GameDisplayName : "", text);
}
