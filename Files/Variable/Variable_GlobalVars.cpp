// The global built-in variables: one value for the whole game whatever
// instance reads it. Registered after the instance variables, family by
// family, by Variable_BuiltIn_RegisterGlobals.
#include <cstring>
#include <ctime>
#include <limits>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/RefString.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Room/Room_Requests.h"
#include "Platform/GameData.h"
#include "Files/Script/Script.h"
#include "Files/Variable/Variable.h"
#include "Files/Variable/Variable_Convert.h"
#include "Files/Variable/Variable_Globals.h"
#include "Files/Variable/Variable_OwnerServices.h"
#include "Files/Variable/Variable_System.h"
#include "Linux/Folders.h"
#include "Platform/Console.h"
#include "Platform/Date.h"
#include "Platform/FrameTimer.h"
#include "Platform/RunState.h"
#include "Platform/Timing.h"

using namespace varconv;

namespace {

// Supplies the getters and setters behind the game-wide built-in variables, and two tables that
// tie them to their script names. Registration records where the globals begin, then adds both
// tables row by row, so the instance variables must be in place before it runs. A getter fills out
// from shared engine state such as the running room, the score or the argument context; a setter
// converts the incoming value and stores it there. No accessor uses its instance parameter. With
// no running room, room reads give a fixed fallback and room writes change nothing.
constexpr const char* kIllegalArgument = "illegal access of argument, argument is not provided to script";

// ---------------------------------------------------------------------------
// A. Arguments and special values

bool GetArgumentRelative(CInstance*, int32_t, RValue* out) { return Real(out, g_ArgumentRelative ? 1.0 : 0.0); }

// An index outside the given arguments is reported as an error, yet the read still counts as done
// and yields undefined. With three arguments, index 2 is the last that reads a value.
bool GetArgument(CInstance*, int32_t index, RValue* out) {
  const ScriptArgContext& ctx = g_ScriptArgContext;
  if (index < 0 || index >= ctx.count || !ctx.args) {
    Error_Report("%s", kIllegalArgument);
    RValue_SetUndefined(out);
    return true;
  }
  RValue_Assign(out, &ctx.args[index]);
  return true;
}

// Writes go only to slots the running code was given: a slot past the count
// lies outside the argument array.
bool SetArgument(CInstance*, int32_t index, RValue* value) {
  // An index outside 0..15 is turned into slot 0 before the count is looked at. With three
  // arguments, index 20 writes argument 0, while index 5 stays 5 and is refused below.
  const int32_t i = (index >= 0 && index < 16) ? index : 0;
  ScriptArgContext& ctx = g_ScriptArgContext;
  if (i >= ctx.count || !ctx.args) {
    Error_Report("%s", kIllegalArgument);
    return false;
  }
  RValue_Assign(&ctx.args[i], value);
  return true;
}

// The argument's position is fixed by N, so index is the position inside that argument's own value
// when it holds an array. An argument that was not given reads as undefined with no error, unlike
// a read through GetArgument.
template <int N>
bool GetArgumentN(CInstance*, int32_t index, RValue* out) {
  const ScriptArgContext& ctx = g_ScriptArgContext;
  if (N >= ctx.count || !ctx.args) {
    RValue_SetUndefined(out);
    return true;
  }
  RValue_GetIndexed(out, &ctx.args[N], index, false, false);
  return true;
}

// Writing to an argument that was not given is an error, though reading it is not: there is no
// slot to hold the value.
template <int N>
bool SetArgumentN(CInstance*, int32_t index, RValue* value) {
  ScriptArgContext& ctx = g_ScriptArgContext;
  if (N >= ctx.count || !ctx.args) {
    Error_Report("%s", kIllegalArgument);
    return false;
  }
  // The index reaches into the argument: N = 2 with index 4 sets element 4 of the third argument.
  RValue_SetIndexed(&ctx.args[N], value, index);
  return true;
}

bool GetArgumentCount(CInstance*, int32_t, RValue* out) { return Real(out, g_ScriptArgContext.count); }
bool GetDebugMode(CInstance*, int32_t, RValue* out) {
  // The pointer and length are tested before the first byte is read, so a game without a header
  // reads as 0. Only the lowest bit of that byte counts: 0x10 gives 1 and 0x11 gives 0.
  const bool debug = g_GameData.header && g_GameData.headerLength > 0 && (g_GameData.header[0] & 1) == 0;
  return Real(out, debug ? 1.0 : 0.0);
}
// The fields are filled in directly, with no release of what was there, so out must not own a
// string, array or object on entry.
bool GetPointerInvalid(CInstance*, int32_t, RValue* out) {
  out->v64 = -1;
  out->flags = 0;
  out->kind = VALUE_PTR;
  return true;
}
// Like GetPointerInvalid this writes the fields straight into out, so the same condition on out
// holds.
bool GetPointerNull(CInstance*, int32_t, RValue* out) {
  out->v64 = 0;
  out->ptr = nullptr;
  out->flags = 0;
  out->kind = VALUE_PTR;
  return true;
}
bool GetUndefined(CInstance*, int32_t, RValue* out) {
  RValue_SetUndefined(out);
  return true;
}
bool GetNaN(CInstance*, int32_t, RValue* out) {
  // A quiet NaN with its sign bit set. Spelling out the bits gives the same pattern on each
  // platform with 64-bit IEEE doubles, where a library NaN may differ in sign or payload.
  const uint64_t bits = 0xFFF8000000000000ull;
  double d;
  // Copying the bytes is the defined way to turn the bits into a double; a pointer cast would
  // break the aliasing rules.
  std::memcpy(&d, &bits, sizeof d);
  return Real(out, d);
}
bool GetInfinity(CInstance*, int32_t, RValue* out) { return Real(out, std::numeric_limits<double>::infinity()); }

// ---------------------------------------------------------------------------
// B. Room

bool GetRoom(CInstance*, int32_t, RValue* out) { return Real(out, g_RoomIndex); }
// A room request as room_goto makes it: checked, performed after the frame step.
bool SetRoom(CInstance*, int32_t, RValue* value) {
  Command_RoomGoto(Rounded(value));
  return true;
}
bool GetRoomFirst(CInstance*, int32_t, RValue* out) { return Real(out, VarRoom_First()); }
bool GetRoomLast(CInstance*, int32_t, RValue* out) { return Real(out, VarRoom_Last()); }
bool GetTransitionKind(CInstance*, int32_t, RValue* out) { return Real(out, g_TransitionKind); }
// Whatever is assigned, the variable reads back as 0: the value is stored, the message is printed,
// and the store is then undone.
bool SetTransitionKind(CInstance*, int32_t, RValue* value) {
  g_TransitionKind = Rounded(value);
  g_ReleaseConsole->Output(
      "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
  g_TransitionKind = 0;
  return true;
}
// The shared getter for variables that have a name but no state here: transition_steps,
// event_action, secure_mode and os_type.
bool GetZero(CInstance*, int32_t, RValue* out) { return Real(out, 0.0); }
// Accepts the value and drops it, returning true so that an assignment to transition_steps is not
// treated as a failure.
bool SetIgnored(CInstance*, int32_t, RValue*) { return true; }

// ---------------------------------------------------------------------------
// C. Score, lives and health

bool GetScore(CInstance*, int32_t, RValue* out) { return Real(out, g_Score); }
bool SetScore(CInstance*, int32_t, RValue* value) {
  g_Score = Rounded(value);
  return true;
}
bool GetLives(CInstance*, int32_t, RValue* out) { return Real(out, g_Lives); }
bool SetLives(CInstance*, int32_t, RValue* value) {
  const int32_t old = g_Lives;
  g_Lives = Rounded(value);
  // The event fires only when lives cross from above 0 to below 1. Going from 3 to 0 fires it;
  // going on from 0 to -1 does not. The new value is stored first, so the event's code sees it and
  // may assign lives again.
  if (old > 0 && g_Lives < 1) Perform_Event_All(7, 6);
  return true;
}
bool GetHealth(CInstance*, int32_t, RValue* out) { return Real(out, g_Health); }
bool SetHealth(CInstance*, int32_t, RValue* value) {
  const double old = g_Health;
  // Health keeps its fraction, unlike score and lives, which are rounded.
  g_Health = RealOf(value);
  // The same crossing rule as for lives, but on the unrounded value: 5 to 0.4 fires nothing, and
  // 0.4 to 0 then does. A NaN fails both comparisons, so neither storing it nor leaving it fires
  // the event.
  if (old > 0 && g_Health <= 0) Perform_Event_All(7, 9);
  return true;
}

// ---------------------------------------------------------------------------
// D. Game identity and folders

bool GetGameId(CInstance*, int32_t, RValue* out) { return Real(out, g_GameId); }
bool GetGameGuid(CInstance*, int32_t, RValue* out) {
  RValue_SetString(out, "");
  return true;
}
bool GetGameDisplayName(CInstance*, int32_t, RValue* out) {
  RValue_SetString(out, g_GameDisplayName ? g_GameDisplayName : "Tessaro");
  return true;
}
bool GetGameProjectName(CInstance*, int32_t, RValue* out) {
  RValue_SetString(out, g_GameProjectName ? g_GameProjectName : "");
  return true;
}
bool GetGameSaveId(CInstance*, int32_t, RValue* out) {
  Variable_MakeFolderValue(out, Win32_GetSaveFolder());
  return true;
}
bool GetWorkingDirectory(CInstance*, int32_t, RValue* out) {
  // The folder is worked out on the first read that finds it empty; later reads use the stored
  // text.
  if (g_WorkingDirectory.empty()) Variable_InitWorkingDirectory();
  Variable_MakeFolderValue(out, g_WorkingDirectory.c_str());
  return true;
}
bool GetTempDirectory(CInstance*, int32_t, RValue* out) {
  Variable_MakeFolderValue(out, Folder_GetTempFolder());
  return true;
}
bool GetProgramDirectory(CInstance*, int32_t, RValue* out) {
  Variable_MakeFolderValue(out, Folder_GetProgramFolder());
  return true;
}

// ---------------------------------------------------------------------------
// E. Instances of the room

bool GetInstanceCount(CInstance*, int32_t, RValue* out) { return Real(out, g_RunRoom ? g_RunRoom->m_Active.count : -1); }
// Gives the id of the instance at a position in the active list, counted from 0, or -4 where there
// is none.
bool GetInstanceId(CInstance*, int32_t index, RValue* out) {
  if (g_RunRoom && index >= 0 && index < g_RunRoom->m_Active.count) {
    CInstance* inst = g_RunRoom->m_Active.first;
    // The list is linked, so each read walks from its head: index 3 takes three steps. Reading
    // every index in a script loop therefore costs time that grows with the square of the count.
    // The test on inst ends the walk if the list is shorter than its count says.
    for (int32_t i = 0; inst && i < index; i++) inst = inst->m_pNext;
    if (inst) return Real(out, inst->m_id);
  }
  return Real(out, -4.0);
}

// ---------------------------------------------------------------------------
// F. Room properties

bool GetRoomWidth(CInstance*, int32_t, RValue* out) { return Real(out, g_RunRoom ? g_RunRoom->m_width : -1); }
bool SetRoomWidth(CInstance*, int32_t, RValue* value) {
  // The conversion runs whether or not there is a room to receive the result.
  const int32_t w = Rounded(value);
  if (g_RunRoom) g_RunRoom->m_width = w;
  return true;
}
bool GetRoomHeight(CInstance*, int32_t, RValue* out) { return Real(out, g_RunRoom ? g_RunRoom->m_height : -1); }
bool SetRoomHeight(CInstance*, int32_t, RValue* value) {
  const int32_t h = Rounded(value);
  if (g_RunRoom) g_RunRoom->m_height = h;
  return true;
}
bool GetRoomCaption(CInstance*, int32_t, RValue* out) {
  // No room and no caption both end up as the empty string, so scripts always get a string here.
  const char* caption = g_RunRoom ? VarRoom_GetCaption() : nullptr;
  RValue_SetString(out, caption ? caption : "");
  return true;
}
bool SetRoomCaption(CInstance*, int32_t, RValue* value) {
  if (!g_RunRoom) return true;
  // A value that is not a string is not turned into text: the caption is handed a null pointer
  // instead.
  VarRoom_SetCaption(value->Kind() == VALUE_STRING ? RValue_GetString(value) : nullptr);
  return true;
}
bool GetRoomSpeed(CInstance*, int32_t, RValue* out) {
  // In layer mode the speed belongs to the frame timer and is the same for all rooms; otherwise it
  // belongs to the running room. SetRoomSpeed makes the same choice, and the two must agree or a
  // script would not read back what it set.
  if (g_LayerMode) return Real(out, FrameTimer_GetFPS());
  return Real(out, g_RunRoom ? VarRoom_GetSpeed() : -1);
}
bool SetRoomSpeed(CInstance*, int32_t, RValue* value) {
  const double real = RealOf(value);
  // The limit is tested on the rounded value, halves going to even: 0.5 becomes 0 and is refused,
  // 1.5 becomes 2 and passes. NaN, infinities and numbers beyond 32 bits round to 0, so they are
  // refused too.
  if (Round(real) < 1) {
    Error_Report("Trying to set the room speed to a value <= 0.");
    return false;
  }
  // The timer is given the unrounded real, so a speed such as 59.94 reaches it with its fraction.
  // The room's own speed goes through Real_TruncInt32 first.
  if (g_LayerMode) FrameTimer_SetFPS(real);
  else if (g_RunRoom) VarRoom_SetSpeed(Real_TruncInt32(real));
  return true;
}
bool GetRoomPersistent(CInstance*, int32_t, RValue* out) {
  // Three answers are possible: 1 or 0 for the room's flag, and -1 when no room is running. A
  // script that only tests for non-zero cannot tell the first from the last.
  return Real(out, g_RunRoom ? (g_RunRoom->m_persistent ? 1 : 0) : -1);
}
bool SetRoomPersistent(CInstance*, int32_t, RValue* value) {
  const bool on = FlagRounded(value);
  if (g_RunRoom) g_RunRoom->m_persistent = on;
  return true;
}

// ---------------------------------------------------------------------------
// G. Legacy backgrounds

enum class FieldKind { Flag, Int, Float };

// Brings a script value into the form its field expects, but always returns it as a double, so
// that one setter template can serve every field.
double ConvertField(FieldKind kind, RValue* value) {
  switch (kind) {
    // The value is rounded before it is compared: 0.5 goes to 0 and is off, 0.6 goes to 1 and is
    // on, and negative numbers are off.
    case FieldKind::Flag: return FlagRounded(value) ? 1.0 : 0.0;
    // Halves go to the even neighbour, so 2.5 is stored as 2 and 3.5 as 4.
    case FieldKind::Int: return Rounded(value);
    // The value passes through single precision and loses digits on the way: 0.1 comes back as
    // about 0.1000000015.
    case FieldKind::Float: return Float(value);
  }
  // Reached only by a kind that is none of the enumerators; it gives the function a result on
  // every path.
  return 0;
}

bool GetBackgroundColour(CInstance*, int32_t, RValue* out) {
  return Real(out, g_RunRoom ? static_cast<double>(VarRoom_GetColour()) : -1.0);
}
bool SetBackgroundColour(CInstance*, int32_t, RValue* value) {
  const int32_t c = Rounded(value);
  if (g_RunRoom) VarRoom_SetColour(c);
  return true;
}
bool GetBackgroundShowColour(CInstance*, int32_t, RValue* out) {
  return Real(out, g_RunRoom ? (VarRoom_GetShowColour() ? 1 : 0) : -1);
}
bool SetBackgroundShowColour(CInstance*, int32_t, RValue* value) {
  const bool on = FlagRounded(value);
  if (g_RunRoom) VarRoom_SetShowColour(on);
  return true;
}

// One getter is made for each field named in the table. An index outside 0..7 is no error: index 9
// reads background 0.
template <BackgroundField F>
bool GetBackground(CInstance*, int32_t index, RValue* out) {
  return Real(out, g_RunRoom ? VarRoom_GetBackground(Index8(index), F) : -1.0);
}
// The table row picks both the field and its conversion. A new row must choose the kind that suits
// the field, since nothing here checks that the two fit.
template <BackgroundField F, FieldKind K>
bool SetBackground(CInstance*, int32_t index, RValue* value) {
  const double v = ConvertField(K, value);
  if (g_RunRoom) VarRoom_SetBackground(Index8(index), F, v);
  return true;
}
// The size is not a field of the background: it is looked up from the asset the background shows
// now, so it changes when background_index does. With no room the answer is 0, where the other
// background reads give -1.
template <bool Width>
bool GetBackgroundSize(CInstance*, int32_t index, RValue* out) {
  if (!g_RunRoom) return Real(out, 0);
  // The field getter returns every field as a double, so the asset index has to be cast back.
  const int32_t asset = static_cast<int32_t>(VarRoom_GetBackground(Index8(index), BackgroundField::Index));
  int32_t w = 0, h = 0;
  // An asset whose size cannot be found, for instance because the background shows none, counts as
  // 0 wide and 0 high.
  if (!VarAsset_BackgroundSize(asset, &w, &h)) return Real(out, 0);
  return Real(out, Width ? w : h);
}

// ---------------------------------------------------------------------------
// H. Views

bool GetViewEnabled(CInstance*, int32_t, RValue* out) {
  return Real(out, g_RunRoom ? (VarRoom_GetViewsEnabled() ? 1 : 0) : -1);
}
bool SetViewEnabled(CInstance*, int32_t, RValue* value) {
  const bool on = FlagRounded(value);
  if (g_RunRoom) VarRoom_SetViewsEnabled(on);
  return true;
}
bool GetViewCurrent(CInstance*, int32_t, RValue* out) { return Real(out, g_RunRoom ? Room_ViewCurrent() : -1); }

// Follows the background getter's rule for the index: anything outside 0..7 reads view 0.
template <ViewField F>
bool GetView(CInstance*, int32_t index, RValue* out) {
  return Real(out, g_RunRoom ? VarRoom_GetView(Index8(index), F) : -1.0);
}
// InvalidatesCull is set in the rows for a view's position, size, port and angle. A row for
// another field that changes what the view covers needs it set as well.
template <ViewField F, FieldKind K, bool InvalidatesCull>
bool SetView(CInstance*, int32_t index, RValue* value) {
  const double v = ConvertField(K, value);
  if (g_RunRoom) VarRoom_SetView(Index8(index), F, v);
  // Comes after the store, so that a cull rectangle worked out afresh is based on the new value.
  // It is also called when there is no room.
  if (InvalidatesCull) GR_InvalidateCullRect();
  return true;
}

// ---------------------------------------------------------------------------
// I. Input

bool GetMouseX(CInstance*, int32_t, RValue* out) { return Real(out, IO_GetMouseX(0)); }
bool GetMouseY(CInstance*, int32_t, RValue* out) { return Real(out, IO_GetMouseY(0)); }
bool GetMouseButton(CInstance*, int32_t, RValue* out) { return Real(out, IO_GetMouseButton(0)); }
bool SetMouseButton(CInstance*, int32_t, RValue* value) {
  IO_SetMouseButton(Rounded(value), 0);
  return true;
}
bool GetLastButton(CInstance*, int32_t, RValue* out) { return Real(out, IO_GetLastButton(0)); }
bool SetLastButton(CInstance*, int32_t, RValue* value) {
  IO_SetLastButton(Rounded(value), 0);
  return true;
}
bool GetKeyboardKey(CInstance*, int32_t, RValue* out) { return Real(out, IO_GetCurrentKey()); }
bool SetKeyboardKey(CInstance*, int32_t, RValue* value) {
  IO_SetCurrentKey(Rounded(value));
  return true;
}
bool GetLastKey(CInstance*, int32_t, RValue* out) { return Real(out, IO_GetLastKey()); }
bool SetLastKey(CInstance*, int32_t, RValue* value) {
  IO_SetLastKey(Rounded(value));
  return true;
}
bool GetLastChar(CInstance*, int32_t, RValue* out) {
  // Unsigned, so that a negative code cannot pass the first test as if it were ASCII; it falls
  // through to the last branch.
  uint32_t c = static_cast<uint32_t>(IO_GetLastChar());
  // Room for the longest encoding, four bytes, and a terminator. The zero fill supplies the
  // terminator in every branch, which the strlen below relies on.
  char text[5] = {};
  if (c < 0x80) {
    text[0] = static_cast<char>(c);
  } else if (c < 0x800) {
    // Two UTF-8 bytes: the top five bits go in the lead byte, the low six in the next. 0xE9 gives
    // 0xC3 0xA9.
    text[0] = static_cast<char>(0xC0 | (c >> 6));
    text[1] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes, split 4, 6 and 6 bits: 0x20AC gives 0xE2 0x82 0xAC.
    text[0] = static_cast<char>(0xE0 | (c >> 12));
    text[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text[2] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Only 21 bits fit in four bytes. Without the mask, higher bits would spill into the lead
    // byte's marker; with it the lead byte is at most 0xF7.
    c &= 0x1FFFFF;
    // Split 3, 6, 6 and 6 bits: 0x1F600 gives 0xF0 0x9F 0x98 0x80.
    text[0] = static_cast<char>(0xF0 | (c >> 18));
    text[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text[3] = static_cast<char>(0x80 | (c & 0x3F));
  }
  // No character yet (code 0) reads as the empty string.
  RValue_SetStringN(out, text, static_cast<int32_t>(std::strlen(text)));
  return true;
}
bool SetLastChar(CInstance*, int32_t, RValue* value) {
  const char* text = RValue_GetString(value);
  // An empty or missing text leaves the last character as it was. The cast keeps bytes from 0x80
  // up positive where char is signed: 0xE9 is passed as 233, not -23.
  if (text && text[0]) IO_SetLastChar(static_cast<unsigned char>(text[0]));
  return true;
}
bool GetKeyboardString(CInstance*, int32_t, RValue* out) {
  RValue_SetString(out, IO_GetKeyboardString());
  return true;
}
bool SetKeyboardString(CInstance*, int32_t, RValue* value) {
  // A value of another kind is not converted to text; it empties the keyboard string instead.
  const char* text = value->Kind() == VALUE_STRING ? RValue_GetString(value) : nullptr;
  IO_SetKeyboardString(text ? text : "");
  return true;
}
bool GetCursorSprite(CInstance*, int32_t, RValue* out) { return Real(out, g_CursorSprite); }
bool SetCursorSprite(CInstance*, int32_t, RValue* value) {
  g_CursorSprite = Rounded(value);
  return true;
}

// ---------------------------------------------------------------------------
// J. Captions

bool GetShowScore(CInstance*, int32_t, RValue* out) { return Real(out, g_ShowScore ? 1 : 0); }
bool SetShowScore(CInstance*, int32_t, RValue* value) {
  g_ShowScore = FlagRounded(value);
  // Raised on every assignment, even one that turns the score off, so it records that a script
  // made a choice and not what it chose.
  g_CaptionsSet = true;
  return true;
}
bool GetShowLives(CInstance*, int32_t, RValue* out) { return Real(out, g_ShowLives ? 1 : 0); }
bool SetShowLives(CInstance*, int32_t, RValue* value) {
  g_ShowLives = FlagRounded(value);
  return true;
}
bool GetShowHealth(CInstance*, int32_t, RValue* out) { return Real(out, g_ShowHealth ? 1 : 0); }
bool SetShowHealth(CInstance*, int32_t, RValue* value) {
  g_ShowHealth = FlagRounded(value);
  return true;
}

// Shared by the captions and error_last. A record never set and one without text both read as the
// empty string.
bool GetRecord(RefString* record, RValue* out) {
  RValue_SetString(out, record && record->m_pString ? record->m_pString : "");
  return true;
}
// A string value's text is kept (a new reference); other values change nothing.
bool KeepRecord(RefString** record, RValue* value) {
  if (value->Kind() != VALUE_STRING || !value->pRefString) return true;
  RefString* s = value->pRefString;
  // The new reference is taken before the old one is dropped. When a record is assigned its own
  // string, releasing first could free the text that is about to be kept.
  RefString_AddRef(s);
  if (*record) RefString_Release(*record);
  *record = s;
  return true;
}
bool GetCaptionScore(CInstance*, int32_t, RValue* out) { return GetRecord(g_CaptionScore, out); }
bool SetCaptionScore(CInstance*, int32_t, RValue* value) { return KeepRecord(&g_CaptionScore, value); }
bool GetCaptionLives(CInstance*, int32_t, RValue* out) { return GetRecord(g_CaptionLives, out); }
bool SetCaptionLives(CInstance*, int32_t, RValue* value) { return KeepRecord(&g_CaptionLives, value); }
bool GetCaptionHealth(CInstance*, int32_t, RValue* out) { return GetRecord(g_CaptionHealth, out); }
bool SetCaptionHealth(CInstance*, int32_t, RValue* value) { return KeepRecord(&g_CaptionHealth, value); }

// ---------------------------------------------------------------------------
// K. Time and events

bool GetFps(CInstance*, int32_t, RValue* out) { return Real(out, g_Fps); }
bool GetFpsReal(CInstance*, int32_t, RValue* out) { return Real(out, g_FpsReal); }
bool GetCurrentTime(CInstance*, int32_t, RValue* out) {
  return Real(out, static_cast<double>(Timing_Now() / 1000));
}

// Field is a position in the values array below: 0 is the year and 6 the second. The clock is
// asked anew on each read.
template <int Field>
bool GetCalendar(CInstance*, int32_t, RValue* out) {
  // Zeroed first, so a field that the call does not fill in reads as 0 and not as stray memory.
  std::tm t{};
  Date_CurrentFields(&t);
  // The order must match the numbers used in the table's calendar rows. std::tm counts years from
  // 1900 and months from 0, so tm_year 100 and tm_mon 11 become 2000 and 12. The weekday is left
  // as it is, with 0 for Sunday.
  const int values[] = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec};
  return Real(out, values[Field]);
}

bool GetEventType(CInstance*, int32_t, RValue* out) { return Real(out, g_CurrentEventType); }
bool GetEventNumber(CInstance*, int32_t, RValue* out) { return Real(out, g_CurrentEventNumber); }
bool GetEventObject(CInstance*, int32_t, RValue* out) { return Real(out, g_CurrentObjectIndex); }

// ---------------------------------------------------------------------------
// L. Errors, security and graphics

bool GetErrorOccurred(CInstance*, int32_t, RValue* out) { return Real(out, g_ErrorOccurred ? 1 : 0); }
bool SetErrorOccurred(CInstance*, int32_t, RValue* value) {
  // The real is compared unrounded and the limit is included, so 0.5 sets this flag, while flags
  // that go through FlagRounded treat 0.5 as off.
  g_ErrorOccurred = RealOf(value) >= 0.5;
  return true;
}
bool GetErrorLast(CInstance*, int32_t, RValue* out) { return GetRecord(g_ErrorLast, out); }
bool SetErrorLast(CInstance*, int32_t, RValue* value) { return KeepRecord(&g_ErrorLast, value); }
bool GetApplicationSurface(CInstance*, int32_t, RValue* out) { return Real(out, g_ApplicationSurface); }
bool GetFontTexturePageSize(CInstance*, int32_t, RValue* out) {
  // Returned as a 64-bit integer value, where the other numeric getters here return a real.
  RValue_SetInt64(out, Font_GetDynamicTextureSize());
  return true;
}
bool SetFontTexturePageSize(CInstance*, int32_t, RValue* value) {
  // The single value is handed over as an argument list with one entry, read at position 0.
  Font_SetDynamicTextureSize(Arg_GetInt32(value, 0));
  return true;
}

// ---------------------------------------------------------------------------
// M. Operating system

bool GetOsDevice(CInstance*, int32_t, RValue* out) { return Real(out, -1); }
bool GetOsVersion(CInstance*, int32_t, RValue* out) { return Real(out, OS_GetVersion()); }
bool GetBrowserWidth(CInstance*, int32_t, RValue* out) { return Real(out, OS_GetBrowserWidth()); }
bool GetBrowserHeight(CInstance*, int32_t, RValue* out) { return Real(out, OS_GetBrowserHeight()); }

// One built-in variable: the name as scripts spell it and the functions behind it. A null setter
// marks a variable for which this table offers no way to write.
struct Row {
  const char* name;
  BuiltinVarGetter getter;
  BuiltinVarSetter setter;
};

using BF = BackgroundField;
using VF = ViewField;
using FK = FieldKind;

// Rows are registered in this order. The two spellings of colour share the same functions and
// therefore the same state. In a templated row the getter and setter must name the same field, or
// a script would write one field and read another.
const Row kGlobals[] = {
    // A
    {"argument_relative", GetArgumentRelative, nullptr},
    {"argument", GetArgument, SetArgument},
    {"argument0", GetArgumentN<0>, SetArgumentN<0>},
    {"argument1", GetArgumentN<1>, SetArgumentN<1>},
    {"argument2", GetArgumentN<2>, SetArgumentN<2>},
    {"argument3", GetArgumentN<3>, SetArgumentN<3>},
    {"argument4", GetArgumentN<4>, SetArgumentN<4>},
    {"argument5", GetArgumentN<5>, SetArgumentN<5>},
    {"argument6", GetArgumentN<6>, SetArgumentN<6>},
    {"argument7", GetArgumentN<7>, SetArgumentN<7>},
    {"argument8", GetArgumentN<8>, SetArgumentN<8>},
    {"argument9", GetArgumentN<9>, SetArgumentN<9>},
    {"argument10", GetArgumentN<10>, SetArgumentN<10>},
    {"argument11", GetArgumentN<11>, SetArgumentN<11>},
    {"argument12", GetArgumentN<12>, SetArgumentN<12>},
    {"argument13", GetArgumentN<13>, SetArgumentN<13>},
    {"argument14", GetArgumentN<14>, SetArgumentN<14>},
    {"argument15", GetArgumentN<15>, SetArgumentN<15>},
    {"argument_count", GetArgumentCount, nullptr},
    {"debug_mode", GetDebugMode, nullptr},
    {"pointer_invalid", GetPointerInvalid, nullptr},
    {"pointer_null", GetPointerNull, nullptr},
    {"undefined", GetUndefined, nullptr},
    {"NaN", GetNaN, nullptr},
    {"infinity", GetInfinity, nullptr},
    // B
    {"room", GetRoom, SetRoom},
    {"room_first", GetRoomFirst, nullptr},
    {"room_last", GetRoomLast, nullptr},
    {"transition_kind", GetTransitionKind, SetTransitionKind},
    {"transition_steps", GetZero, SetIgnored},
    // C
    {"score", GetScore, SetScore},
    {"lives", GetLives, SetLives},
    {"health", GetHealth, SetHealth},
    // D
    {"game_id", GetGameId, nullptr},
    {"game_guid", GetGameGuid, nullptr},
    {"game_display_name", GetGameDisplayName, nullptr},
    {"game_project_name", GetGameProjectName, nullptr},
    {"game_save_id", GetGameSaveId, nullptr},
    {"working_directory", GetWorkingDirectory, nullptr},
    {"temp_directory", GetTempDirectory, nullptr},
    {"program_directory", GetProgramDirectory, nullptr},
    // E
    {"instance_count", GetInstanceCount, nullptr},
    {"instance_id", GetInstanceId, nullptr},
    // F
    {"room_width", GetRoomWidth, SetRoomWidth},
    {"room_height", GetRoomHeight, SetRoomHeight},
    {"room_caption", GetRoomCaption, SetRoomCaption},
    {"room_speed", GetRoomSpeed, SetRoomSpeed},
    {"room_persistent", GetRoomPersistent, SetRoomPersistent},
    // G
    {"background_color", GetBackgroundColour, SetBackgroundColour},
    {"background_showcolor", GetBackgroundShowColour, SetBackgroundShowColour},
    {"background_colour", GetBackgroundColour, SetBackgroundColour},
    {"background_showcolour", GetBackgroundShowColour, SetBackgroundShowColour},
    {"background_visible", GetBackground<BF::Visible>, SetBackground<BF::Visible, FK::Flag>},
    {"background_foreground", GetBackground<BF::Foreground>, SetBackground<BF::Foreground, FK::Flag>},
    {"background_index", GetBackground<BF::Index>, SetBackground<BF::Index, FK::Int>},
    {"background_x", GetBackground<BF::X>, SetBackground<BF::X, FK::Float>},
    {"background_y", GetBackground<BF::Y>, SetBackground<BF::Y, FK::Float>},
    {"background_width", GetBackgroundSize<true>, nullptr},
    {"background_height", GetBackgroundSize<false>, nullptr},
    {"background_htiled", GetBackground<BF::HTiled>, SetBackground<BF::HTiled, FK::Flag>},
    {"background_vtiled", GetBackground<BF::VTiled>, SetBackground<BF::VTiled, FK::Flag>},
    {"background_xscale", GetBackground<BF::XScale>, SetBackground<BF::XScale, FK::Float>},
    {"background_yscale", GetBackground<BF::YScale>, SetBackground<BF::YScale, FK::Float>},
    {"background_hspeed", GetBackground<BF::HSpeed>, SetBackground<BF::HSpeed, FK::Float>},
    {"background_vspeed", GetBackground<BF::VSpeed>, SetBackground<BF::VSpeed, FK::Float>},
    {"background_blend", GetBackground<BF::Blend>, SetBackground<BF::Blend, FK::Int>},
    {"background_alpha", GetBackground<BF::Alpha>, SetBackground<BF::Alpha, FK::Float>},
    // H
    {"view_enabled", GetViewEnabled, SetViewEnabled},
    {"view_current", GetViewCurrent, nullptr},
    {"view_visible", GetView<VF::Visible>, SetView<VF::Visible, FK::Flag, false>},
    {"view_xview", GetView<VF::XView>, SetView<VF::XView, FK::Float, true>},
    {"view_yview", GetView<VF::YView>, SetView<VF::YView, FK::Float, true>},
    {"view_wview", GetView<VF::WView>, SetView<VF::WView, FK::Float, true>},
    {"view_hview", GetView<VF::HView>, SetView<VF::HView, FK::Float, true>},
    {"view_xport", GetView<VF::XPort>, SetView<VF::XPort, FK::Int, true>},
    {"view_yport", GetView<VF::YPort>, SetView<VF::YPort, FK::Int, true>},
    {"view_wport", GetView<VF::WPort>, SetView<VF::WPort, FK::Int, true>},
    {"view_hport", GetView<VF::HPort>, SetView<VF::HPort, FK::Int, true>},
    {"view_angle", GetView<VF::Angle>, SetView<VF::Angle, FK::Float, true>},
    {"view_hborder", GetView<VF::HBorder>, SetView<VF::HBorder, FK::Int, false>},
    {"view_vborder", GetView<VF::VBorder>, SetView<VF::VBorder, FK::Int, false>},
    {"view_hspeed", GetView<VF::HSpeed>, SetView<VF::HSpeed, FK::Int, false>},
    {"view_vspeed", GetView<VF::VSpeed>, SetView<VF::VSpeed, FK::Int, false>},
    {"view_object", GetView<VF::Object>, SetView<VF::Object, FK::Int, false>},
    {"view_surface_id", GetView<VF::SurfaceId>, SetView<VF::SurfaceId, FK::Int, false>},
    {"view_camera", GetView<VF::Camera>, SetView<VF::Camera, FK::Int, false>},
    // I
    {"mouse_x", GetMouseX, nullptr},
    {"mouse_y", GetMouseY, nullptr},
    {"mouse_button", GetMouseButton, SetMouseButton},
    {"mouse_lastbutton", GetLastButton, SetLastButton},
    {"keyboard_key", GetKeyboardKey, SetKeyboardKey},
    {"keyboard_lastkey", GetLastKey, SetLastKey},
    {"keyboard_lastchar", GetLastChar, SetLastChar},
    {"keyboard_string", GetKeyboardString, SetKeyboardString},
    {"cursor_sprite", GetCursorSprite, SetCursorSprite},
    // J
    {"show_score", GetShowScore, SetShowScore},
    {"show_lives", GetShowLives, SetShowLives},
    {"show_health", GetShowHealth, SetShowHealth},
    {"caption_score", GetCaptionScore, SetCaptionScore},
    {"caption_lives", GetCaptionLives, SetCaptionLives},
    {"caption_health", GetCaptionHealth, SetCaptionHealth},
    // K
    {"fps", GetFps, nullptr},
    {"fps_real", GetFpsReal, nullptr},
    {"current_time", GetCurrentTime, nullptr},
    {"current_year", GetCalendar<0>, nullptr},
    {"current_month", GetCalendar<1>, nullptr},
    {"current_day", GetCalendar<2>, nullptr},
    {"current_weekday", GetCalendar<3>, nullptr},
    {"current_hour", GetCalendar<4>, nullptr},
    {"current_minute", GetCalendar<5>, nullptr},
    {"current_second", GetCalendar<6>, nullptr},
    {"event_type", GetEventType, nullptr},
    {"event_number", GetEventNumber, nullptr},
    {"event_object", GetEventObject, nullptr},
    {"event_action", GetZero, nullptr},
    // L
    {"secure_mode", GetZero, nullptr},
    {"error_occurred", GetErrorOccurred, SetErrorOccurred},
    {"error_last", GetErrorLast, SetErrorLast},
    {"application_surface", GetApplicationSurface, nullptr},
    {"font_texture_page_size", GetFontTexturePageSize, SetFontTexturePageSize},
};

// Kept apart from the main table because InitOSVariables registers these rows by itself.
const Row kOperatingSystem[] = {
    {"os_type", GetZero, nullptr},
    {"os_device", GetOsDevice, nullptr},
    {"os_version", GetOsVersion, nullptr},
    {"os_browser", GetOsDevice, nullptr},
    {"browser_width", GetBrowserWidth, nullptr},
    {"browser_height", GetBrowserHeight, nullptr},
};

}  // namespace

void Variable_BuiltIn_RegisterGlobals() {
  // Must be taken before the first row is added: it marks the border between instance and global
  // variables. If 60 entries are registered by now, the border is 60.
  g_BuiltinVariableFirstGlobal = g_BuiltinVariableCount;
  for (const Row& r : kGlobals) Variable_BuiltIn_Add(r.name, r.getter, r.setter);
  // Called last, so these rows too are added after the border taken above.
  InitOSVariables();
}

// Only adds rows and clears nothing; in the normal start-up the table has already been emptied by
// Variable_BuiltIn_Init.
void InitOSVariables() {
  for (const Row& r : kOperatingSystem) Variable_BuiltIn_Add(r.name, r.getter, r.setter);
}
