/*
 * Exposes the path table and its CPath objects to scripts as builtins. A typical builtin takes its
 * arguments from args, looks up the path by the index in argument 0, and reads the other arguments
 * only once that path is found. For a missing path the queries answer a fixed value and the
 * editing calls do nothing, while duplicate, assign, append and delete report an error. The rows
 * at the end tie script names to these functions, and Path_Functions_Register hands them to the
 * function table.
 */
#include "Files/Path/Path_Functions.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Path/Path_Main.h"

namespace {


// Null stands for an index out of range or an emptied slot, so callers test the pointer before
// use. The table keeps ownership: path_delete frees the object, so the pointer must not be kept
// beyond the call.
CPath* PathArg(RValue* args) { return Path_Data(Arg_GetInt32(args, 0)); }

// Needs no existence check, because Path_Name has its own text for an unused index.
TESSARO_BUILTIN(F_PathName) { RValue_SetString(result, Path_Name(Arg_GetInt32(args, 0))); }
TESSARO_BUILTIN(F_PathExists) { RValue_SetReal(result, Path_Exists(Arg_GetInt32(args, 0)) ? 1.0 : 0.0); }

// The -1 for a missing path stays distinct from the length 0 that a new path starts with.
TESSARO_BUILTIN(F_PathGetLength) {
  const CPath* p = PathArg(args);
  RValue_SetReal(result, p ? double(p->GetLength()) : -1.0);
}
TESSARO_BUILTIN(F_PathGetKind) {
  const CPath* p = PathArg(args);
  RValue_SetReal(result, p ? double(p->GetKind()) : -1.0);
}
// Answers 0 for an open path and for a missing one alike, unlike the numeric queries with their
// -1.
TESSARO_BUILTIN(F_PathGetClosed) {
  const CPath* p = PathArg(args);
  RValue_SetReal(result, p && p->GetClosed() ? 1.0 : 0.0);
}
TESSARO_BUILTIN(F_PathGetPrecision) {
  const CPath* p = PathArg(args);
  RValue_SetReal(result, p ? double(p->GetPrecision()) : -1.0);
}
TESSARO_BUILTIN(F_PathGetNumber) {
  const CPath* p = PathArg(args);
  RValue_SetReal(result, p ? double(p->GetNumber()) : -1.0);
}
// The point index goes on unchecked because GetPoint gives a shared point, not null, when it is
// out of range. Point index -1 on an existing path therefore reads x as 0, while a missing path
// gives -1.
TESSARO_BUILTIN(F_PathGetPointX) {
  const CPath* p = PathArg(args);
  RValue_SetReal(result, p ? double(p->GetPoint(Arg_GetInt32(args, 1))->x) : -1.0);
}
TESSARO_BUILTIN(F_PathGetPointY) {
  const CPath* p = PathArg(args);
  RValue_SetReal(result, p ? double(p->GetPoint(Arg_GetInt32(args, 1))->y) : -1.0);
}
// The shared point has speed 1, so that is the answer for a point index out of range.
TESSARO_BUILTIN(F_PathGetPointSpeed) {
  const CPath* p = PathArg(args);
  RValue_SetReal(result, p ? double(p->GetPoint(Arg_GetInt32(args, 1))->speed) : -1.0);
}
// Argument 1 is a fraction of the path's length, not a point index: 0.5 asks for the place halfway
// along.
TESSARO_BUILTIN(F_PathGetX) {
  const CPath* p = PathArg(args);
  RValue_SetReal(result, p ? double(p->GetX(Arg_GetFloat(args, 1))) : -1.0);
}
TESSARO_BUILTIN(F_PathGetY) {
  const CPath* p = PathArg(args);
  RValue_SetReal(result, p ? double(p->GetY(Arg_GetFloat(args, 1))) : -1.0);
}
TESSARO_BUILTIN(F_PathGetSpeed) {
  const CPath* p = PathArg(args);
  RValue_SetReal(result, p ? double(p->GetSpeed(Arg_GetFloat(args, 1))) : -1.0);
}

// A missing path is skipped without a report, and result is not written in either case. The other
// setters and the point and geometry edits below work the same way.
TESSARO_BUILTIN(F_PathSetKind) {
  if (CPath* p = PathArg(args)) p->SetKind(Arg_GetInt32(args, 1));
}
TESSARO_BUILTIN(F_PathSetClosed) {
  if (CPath* p = PathArg(args)) p->SetClosed(Arg_GetBool(args, 1));
}
TESSARO_BUILTIN(F_PathSetPrecision) {
  if (CPath* p = PathArg(args)) p->SetPrecision(Arg_GetInt32(args, 1));
}

TESSARO_BUILTIN(F_PathAdd) { RValue_SetReal(result, Path_Add()); }

TESSARO_BUILTIN(F_PathDuplicate) {
  const int32_t index = Arg_GetInt32(args, 0);
  // Path_Duplicate would answer -1 for an unused index; testing first lets the script get an error
  // text and the value 0.
  if (!Path_Exists(index)) {
    Error_Report("Trying to duplicate non-existing path.");
    RValue_SetReal(result, 0.0);
    return;
  }
  RValue_SetReal(result, Path_Duplicate(index));
}

TESSARO_BUILTIN(F_PathAssign) {
  // Argument 0 is the target and argument 1 the source. Assigning a path to itself also ends here,
  // after Path_Assign has reported its own text.
  if (!Path_Assign(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1))) Error_Report("Error assigning a path.");
}

