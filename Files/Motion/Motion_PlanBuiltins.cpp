// The motion planning built-ins: grids, straight-line and potential-field
// steps and paths. Results are reals 1 or 0.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Motion/MotionPlan.h"
#include "Files/Object/InstanceIterator.h"
#include "Files/Path/Path_Main.h"

namespace {

// Gives scripts access to the planners and to the motion grids. Step and path handlers read their
// arguments, settle what counts as an obstacle and hand over to the MotionPlan_ functions, which
// move self or fill an existing path. Grid handlers look up the grid by its index on every call
// and work on it only if it is found. MotionPlan_RegisterFunctions connects the script names to
// the handlers, several of which are templates serving two names.
constexpr const char* kNoPath = "Trying to assign to a non-existing path.";

void SetBool(RValue* result, bool b) { RValue_SetReal(result, b ? 1.0 : 0.0); }

// The fourth argument has two meanings: with Object it is the target to avoid, otherwise it is the
// checkall flag and the target is fixed to -3, which MotionPlan_IsFree takes as no particular
// object.
template <bool Object>
TESSARO_BUILTIN(F_LinearStep) {
  if (!self) return;
  const int32_t target = Object ? Arg_GetInt32(args, 3) : -3;
  const bool checkall = Object ? false : Arg_GetBool(args, 3);
  SetBool(result, MotionPlan_LinearStep(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                        target, checkall));
}

// Reads its arguments like F_LinearStep. The turning limits are not passed here; they come from
// the last F_PotentialSettings call.
template <bool Object>
TESSARO_BUILTIN(F_PotentialStep) {
  if (!self) return;
  const int32_t target = Object ? Arg_GetInt32(args, 3) : -3;
  const bool checkall = Object ? false : Arg_GetBool(args, 3);
  SetBool(result, MotionPlan_PotentialStep(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                           target, checkall));
}

template <bool Object>
TESSARO_BUILTIN(F_LinearPath) {
  const int32_t path = Arg_GetInt32(args, 0);
  // The path is checked before self, so a wrong index is reported even when there is no instance
  // to plan for.
  if (!Path_Exists(path)) {
    Error_Report("%s", kNoPath);
    return;
  }
  if (!self) return;
  const int32_t target = Object ? Arg_GetInt32(args, 4) : -3;
  const bool checkall = Object ? false : Arg_GetBool(args, 4);
  // The path's old points are replaced, and self is back in its place when the call returns.
  SetBool(result, MotionPlan_LinearPath(self, Path_Data(path), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                        Arg_GetFloat(args, 3), target, checkall));
}

template <bool Object>
TESSARO_BUILTIN(F_PotentialPath) {
  const int32_t path = Arg_GetInt32(args, 0);
  if (!Path_Exists(path)) {
    Error_Report("%s", kNoPath);
    return;
  }
  if (!self) return;
  // One position later than in F_LinearPath, because the length factor takes argument 4.
  const int32_t target = Object ? Arg_GetInt32(args, 5) : -3;
  const bool checkall = Object ? false : Arg_GetBool(args, 5);
  SetBool(result, MotionPlan_PotentialPath(self, Path_Data(path), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                           Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), target, checkall));
}

TESSARO_BUILTIN(F_PotentialSettings) {
  // The settings are global: they hold for every instance's later potential steps and paths until
  // set again. Values below 1 for the first three are raised to 1.
  MotionPlan_SetPotentialSettings(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                  Arg_GetBool(args, 3));
}

