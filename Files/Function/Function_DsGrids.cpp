// The ds_grid_* built-ins (main thread, no lock). ds_grid_get and ds_grid_set
// come in two pairs: the checked pair reports a missing grid and writes a
// message for a cell outside it; the unchecked pair, bound while release mode
// is on, reports nothing but still never touches a cell outside the grid.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_DsRoutines.h"
#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/Console.h"

namespace {

// The lookup reports a missing grid itself, so callers just return when they get null.
CDS_Grid* GridArg(RValue* args, int i = 0) { return DsGrid_Get(Arg_GetInt32(args, i)); }

// The cell a checked set or get names: the grid is looked up (a missing one
// is reported) and a cell outside it writes the message; grid null then.
struct CellRef {
  // A non-null grid is the sign that x and y were checked against it. Cell and Store use the
  // pointer without a test, so callers must look at grid first.
  CDS_Grid* grid = nullptr;
  int32_t x = 0, y = 0;
  RValue* Cell() const { return grid->Cell(x, y); }
  void Store(const RValue* value) const { grid->Set(x, y, value); }
};

CellRef CheckedCell(RValue* args) {
  const int32_t index = Arg_GetInt32(args, 0);
  CellRef ref;
  CDS_Grid* grid = DsGrid_Get(index);
  // Returns before the coordinates are read, so a missing grid produces its own report and no
  // message about the cell.
  if (!grid) return ref;
  ref.x = Arg_GetInt32(args, 1);
  ref.y = Arg_GetInt32(args, 2);
  if (!grid->Inside(ref.x, ref.y)) {
    // ds_grid_get comes through here too, so reads outside the grid produce this same text.
    g_DebugConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", index, ref.x, ref.y,
                           grid->Width(), grid->Height());
    return ref;
  }
  // Set last, after both checks have passed, which is what makes a non-null grid mean a usable
  // cell.
  ref.grid = grid;
  return ref;
}

// Shared by the set, add and multiply built-ins, which differ only in op. The arguments are the
// grid, four integers for the region, and the value at index 5.
void ApplyRegion(RValue* args, int32_t op) {
  if (CDS_Grid* grid = GridArg(args))
    grid->ApplyRegion(op, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                      &args[5]);
}

// Takes its three disk numbers as reals, where a region uses integers. With one number fewer, the
// value sits at index 4.
void ApplyDisk(RValue* args, int32_t op) {
  if (CDS_Grid* grid = GridArg(args))
    grid->ApplyDisk(op, Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3), &args[4]);
}

// Argument 0 is the grid that changes and argument 1 the one it reads from. Both are looked up
// before any work, so a missing source leaves the target unchanged.
void ApplyGridRegion(RValue* args, int32_t op) {
  CDS_Grid* grid = GridArg(args, 0);
  if (!grid) return;
  CDS_Grid* source = GridArg(args, 1);
  if (!source) return;
  grid->ApplyGridRegion(op, source, Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                        Arg_GetInt32(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7));
}

using RegionQuery = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t) const;
using DiskQuery = void (CDS_Grid::*)(RValue*, double, double, double) const;
using RegionSearch = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t, const RValue*) const;
using DiskSearch = void (CDS_Grid::*)(RValue*, double, double, double, const RValue*) const;

// The type of the member pointer selects the overload: GetSum takes four integers and lands here,
// while GetDiskSum takes three doubles and lands in the one below. If the grid is missing, the
// result is not touched.
void Query(RValue* result, RValue* args, RegionQuery query) {
  if (CDS_Grid* grid = GridArg(args))
    (grid->*query)(result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
}

void Query(RValue* result, RValue* args, DiskQuery query) {
  if (CDS_Grid* grid = GridArg(args))
    (grid->*query)(result, Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3));
}

// Works like Query but also passes the value to look for, as a pointer to argument 5. The disk
// overload below finds it at index 4.
void Search(RValue* result, RValue* args, RegionSearch search) {
  if (CDS_Grid* grid = GridArg(args))
    (grid->*search)(result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                    Arg_GetInt32(args, 4), &args[5]);
}

void Search(RValue* result, RValue* args, DiskSearch search) {
  if (CDS_Grid* grid = GridArg(args))
    (grid->*search)(result, Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3), &args[4]);
}

}  // namespace

