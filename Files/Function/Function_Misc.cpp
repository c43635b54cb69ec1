// The miscellaneous built-ins' registration table, and its event, debug,
// alarm, variable, collector, game speed and extension members.
#include "Files/Function/Function_Misc.h"

#include <cstring>
#include <string>

#include "Files/Base/IniFile.h"
#include "Files/Base/Options.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_GIF.h"
#include "Files/Function/Function_MiscMembers.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Function/Qubo_Routines.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Instance/Instance.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/Object.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Platform/GameData.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_DsPools.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Platform/Console.h"
#include "Platform/EngineOptions.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"

namespace {
constexpr int32_t kOtherEvent = 7;
// User events are numbered from here within the other-event type: event_user(3) performs type 7,
// number 13.
constexpr int32_t kUserEventBase = 10;
// Valid alarm numbers are 0 to 11; both alarm members test against this before touching the
// instance.
constexpr int32_t kAlarmCount = 12;
constexpr size_t kDebugChunk = 1023;
}  // namespace

namespace {
// The remote debugger takes debug texts of games past major version 1 that
// were not built in debug mode.
void QueueForDebugger(const char* text) {
  // The text is passed as an argument to a fixed format, so percent signs in a script's message
  // are printed and not read as format codes.
  if (g_DataFileMajorVersion > 1 && !g_DebugMode) Debug_QueueMessage(1, "%s", text);
}
}  // namespace

// Turns any value into text, writes it to the debug console in pieces if it is long, then offers
// the whole text to the debugger.
void Debug_ShowMessage(const RValue* value) {
  std::string text;
  if (value->Kind() == VALUE_STRING) {
    const char* s = RValue_GetString(value);
    // A string value can have a null pointer, which std::string must not be built from; it is
    // shown as an empty line.
    text = s ? s : "";
  } else {
    TextBuffer buffer;
    RValue_ToText(&buffer, value);
    // The text is copied out before the buffer is freed, because the pointer from Text belongs to
    // the buffer.
    text = buffer.Text();
    buffer.Free();
  }
  // Texts of up to 1024 characters go out in one call; 1025 is the first length that is split.
  if (text.size() > kDebugChunk + 1) {
    // Counts the full pieces before the last one. Subtracting 1 keeps the last piece from being
    // empty: 2046 characters give 1 piece and a tail of 1023, and 3000 give 2 pieces and a tail of
    // 954.
    const size_t chunks = (text.size() - 1) / kDebugChunk;
    for (size_t i = 0; i < chunks; ++i) {
      const std::string chunk = text.substr(i * kDebugChunk, kDebugChunk);
      // No newline here, so the pieces join into one console line; the tail's output ends it.
      g_DebugConsole->Output("%s", chunk.c_str());
    }
    g_DebugConsole->Output("%s\n", text.c_str() + chunks * kDebugChunk);
  } else {
    g_DebugConsole->Output("%s\n", text.c_str());
  }
  QueueForDebugger(text.c_str());
}

// The running event of the parent of the running event's object; a parent
// without that event does nothing.
// debug_event("ResourceCounts"): the live resources of each kind on the main console.
void Debug_PrintResourceCounts() {
  // Uses the release console, unlike Debug_ShowMessage, which writes to the debug one.
  tagIConsole* out = g_ReleaseConsole;
  out->Output("Resource Counts\n");
  out->Output("DS Lists: %d\n", DS_CountLists());
  out->Output("DS Maps: %d\n", DS_CountMaps());
  out->Output("DS Queues: %d\n", DS_CountQueues());
  out->Output("DS Grids: %d\n", DS_CountGrids());
  out->Output("DS Priority: %d\n", DS_CountPriorities());
  out->Output("DS Stacks: %d\n", DS_CountStacks());
  out->Output("MP Grids: %d\n", MPGrid_CountUsed());
  // The instance count lives in the running room, so the line is left out when there is no room.
  if (g_RunRoom) out->Output("Instances: %d\n", g_RunRoom->m_Active.count);
  out->Output("Sprites: %d\n", Sprite_CountUsed());
  out->Output("Surfaces: %d\n", Surface_Count());
  out->Output("Paths: %d\n", Path_CountUsed());
  out->Output("Buffers: %d\n", Buffer_Count());
  out->Output("Fonts: %d\n", Font_Count());
  out->Output("Rooms: %d\n", Room_CountUsed());
  out->Output("Timelines: %d\n", TimeLine_CountUsed());
  out->Output("Audio Emitters: %d\n", Audio_CountEmitters());
  out->Output("Particle Systems: %d\n", ParticleSystem_Count());
  out->Output("Particle Types: %d\n", ParticleType_Count());
  out->Output("Particle Emitters: %d\n", ParticleEmitter_Count());
}

