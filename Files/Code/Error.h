// The run-time error report: the one way engine code reports an error.
// Unless errors are suppressed, Error_Report throws QBTSLException.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/RValue.h"

class CInstance;

extern bool g_ErrorSuppress;
extern bool g_ErrorRaised;

// Formats the text and reports it; returns only while g_ErrorSuppress is set.
void Error_Report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A modal message box captioned with the game's name, shown until the user
// closes it; a headless run or "-noerrors" writes the text on the main console.
void ShowMessageUtf8(const char* text);

// The formatted text of the most recent report (thrown or suppressed).
const char* Error_LastReportText();

// The exception thrown for script errors and script-level throw: holds the thrown value.
class QBTSLException {
 public:
  QBTSLException() {
    m_value.v64 = 0;
    m_value.flags = 0;
    m_value.kind = VALUE_UNDEFINED;
  }
  // Builds the exception object of an engine error into m_value.
  QBTSLException(CInstance* self, CInstance* other, const char* message, const char* longMessage,
                 const char* script, int32_t line, const char* const* stack, int32_t stackCount);

  RValue m_value;
};

// ---------------------------------------------------------------------------
// Where an error happened: kept by event dispatch, read by the report and by
// the event_* built-in variables.
constexpr int32_t EVENT_TYPE_SHADER = -1;
constexpr int32_t EVENT_TYPE_ROOM_CREATION = -2;
constexpr int32_t EVENT_TYPE_TIMELINE = 100000;

extern int32_t g_CurrentEventType;
extern int32_t g_CurrentEventNumber;
extern int32_t g_CurrentObjectIndex;   // the time line's index for a time-line moment
extern int32_t g_CurrentActionNumber;  // 0-based
extern const char* g_CurrentShaderName;
extern bool g_CurrentShaderIsFragment;

// Sets the event context for a scope and restores the previous one on exit,
// also when an exception passes.
class EventContextScope {
 public:
  EventContextScope(int32_t type, int32_t number, int32_t objectIndex)
      : m_type(g_CurrentEventType), m_number(g_CurrentEventNumber), m_object(g_CurrentObjectIndex),
        m_action(g_CurrentActionNumber) {
    g_CurrentEventType = type;
    g_CurrentEventNumber = number;
    g_CurrentObjectIndex = objectIndex;
  }
  ~EventContextScope() {
    g_CurrentEventType = m_type;
    g_CurrentEventNumber = m_number;
    g_CurrentObjectIndex = m_object;
    g_CurrentActionNumber = m_action;
  }
  EventContextScope(const EventContextScope&) = delete;
  EventContextScope& operator=(const EventContextScope&) = delete;

 private:
  int32_t m_type, m_number, m_object, m_action;
};

// Tries an operation with errors suppressed: Raised() tells whether one was
// reported; the raised flag is cleared and the suppress flag restored on exit.
class ErrorSuppressScope {
 public:
  ErrorSuppressScope() : m_saved(g_ErrorSuppress) {
    g_ErrorSuppress = true;
    g_ErrorRaised = false;
  }
  ~ErrorSuppressScope() {
    g_ErrorRaised = false;
    g_ErrorSuppress = m_saved;
  }
  bool Raised() const { return g_ErrorRaised; }
  ErrorSuppressScope(const ErrorSuppressScope&) = delete;
  ErrorSuppressScope& operator=(const ErrorSuppressScope&) = delete;

 private:
  bool m_saved;
};

// ---------------------------------------------------------------------------
// What the report needs of the neighbouring subsystems. Each is optional
// (null until its subsystem sets it); the report then falls back as noted.

// The running interpreter frame, when bytecode runs.
struct ErrorFrameInfo {
  const char* codeName = nullptr;
  bool hasDebugInfo = false;
  const char* debugName = nullptr;  // name at the frame's position (debug information)
  int32_t line = 0;                 // line at the frame's position (debug information)
  const char* lineText = nullptr;   // that line's source text
  CInstance* self = nullptr;
  CInstance* other = nullptr;
};

// What the report asks of the layers above the runtime core, which register
// themselves here (objects, timelines, the running room, the game's end). The
// process ends through the exit of Platform/GameData.h.
struct ErrorServices {
  const char* (*objectName)(int32_t objectIndex) = nullptr;  // none: "<undefined>"
  const char* (*currentRoomName)() = nullptr;                // none: "<undefined>"
  const char* (*timelineName)(int32_t index) = nullptr;      // none: "<undefined>"
  void (*endGame)() = nullptr;     // new-room request "quit" and the quit message
  void (*clearInput)() = nullptr;  // keys and clicks made in the error dialog forgotten; none: no input is held
};
extern ErrorServices g_ErrorServices;

// ---------------------------------------------------------------------------
// The report's pieces.

// The parts of the last report that was built (before it was thrown).
struct ErrorReportRecord {
  std::string message;
  std::string longMessage;
  std::string script;
  int32_t line = 0;
  std::vector<std::string> stack;
};
const ErrorReportRecord& Error_LastReport();

// Builds the texts and the exception object and throws it.
[[noreturn]] void Error_ReportScriptError(const char* text, int showFlag, int keepGoingFlag);

// The game's unhandled-exception handler value (undefined unless the game sets one).
extern RValue g_UnhandledExceptionHandler;

// The end of the road for an uncaught exception: the game's handler, else the
// printed and shown report; then the process ends.
[[noreturn]] void VM_ReportUnhandledException(const RValue& value);
// The text printed for an uncaught value with no handler.
std::string Error_UnhandledText(const RValue& value);

// The last error shown (error_last, error_occurred) and the ended-by-error flag.
extern RefString* g_ErrorLast;
extern bool g_ErrorOccurred;
extern bool g_ErrorEndedGame;
// Clears the ended-by-error flag (a running game hands over to another).
void Error_ResetEndedFlag();

// Shows a fatal error and, when abort is set (or chosen), ends the game.
void Error_Show(const char* text, bool abort);
// Frames the text and shows the dialog; true when the user chose Abort.
bool Error_ShowDialog(const char* text, bool ignoreAllowed);
// The dialog's framing of a text: CR LF, 43 underscores, CR LF, the lines
// each ended by CR LF (tabs as seven spaces), the last line without a break.
std::string Error_FrameText(const char* text);

// ---------------------------------------------------------------------------
// Names of events, keys and mouse buttons in error texts.
const char* Event_GetName(int32_t type, int32_t number);
const char* Event_GetKeyName(int32_t key);
const char* Event_GetMouseName(int32_t number);
const char* Event_GetOtherName(int32_t number);
const char* Event_GetAsyncName(int32_t number);

// Builds the script-visible exception object of an engine error.
void Error_BuildExceptionObject(RValue* out, CInstance* self, CInstance* other, const char* message,
                                const char* longMessage, const char* script, int32_t line,
                                const char* const* stack, int32_t stackCount);
// Reads the long message and the stack texts of an exception object; false
// when the value is not an object of class "QBTSLException".
bool Error_ReadExceptionObject(const RValue& value, std::string* longMessage, std::vector<std::string>* stack);