TESSARO_BUILTIN(F_PathAppend) {
  CPath* target = PathArg(args);
  // The target is tested before the source, so when both are missing only the target is reported.
  if (!target) {
    Error_Report("Appending to non-existing path.");
    return;
  }
  const CPath* source = Path_Data(Arg_GetInt32(args, 1));
  if (!source) {
    Error_Report("Appending a non-existing path.");
    return;
  }
  target->Append(source);
}

TESSARO_BUILTIN(F_PathDelete) {
  const int32_t index = Arg_GetInt32(args, 0);
  if (!Path_Exists(index)) {
    Error_Report("Trying to delete non-existing path.");
    RValue_SetReal(result, 0.0);
    return;
  }
  RValue_SetReal(result, Path_Delete(index) ? 1.0 : 0.0);
}

TESSARO_BUILTIN(F_PathAddPoint) {
  if (CPath* p = PathArg(args)) p->AddPoint(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}
// The point index takes argument 1, which moves x, y and speed one place further along than in
// path_add_point.
TESSARO_BUILTIN(F_PathInsertPoint) {
  if (CPath* p = PathArg(args))
    p->InsertPoint(Arg_GetInt32(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4));
}
TESSARO_BUILTIN(F_PathChangePoint) {
  if (CPath* p = PathArg(args))
    p->ChangePoint(Arg_GetInt32(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4));
}
TESSARO_BUILTIN(F_PathDeletePoint) {
  if (CPath* p = PathArg(args)) p->DeletePoint(Arg_GetInt32(args, 1));
}
TESSARO_BUILTIN(F_PathClearPoints) {
  if (CPath* p = PathArg(args)) p->Clear();
}
TESSARO_BUILTIN(F_PathReverse) {
  if (CPath* p = PathArg(args)) p->Reverse();
}
TESSARO_BUILTIN(F_PathMirror) {
  if (CPath* p = PathArg(args)) p->Mirror();
}
TESSARO_BUILTIN(F_PathFlip) {
  if (CPath* p = PathArg(args)) p->Flip();
}
TESSARO_BUILTIN(F_PathRotate) {
  if (CPath* p = PathArg(args)) p->Rotate(Arg_GetFloat(args, 1));
}
TESSARO_BUILTIN(F_PathRescale) {
  if (CPath* p = PathArg(args)) p->Rescale(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
TESSARO_BUILTIN(F_PathShift) {
  if (CPath* p = PathArg(args)) p->Shift(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}


// The number in each row is the argument count, and it must equal the highest argument index the
// function reads plus one: path_insert_point reads arguments 0 to 4 and so has 5. Two names share
// F_PathName.
const BuiltinRow kRows[] = {
    {"path_name", F_PathName, 1},
    {"path_get_name", F_PathName, 1},
    {"path_exists", F_PathExists, 1},
    {"path_get_length", F_PathGetLength, 1},
    {"path_get_kind", F_PathGetKind, 1},
    {"path_get_closed", F_PathGetClosed, 1},
    {"path_get_precision", F_PathGetPrecision, 1},
    {"path_get_number", F_PathGetNumber, 1},
    {"path_get_point_x", F_PathGetPointX, 2},
    {"path_get_point_y", F_PathGetPointY, 2},
    {"path_get_point_speed", F_PathGetPointSpeed, 2},
    {"path_get_x", F_PathGetX, 2},
    {"path_get_y", F_PathGetY, 2},
    {"path_get_speed", F_PathGetSpeed, 2},
    {"path_set_kind", F_PathSetKind, 2},
    {"path_set_closed", F_PathSetClosed, 2},
    {"path_set_precision", F_PathSetPrecision, 2},
    {"path_add", F_PathAdd, 0},
    {"path_duplicate", F_PathDuplicate, 1},
    {"path_assign", F_PathAssign, 2},
    {"path_append", F_PathAppend, 2},
    {"path_delete", F_PathDelete, 1},
    {"path_add_point", F_PathAddPoint, 4},
    {"path_insert_point", F_PathInsertPoint, 5},
    {"path_change_point", F_PathChangePoint, 5},
    {"path_delete_point", F_PathDeletePoint, 2},
    {"path_clear_points", F_PathClearPoints, 1},
    {"path_reverse", F_PathReverse, 1},
    {"path_mirror", F_PathMirror, 1},
    {"path_flip", F_PathFlip, 1},
    {"path_rotate", F_PathRotate, 2},
    {"path_rescale", F_PathRescale, 3},
    {"path_shift", F_PathShift, 3},
};

}  // namespace

void Path_Functions_Register() {
  Function_AddRows(kRows);
}