void Event_CallInherited(CInstance* self, CInstance* other) {
  // The parent is found from the object whose event is running, not from self's own object. With a
  // grandparent in the chain, starting from self would pick the same parent again from inside the
  // parent's event.
  CObject* current = Object_Get(g_CurrentObjectIndex);
  // A call without an instance, outside a known object or on an object with no parent is ignored
  // without an error.
  if (!self || !current || !current->m_pParent) return;
  Perform_Event_Object(self, other, current->m_pParent->m_index, g_CurrentEventType, g_CurrentEventNumber);
}

namespace misc_family {
namespace {

// The event of an object (-1: self's object).
void PerformObjectEvent(CInstance* self, CInstance* other, int32_t object, int32_t type, int32_t number) {
  // The -1 route hands self on untested and lets Perform_Event choose the object; a named object
  // needs a self and is otherwise ignored.
  if (object == -1) return Perform_Event(self, other, type, number);
  if (self) Perform_Event_Object(self, other, object, type, number);
}

// ---------------------------------------------------------------------------
// Events

TESSARO_BUILTIN(F_event_inherited) { Event_CallInherited(self, other); }
TESSARO_BUILTIN(F_event_perform) { PerformObjectEvent(self, other, -1, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
// The argument is added to the base without a range check, so the number passed on is simply 10
// plus whatever the script gave.
TESSARO_BUILTIN(F_event_user) { PerformObjectEvent(self, other, -1, kOtherEvent, kUserEventBase + Arg_GetInt32(args, 0)); }
// Arguments are object, type and number in that order. An object of -1 behaves like event_perform.
TESSARO_BUILTIN(F_event_perform_object) {
  PerformObjectEvent(self, other, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

// ---------------------------------------------------------------------------
// Debug output and control

TESSARO_BUILTIN(F_show_debug_message) { Debug_ShowMessage(&args[0]); }

// Sets or clears only the bit of value 2, so the other overlay flags survive: flags 5 become 7
// when shown and 5 again when hidden.
TESSARO_BUILTIN(F_show_debug_overlay) {
  if (Arg_GetBool(args, 0)) g_EngineOptions.DebugOverlayFlags |= 2u;
  else g_EngineOptions.DebugOverlayFlags &= ~2u;
}

// Logs the text, runs the first command it begins with, then offers it to the debugger. Text that
// matches no command is still logged and queued.
TESSARO_BUILTIN(F_debug_event) {
  const char* text = Arg_GetString(args, 0);
  Debug_EventLog("%s", text);
  struct Word {
    const char* word;
    size_t n;
    // The lambdas in the table capture nothing, which is what lets them convert to this plain
    // function pointer.
    void (*act)();
  };
  // n is how many leading characters must agree, and it can be shorter than the word: DumpMemory
  // needs only its first six. A new entry must not share its compared prefix with an earlier one,
  // or it is never reached.
  static const Word kWords[] = {
      {"DumpMemory", 6, [] { MemoryManager_DumpMemory(); }},
      {"VMTraceOn", 9, [] { g_EngineOptions.VMTrace = true; }},
      {"VMTraceOff", 10, [] { g_EngineOptions.VMTrace = false; }},
      {"VMBadRefsIgnore", 15, [] { g_VMIgnoreBadRefs = 1; }},
      {"VMBadRefsCrash", 14, [] { g_VMIgnoreBadRefs = 0; }},
      {"MultithreadGCOn", 15, [] { g_GCMultithreadRequested = true; }},
      {"MultithreadGCOff", 15, [] { g_GCMultithreadRequested = false; }},
      {"OutputDebugOn", 13, [] { g_OutputDebugString = true; }},
      {"OutputDebugOff", 14, [] { g_OutputDebugString = false; }},
      {"BreakOnError", 12, [] { Debug_SetBreakOnError(true); }},
      {"ResourceCounts", 14, [] { Debug_PrintResourceCounts(); }},
  };
  for (const Word& w : kWords) {
    // strncmp with n makes this a prefix test, so anything after the command word is ignored. Case
    // must match.
    if (std::strncmp(text, w.word, w.n) == 0) {
      w.act();
      break;
    }
  }
  QueueForDebugger(text);
}

// ---------------------------------------------------------------------------
// Alarms

TESSARO_BUILTIN(F_alarm_get) {
  const int32_t n = Arg_GetInt32(args, 0);
  // -1 is the answer for an alarm number outside 0 to 11 and for a call without an instance.
  int32_t value = -1;
  if (n >= 0 && n < kAlarmCount && self) value = self->GetAlarm(n);
  RValue_SetReal(result, value);
}
TESSARO_BUILTIN(F_alarm_set) {
  const int32_t n = Arg_GetInt32(args, 0);
  const int32_t steps = Arg_GetInt32(args, 1);
  // A bad alarm number or a missing instance is skipped silently, so the script gets no sign that
  // nothing was set.
  if (n >= 0 && n < kAlarmCount && self) self->SetAlarm(n, steps);
}

// ---------------------------------------------------------------------------
// Collector

TESSARO_BUILTIN(F_gc_collect) { GC_RequestCollect(); }
TESSARO_BUILTIN(F_gc_enable) { g_GCAutoCollect = Arg_GetBool(args, 0); }
// The flag is returned as the real 1 or 0, not as a boolean value.
TESSARO_BUILTIN(F_gc_is_enabled) { RValue_SetReal(result, g_GCAutoCollect ? 1.0 : 0.0); }

// Returns a new struct with one member per statistic and an array of object counts per generation.
// The figures are fetched before that struct and array are allocated.
TESSARO_BUILTIN(F_gc_get_stats) {
  GCStats stats{};
  GC_GetStats(&stats);
  QBObjectBase* s = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  // The old value in result is released before its fields are overwritten, since afterwards
  // nothing would refer to it.
  RValue_Free(result);
  // Clearing all 64 bits first leaves no stale upper half where a pointer is only 32 bits wide.
  result->v64 = 0;
  result->pObj = s;
  result->flags = 0;
  result->kind = VALUE_OBJECT;
  // Keeps the struct rooted until the function returns, because adding members and creating the
  // array can allocate while it is still being filled.
  GCRootScope root(s);
  // Touched, collected and traversal figures are given only if a collection ran this frame and are
  // 0 otherwise. The remaining members are reported as they stand in either case.
  const bool ran = stats.collectedThisFrame;
  s->AddReal("objects_touched", ran ? static_cast<double>(stats.touched) : 0.0, 0);
  s->AddReal("objects_collected", ran ? static_cast<double>(stats.collected) : 0.0, 0);
  s->AddReal("traversal_time", ran ? static_cast<double>(stats.traversalTime) : 0.0, 0);
  s->AddReal("collection_time", static_cast<double>(stats.collectionTime), 0);
  s->AddReal("gc_frame", stats.frame, 0);
  s->AddReal("generation_collected", stats.generationCollected, 0);
  s->AddReal("num_generations", GC_GENERATIONS, 0);
  RefDynamicArrayOfRValue* counts = Array_Create();
  // One slot per generation, so a script can use the generation number as the array index.
  Array_Resize(counts, GC_GENERATIONS);
  for (int g = 0; g < GC_GENERATIONS; ++g) RValue_SetReal(&counts->m_items[g], stats.objectsInGeneration[g]);
  RValue array;
  array.v64 = 0;
  array.pArray = counts;
  array.flags = 0;
  array.kind = VALUE_ARRAY;
  // The array is wrapped in a value so that it can be added as a member. The local reference must
  // last until this call is done, which is why it is dropped only afterwards.
  s->AddRValue("num_objects_in_generation", &array, 0);
  Array_DecRef(counts);  // the member holds the one reference
}

// ---------------------------------------------------------------------------
// Game speed and extension options

TESSARO_BUILTIN(F_game_set_speed) {
  const double value = Arg_GetReal(args, 0);
  const int32_t type = Arg_GetInt32(args, 1);
  // Negative values are refused before the type is looked at, so no later branch has to deal with
  // them.
  if (value < 0.0) return Error_Report("game_set_speed() - game time can't run backwards");
  double fps;
  // Zero is settled first, for whatever type, which keeps the type 1 branch from dividing by it.
  // Type 1 turns a frame time into a rate: 20000 microseconds gives 50 frames per second. An
  // unknown type returns with the timer unchanged.
  if (value == 0.0) fps = 0.0;
  else if (type == 0) fps = value;
  else if (type == 1) fps = 1000000.0 / value;
  else return;
  FrameTimer_SetFPS(fps);
}
// The negated comparison also sends a NaN target to the zero answer, which a plain test for <= 0
// would not.
TESSARO_BUILTIN(F_game_get_speed) {
  // Without a target rate the timer only measures frames: the speed is 0.
  if (!(g_FrameTimer.targetFps > 0.0)) return RValue_SetReal(result, 0.0);
  const double fps = FrameTimer_GetFPS();
  // Type 0 gives the rate and any other type gives microseconds per frame: at 50 frames per second
  // that is 20000.
  RValue_SetReal(result, Arg_GetInt32(args, 0) == 0 ? fps : 1000000.0 / fps);
}

TESSARO_BUILTIN(F_extension_get_string) {
  if (argc != 2) return Error_Report("extension_get_string() - should be passed two parameters");
  const char* extension = Arg_GetString(args, 0);
  const char* option = Arg_GetString(args, 1);
  // A missing options file and a missing section end in the same report; the null test comes first
  // so that FindSection is never called without a file.
  if (!g_OptionsIni || !g_OptionsIni->FindSection(extension))
    return Error_Report("extension_get_string() - Extension not found, extension name not listed with options");
  // An absent key is not an error: the script gets a fixed placeholder text. Only a key that
  // exists without a value is reported.
  IniKey* key = g_OptionsIni->FindKey(extension, option);
  if (!key) return RValue_SetString(result, "<none>");
  if (!key->value)
    return Error_Report("extension_get_string() - Option name not found, option name not listed with options");
  RValue_SetString(result, key->value);
}

// ---------------------------------------------------------------------------
// Registration tables, in order; some groups only under start-up conditions.

constexpr BuiltinRow kEventRows[] = {
    {"event_inherited", F_event_inherited, 0},
    {"event_perform", F_event_perform, 2},
    {"event_user", F_event_user, 1},
    {"event_perform_object", F_event_perform_object, 3},
};

// Added only when external calls are neither switched off nor restricted; otherwise this table
// adds none of these names.
constexpr BuiltinRow kExternalRows[] = {
    {"external_define", F_external_define, -1},
    {"external_call", F_external_call, -1},
    {"external_free", F_external_free, 1},
    {"external_define0", F_external_define0, 3},
    {"external_define1", F_external_define1, 4},
    {"external_define2", F_external_define2, 5},
    {"external_define3", F_external_define3, 6},
    {"external_define4", F_external_define4, 7},
    {"external_define5", F_external_define5, 3},
    {"external_define6", F_external_define6, 3},
    {"external_define7", F_external_define7, 3},
    {"external_define8", F_external_define8, 3},
    {"external_call0", F_external_call0, 1},
    {"external_call1", F_external_call1, 2},
    {"external_call2", F_external_call2, 3},
    {"external_call3", F_external_call3, 4},
    {"external_call4", F_external_call4, 5},
    {"external_call5", F_external_call5, 6},
    {"external_call6", F_external_call6, 7},
    {"external_call7", F_external_call7, 8},
    {"external_call8", F_external_call8, 9},
};

constexpr BuiltinRow kDebugRows[] = {
    {"window_handle", F_window_handle, 0},
    {"window_device", F_window_device, 0},
    {"show_debug_message", F_show_debug_message, 1},
    {"show_debug_overlay", F_show_debug_overlay, 1},
    {"debug_event", F_debug_event, 1},
    {"debug_get_callstack", F_debug_get_callstack, 0},
    {"set_program_priority", F_set_program_priority, 1},
    {"set_application_title", F_set_application_title, 1},
};

// Added only for games whose data file is past major version 1.
constexpr BuiltinRow kGifRows[] = {
    {"gif_open", F_gif_open, -1},
    {"gif_add_surface", F_gif_add_surface, 3},
    {"gif_save", F_gif_save, 2},
    {"gif_save_buffer", F_gif_save_buffer, 1},
};

// The variable_struct names share their routines with the variable_instance ones, so a change to
// one of those routines alters both families. F_method_get_index compares routine pointers and
// cannot tell the two names apart.
constexpr BuiltinRow kAlarmAndVariableRows[] = {
    {"alarm_get", F_alarm_get, 1},
    {"alarm_set", F_alarm_set, 2},
    {"variable_global_exists", F_variable_global_exists, 1},
    {"variable_global_get", F_variable_global_get, 1},
    {"variable_global_set", F_variable_global_set, 2},
    {"variable_instance_exists", F_variable_instance_exists, 2},
    {"variable_instance_get", F_variable_instance_get, 2},
    {"variable_instance_set", F_variable_instance_set, 3},
    {"variable_instance_get_names", F_variable_instance_get_names, 1},
    {"variable_instance_names_count", F_variable_instance_names_count, 1},
    {"variable_struct_exists", F_variable_instance_exists, 2},
    {"variable_struct_get", F_variable_instance_get, 2},
    {"variable_struct_set", F_variable_instance_set, 3},
    {"variable_struct_get_names", F_variable_instance_get_names, 1},
    {"variable_struct_names_count", F_variable_instance_names_count, 1},
};

// Like the GIF rows, these depend on the data file's major version being above 1.
constexpr BuiltinRow kCollectorRows[] = {
    {"gc_collect", F_gc_collect, 0},
    {"gc_enable", F_gc_enable, 1},
    {"gc_is_enabled", F_gc_is_enabled, 0},
    {"gc_get_stats", F_gc_get_stats, 0},
};

// The three date_current names run one routine and so cannot differ in what they return. Splitting
// them would change what existing scripts get from date_current_date and date_current_time.
constexpr BuiltinRow kTailRows[] = {
    {"clipboard_has_text", F_clipboard_has_text, 0},
    {"clipboard_set_text", F_clipboard_set_text, 1},
    {"clipboard_get_text", F_clipboard_get_text, 0},
    {"date_current_datetime", F_date_current_datetime, 0},
    {"date_current_date", F_date_current_datetime, 0},
    {"date_current_time", F_date_current_datetime, 0},
    {"date_create_datetime", F_date_create_datetime, 6},
    {"date_create_date", F_date_create_date, 3},
    {"date_create_time", F_date_create_time, 3},
    {"date_valid_datetime", F_date_valid_datetime, 6},
    {"date_valid_date", F_date_valid_date, 3},
    {"date_valid_time", F_date_valid_time, 3},
    {"date_inc_year", F_date_inc_year, 2},
    {"date_inc_month", F_date_inc_month, 2},
    {"date_inc_week", F_date_inc_week, 2},
    {"date_inc_day", F_date_inc_day, 2},
    {"date_inc_hour", F_date_inc_hour, 2},
    {"date_inc_minute", F_date_inc_minute, 2},
    {"date_inc_second", F_date_inc_second, 2},
    {"date_get_year", F_date_get_year, 1},
    {"date_get_month", F_date_get_month, 1},
    {"date_get_week", F_date_get_week, 1},
    {"date_get_day", F_date_get_day, 1},
    {"date_get_hour", F_date_get_hour, 1},
    {"date_get_minute", F_date_get_minute, 1},
    {"date_get_second", F_date_get_second, 1},
    {"date_get_weekday", F_date_get_weekday, 1},
    {"date_get_day_of_year", F_date_get_day_of_year, 1},
    {"date_get_hour_of_year", F_date_get_hour_of_year, 1},
    {"date_get_minute_of_year", F_date_get_minute_of_year, 1},
    {"date_get_second_of_year", F_date_get_second_of_year, 1},
    {"date_year_span", F_date_year_span, 2},
    {"date_month_span", F_date_month_span, 2},
    {"date_week_span", F_date_week_span, 2},
    {"date_day_span", F_date_day_span, 2},
    {"date_hour_span", F_date_hour_span, 2},
    {"date_minute_span", F_date_minute_span, 2},
    {"date_second_span", F_date_second_span, 2},
    {"date_compare_datetime", F_date_compare_datetime, 2},
    {"date_compare_date", F_date_compare_date, 2},
    {"date_compare_time", F_date_compare_time, 2},
    {"date_date_of", F_date_date_of, 1},
    {"date_time_of", F_date_time_of, 1},
    {"date_datetime_string", F_date_datetime_string, 1},
    {"date_date_string", F_date_date_string, 1},
    {"date_time_string", F_date_time_string, 1},
    {"date_days_in_month", F_date_days_in_month, 1},
    {"date_days_in_year", F_date_days_in_year, 1},
    {"date_leap_year", F_date_leap_year, 1},
    {"date_is_today", F_date_is_today, 1},
    {"date_set_timezone", F_date_set_timezone, 1},
    {"date_get_timezone", F_date_get_timezone, 0},
    {"game_set_speed", F_game_set_speed, 2},
    {"game_get_speed", F_game_get_speed, 2},
    {"extension_get_string", F_extension_get_string, 2},
};

}  // namespace
}  // namespace misc_family

// The data file version and the external-call settings are read here, once, so they must be final
// before this runs. Changing them later neither adds nor removes a row.
void Function_Misc_Register() {
  using namespace misc_family;
  const bool newRunner = g_DataFileMajorVersion > 1;
  Function_AddRows(kEventRows);
  // Either flag alone is enough to keep the external rows out.
  if (!g_EngineOptions.ExternalCallsOff && !g_ExternalCallsRestricted) Function_AddRows(kExternalRows);
  Function_AddRows(kDebugRows);
  if (newRunner) Function_AddRows(kGifRows);
  Function_AddRows(kAlarmAndVariableRows);
  if (newRunner) Function_AddRows(kCollectorRows);
  Function_AddRows(kTailRows);
}
