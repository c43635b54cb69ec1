/*
 * Gives scripts access to the timeline table: each built-in reads its arguments, looks the
 * timeline up by index and passes the work to the table or to the timeline itself. The moment
 * editors do nothing when the index holds no timeline, while the size queries answer -1. The rows
 * at the end tie script names to these functions and are added by the register call.
 */
#include "Files/TimeLine/TimeLine_Functions.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/Function_Rows.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Platform/Console.h"

namespace {


TESSARO_BUILTIN(F_TimeLineName) { RValue_SetString(result, TimeLine_Name(Arg_GetInt32(args, 0))); }
TESSARO_BUILTIN(F_TimeLineExists) { RValue_SetReal(result, TimeLine_Exists(Arg_GetInt32(args, 0)) ? 1.0 : 0.0); }
TESSARO_BUILTIN(F_TimeLineAdd) { RValue_SetReal(result, TimeLine_Add()); }

TESSARO_BUILTIN(F_TimeLineDelete) {
  const int32_t index = Arg_GetInt32(args, 0);
  // Checked here so that a bad index is reported; TimeLine_Delete would only return false for it.
  if (!TimeLine_Exists(index)) {
    Error_Report("Trying to delete non-existing timeline.");
    RValue_SetReal(result, 0.0);
    return;
  }
  RValue_SetReal(result, TimeLine_Delete(index) ? 1.0 : 0.0);
}

TESSARO_BUILTIN(F_TimeLineMomentClear) {
  if (CTimeLine* t = TimeLine_Data(Arg_GetInt32(args, 0))) t->ClearMoment(Arg_GetInt32(args, 1));
}

TESSARO_BUILTIN(F_TimeLineClear) {
  if (CTimeLine* t = TimeLine_Data(Arg_GetInt32(args, 0))) t->Clear();
}

TESSARO_BUILTIN(F_TimeLineMomentAdd) { g_ReleaseConsole->Output("timeline_moment_add :: deprecated function\n"); }

// A moment at a new step is inserted in step order; a moment already at that
// step gets the script in place of its code.
TESSARO_BUILTIN(F_TimeLineMomentAddScript) {
  CTimeLine* t = TimeLine_Data(Arg_GetInt32(args, 0));
  if (!t) return;
  const int32_t step = Arg_GetInt32(args, 1);
  const int32_t script = Arg_GetInt32(args, 2);
  // The two calls exclude each other: AddScriptMoment ignores a step that is already taken, and
  // SetMomentScript ignores one that is not.
  if (t->FindMoment(step) < 0) t->AddScriptMoment(step, script);
  else t->SetMomentScript(step, script);
}

TESSARO_BUILTIN(F_TimeLineSize) {
  const CTimeLine* t = TimeLine_Data(Arg_GetInt32(args, 0));
  RValue_SetReal(result, t ? double(t->GetCount()) : -1.0);
}

TESSARO_BUILTIN(F_TimeLineMaxMoment) {
  const CTimeLine* t = TimeLine_Data(Arg_GetInt32(args, 0));
  // A timeline without moments asks for time -1, which GetTime answers with 0, so an empty
  // timeline gives 0 and a missing one -1. Otherwise the last entry is the highest step, as the
  // moments ascend.
  RValue_SetReal(result, t ? double(t->GetTime(t->GetCount() - 1)) : -1.0);
}


// Two script names, timeline_name and timeline_get_name, lead to the same function.
const BuiltinRow kRows[] = {
    {"timeline_name", F_TimeLineName, 1},
    {"timeline_get_name", F_TimeLineName, 1},
    {"timeline_exists", F_TimeLineExists, 1},
    {"timeline_add", F_TimeLineAdd, 0},
    {"timeline_delete", F_TimeLineDelete, 1},
    {"timeline_moment_clear", F_TimeLineMomentClear, 2},
    {"timeline_clear", F_TimeLineClear, 1},
    {"timeline_moment_add", F_TimeLineMomentAdd, 3},
    {"timeline_moment_add_script", F_TimeLineMomentAddScript, 3},
    {"timeline_size", F_TimeLineSize, 1},
    {"timeline_max_moment", F_TimeLineMaxMoment, 1},
};

}  // namespace

void TimeLine_Functions_Register() {
  Function_AddRows(kRows);
}