TESSARO_BUILTIN(F_GridCreate) {
  RValue_SetReal(result, Grid_Create(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                     Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
}

TESSARO_BUILTIN(F_GridDestroy) { Grid_Destroy(Arg_GetInt32(args, 0)); }

TESSARO_BUILTIN(F_GridClearAll) {
  // An index without a grid is ignored silently, here as in the other cell and rectangle handlers.
  if (CGrid* grid = Grid_Get(Arg_GetInt32(args, 0))) grid->ClearAll();
}

// Value is what gets written into the cell: 0 for the clear built-ins, -1 for the add built-ins.
template <int32_t Value>
TESSARO_BUILTIN(F_GridSetCell) {
  if (CGrid* grid = Grid_Get(Arg_GetInt32(args, 0))) grid->SetCell(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Value);
}

TESSARO_BUILTIN(F_GridGetCell) {
  const CGrid* grid = Grid_Get(Arg_GetInt32(args, 0));
  // A missing grid reads as -1, the same value that mp_grid_add_cell writes, so a script cannot
  // tell the two apart by the result.
  RValue_SetReal(result, grid ? grid->GetCell(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)) : -1);
}

// Arguments 1 to 4 are passed to SetRectangle in script order; Value works as in F_GridSetCell.
template <int32_t Value>
TESSARO_BUILTIN(F_GridSetRectangle) {
  if (CGrid* grid = Grid_Get(Arg_GetInt32(args, 0)))
    grid->SetRectangle(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                       Value);
}

TESSARO_BUILTIN(F_GridAddInstances) {
  CGrid* grid = Grid_Get(Arg_GetInt32(args, 0));
  if (!grid) return;
  const int32_t target = Arg_GetInt32(args, 1);
  const bool precise = Arg_GetBool(args, 2);
  // Visits the instances that target selects, with self and other given to resolve it. The loop
  // ends when Get returns null.
  for (InstanceIterator it(self, other, target, false); CInstance* inst = it.Get(); it.Advance())
    grid->AddInstance(inst, precise);
}

TESSARO_BUILTIN(F_GridPath) {
  CGrid* grid = Grid_Get(Arg_GetInt32(args, 0));
  const int32_t path = Arg_GetInt32(args, 1);
  // A missing grid gives 0 without an error, and since it is tested first, a wrong path index goes
  // unreported in that case.
  if (!grid) {
    RValue_SetReal(result, 0.0);
    return;
  }
  if (!Path_Exists(path)) {
    Error_Report("%s", kNoPath);
    RValue_SetReal(result, 0.0);
    return;
  }
  // FindPath writes the route into the script's path. Arguments 2 to 5 are passed on as integers,
  // so fractions in the coordinates do not reach the search.
  SetBool(result, grid->FindPath(Path_Data(path), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                                 Arg_GetInt32(args, 5), Arg_GetBool(args, 6)));
}

TESSARO_BUILTIN(F_GridDraw) {
  if (const CGrid* grid = Grid_Get(Arg_GetInt32(args, 0))) grid->Draw();
}

TESSARO_BUILTIN(F_GridToDsGrid) {
  // Registered with one argument but reads two; without the second there is
  // no destination.
  if (argc < 2) {
    Error_Report("Invalid source or destination grid");
    return;
  }
  Grid_ToDsGrid(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}

}  // namespace

void MotionPlan_RegisterFunctions() {
  // Rows that share a handler differ only in its template argument: false or true for the plain
  // and _object names, 0 or -1 for clear and add. Keep the argument counts in step with the
  // highest position a handler reads.
  static const BuiltinRow kRows[] = {
      {"mp_linear_step", F_LinearStep<false>, 4},
      {"mp_linear_path", F_LinearPath<false>, 5},
      {"mp_linear_step_object", F_LinearStep<true>, 4},
      {"mp_linear_path_object", F_LinearPath<true>, 5},
      {"mp_potential_settings", F_PotentialSettings, 4},
      {"mp_potential_step", F_PotentialStep<false>, 4},
      {"mp_potential_path", F_PotentialPath<false>, 6},
      {"mp_potential_step_object", F_PotentialStep<true>, 4},
      {"mp_potential_path_object", F_PotentialPath<true>, 6},
      {"mp_grid_create", F_GridCreate, 6},
      {"mp_grid_destroy", F_GridDestroy, 1},
      {"mp_grid_clear_all", F_GridClearAll, 1},
      {"mp_grid_clear_cell", F_GridSetCell<0>, 3},
      {"mp_grid_clear_rectangle", F_GridSetRectangle<0>, 5},
      {"mp_grid_add_cell", F_GridSetCell<-1>, 3},
      {"mp_grid_get_cell", F_GridGetCell, 3},
      {"mp_grid_add_rectangle", F_GridSetRectangle<-1>, 5},
      {"mp_grid_add_instances", F_GridAddInstances, 3},
      {"mp_grid_path", F_GridPath, 7},
      {"mp_grid_draw", F_GridDraw, 1},
      {"mp_grid_to_ds_grid", F_GridToDsGrid, 1},
  };
  Function_AddRows(kRows);
}