TESSARO_BUILTIN(F_ds_grid_create) {
  // The number returned is the index that the other built-ins take as their first argument.
  RValue_SetReal(result, DS_CreateGrid(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)));
}

TESSARO_BUILTIN(F_ds_grid_destroy) { DsGrid_Destroy(Arg_GetInt32(args, 0)); }

TESSARO_BUILTIN(F_ds_grid_copy) {
  CDS_Grid* destination = GridArg(args, 0);
  if (!destination) return;
  CDS_Grid* source = GridArg(args, 1);
  // The destination is looked up first, so if both are missing only that one is looked up. Nothing
  // is copied unless both exist.
  if (!source) return;
  destination->Copy(source);
}

TESSARO_BUILTIN(F_ds_grid_resize) {
  if (CDS_Grid* grid = GridArg(args)) grid->Resize(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

TESSARO_BUILTIN(F_ds_grid_width) {
  // Written before the lookup so that a missing grid answers 0. Afterwards only val changes,
  // because the result is already a real.
  RValue_SetReal(result, 0.0);
  if (CDS_Grid* grid = GridArg(args)) result->val = grid->Width();
}

TESSARO_BUILTIN(F_ds_grid_height) {
  // The same order as for the width: 0 first, then the real height if the grid exists.
  RValue_SetReal(result, 0.0);
  if (CDS_Grid* grid = GridArg(args)) result->val = grid->Height();
}

TESSARO_BUILTIN(F_ds_grid_clear) {
  if (CDS_Grid* grid = GridArg(args)) grid->Clear(&args[1]);
}

TESSARO_BUILTIN(F_ds_grid_set) {
  const CellRef ref = CheckedCell(args);
  // An empty reference means that the problem has already been reported, so there is nothing left
  // to do.
  if (ref.grid) ref.Store(&args[3]);
}

TESSARO_BUILTIN(F_ds_grid_set_unchecked) {
  // No report and no message, but a dead grid or a cell outside it is left
  // alone: one pool read and four comparisons.
  CDS_Grid* grid = DS_Grid(Arg_GetInt32(args, 0));
  const int32_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
  // The null test has to come first, since Inside reads the size from the grid.
  if (grid && grid->Inside(x, y)) grid->Set(x, y, &args[3]);
}

TESSARO_BUILTIN(F_ds_grid_set_pre) {
  const CellRef ref = CheckedCell(args);
  if (!ref.grid) return;
  ref.Store(&args[3]);
  // The result is the value just written, taken from the argument: a cell holding 5 that is set to
  // 8 answers 8.
  DS_CopyOut(result, &args[3]);
}

TESSARO_BUILTIN(F_ds_grid_set_post) {
  const CellRef ref = CheckedCell(args);
  if (!ref.grid) return;
  // The old value must be copied out before Store overwrites it. A cell holding 5 that is set to 8
  // answers 5.
  DS_CopyOut(result, ref.Cell());
  ref.Store(&args[3]);
}

TESSARO_BUILTIN(F_ds_grid_add) {
  const int32_t index = Arg_GetInt32(args, 0);
  if (CDS_Grid* grid = DsGrid_Get(index))
    grid->ApplyAt(index, DS_GRID_ADD, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]);
}

TESSARO_BUILTIN(F_ds_grid_multiply) {
  const int32_t index = Arg_GetInt32(args, 0);
  if (CDS_Grid* grid = DsGrid_Get(index))
    grid->ApplyAt(index, DS_GRID_MULTIPLY, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]);
}

// The nine built-ins from here on pair one of three shapes (region, disk, region of another grid)
// with one of three operations. A new operation needs a DS_GRID_ code and one line per shape.
TESSARO_BUILTIN(F_ds_grid_set_region) { ApplyRegion(args, DS_GRID_SET); }
TESSARO_BUILTIN(F_ds_grid_add_region) { ApplyRegion(args, DS_GRID_ADD); }
TESSARO_BUILTIN(F_ds_grid_multiply_region) { ApplyRegion(args, DS_GRID_MULTIPLY); }
TESSARO_BUILTIN(F_ds_grid_set_disk) { ApplyDisk(args, DS_GRID_SET); }
TESSARO_BUILTIN(F_ds_grid_add_disk) { ApplyDisk(args, DS_GRID_ADD); }
TESSARO_BUILTIN(F_ds_grid_multiply_disk) { ApplyDisk(args, DS_GRID_MULTIPLY); }
TESSARO_BUILTIN(F_ds_grid_set_grid_region) { ApplyGridRegion(args, DS_GRID_SET); }
TESSARO_BUILTIN(F_ds_grid_add_grid_region) { ApplyGridRegion(args, DS_GRID_ADD); }
TESSARO_BUILTIN(F_ds_grid_multiply_grid_region) { ApplyGridRegion(args, DS_GRID_MULTIPLY); }

TESSARO_BUILTIN(F_ds_grid_get) {
  const CellRef ref = CheckedCell(args);
  // Outside the grid the result keeps whatever it held before the call.
  if (ref.grid) DS_CopyOut(result, ref.Cell());
}

TESSARO_BUILTIN(F_ds_grid_get_unchecked) {
  // DS_Grid looks the index up without reporting, unlike DsGrid_Get, which the checked pair uses.
  CDS_Grid* grid = DS_Grid(Arg_GetInt32(args, 0));
  const int32_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
  if (grid && grid->Inside(x, y)) DS_CopyOut(result, grid->Cell(x, y));
}

// These pass a CDS_Grid method and leave the argument reading to Query, so the signature of the
// method decides how many arguments are read and whether as integers or reals.
TESSARO_BUILTIN(F_ds_grid_get_sum) { Query(result, args, &CDS_Grid::GetSum); }
TESSARO_BUILTIN(F_ds_grid_get_max) { Query(result, args, &CDS_Grid::GetMax); }
TESSARO_BUILTIN(F_ds_grid_get_min) { Query(result, args, &CDS_Grid::GetMin); }
TESSARO_BUILTIN(F_ds_grid_get_mean) { Query(result, args, &CDS_Grid::GetMean); }
TESSARO_BUILTIN(F_ds_grid_get_disk_sum) { Query(result, args, &CDS_Grid::GetDiskSum); }
TESSARO_BUILTIN(F_ds_grid_get_disk_max) { Query(result, args, &CDS_Grid::GetDiskMax); }
TESSARO_BUILTIN(F_ds_grid_get_disk_min) { Query(result, args, &CDS_Grid::GetDiskMin); }
TESSARO_BUILTIN(F_ds_grid_get_disk_mean) { Query(result, args, &CDS_Grid::GetDiskMean); }
// The searches follow the same scheme as the queries, with the wanted value as the last argument.
TESSARO_BUILTIN(F_ds_grid_value_exists) { Search(result, args, &CDS_Grid::ValueExists); }
TESSARO_BUILTIN(F_ds_grid_value_x) { Search(result, args, &CDS_Grid::ValueX); }
TESSARO_BUILTIN(F_ds_grid_value_y) { Search(result, args, &CDS_Grid::ValueY); }
TESSARO_BUILTIN(F_ds_grid_value_disk_exists) { Search(result, args, &CDS_Grid::ValueDiskExists); }
TESSARO_BUILTIN(F_ds_grid_value_disk_x) { Search(result, args, &CDS_Grid::ValueDiskX); }
TESSARO_BUILTIN(F_ds_grid_value_disk_y) { Search(result, args, &CDS_Grid::ValueDiskY); }

TESSARO_BUILTIN(F_ds_grid_shuffle) {
  if (CDS_Grid* grid = GridArg(args)) grid->Shuffle();
}

TESSARO_BUILTIN(F_ds_grid_write) {
  // WriteText hands over a buffer, which DsResult_TakeText copies into the result and frees.
  if (CDS_Grid* grid = GridArg(args)) DsResult_TakeText(result, grid->WriteText());
}

TESSARO_BUILTIN(F_ds_grid_read) {
  CDS_Grid* grid = GridArg(args);
  if (!grid) return;
  // The third argument is optional, and DsArg_LegacyFlag checks argc before reading it.
  const bool legacy = DsArg_LegacyFlag(argc, args);
  // Without text the grid is left as it was.
  if (const char* text = Arg_GetString(args, 1)) grid->ReadText(text, legacy);
}

TESSARO_BUILTIN(F_ds_grid_sort) {
  // The flag becomes a sign for Sort: true gives 1 and false gives -1.
  if (CDS_Grid* grid = GridArg(args)) grid->Sort(Arg_GetInt32(args, 1), Arg_GetBool(args, 2) ? 1 : -1);
}
