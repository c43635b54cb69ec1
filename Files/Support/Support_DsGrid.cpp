/*
 * Stores a two-dimensional array of values in one block and offers cell writes, region and disk
 * operations, searches, sorting and shuffling on it. Writes go through DsGrid_ApplyOp or DS_Store,
 * which make the collector proxy when the first object is stored, while Copy makes the proxy
 * itself because it copies straight into the slots. Rectangle and disk calls first clip their area
 * to a Range and then walk it column by column, disks with an extra distance test for each cell. A
 * grid without cells has a null block, which gives a cell count of 0 and empty ranges.
 */
#include "Files/Support/Support_DsGrid.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Random.h"

namespace {

// A cell or value read as a real for add and multiply.
double OperandReal(const RValue* v) { return v->Kind() == VALUE_REAL ? v->val : RValue_ToReal(v); }

// A std::string must not be built from a null pointer, so a missing text counts as empty.
const char* TextOf(const RValue* v) {
  const char* s = RValue_GetString(v);
  return s ? s : "";
}

}  // namespace

void DsGrid_ApplyOp(int32_t op, RValue* cell, const RValue* value, DS_GCProxy** proxy, void* grid) {
  switch (op) {
    case DS_GRID_SET:
      DS_Store(cell, value, proxy, DS_KIND_GRID, grid);
      return;
    case DS_GRID_ADD: {
      // This tests the raw kind words, whereas Kind() further down ignores the nesting marks. A
      // string that carries a mark is therefore not joined but replaced by the final DS_Store.
      if (cell->kind == VALUE_STRING && value->kind == VALUE_STRING) {
        // The whole of both texts: a long result is not cut.
        std::string joined = TextOf(cell);
        joined += TextOf(value);
        RValue_SetStringN(cell, joined.c_str(), static_cast<int32_t>(joined.size()));
        return;
      }
      const uint32_t a = cell->Kind(), b = value->Kind();
      if (a != VALUE_OBJECT && b != VALUE_OBJECT && a != VALUE_STRING && b != VALUE_STRING) {
        // The sum is taken before the cell is released, so the value may be the cell itself: a 3
        // added to itself gives 6.
        const double sum = OperandReal(cell) + OperandReal(value);
        RValue_Free(cell);
        RValue_SetReal(cell, sum);
        return;
      }
      // Reached when just one side is a string or when an object is involved: there is no sum, so
      // the value replaces the cell. Adding "x" to 5 leaves "x".
      DS_Store(cell, value, proxy, DS_KIND_GRID, grid);
      return;
    }
    case DS_GRID_MULTIPLY: {
      // A string on either side leaves the cell as it was.
      if (cell->Kind() == VALUE_STRING || value->Kind() == VALUE_STRING) return;
      const double product = OperandReal(cell) * OperandReal(value);
      RValue_Free(cell);
      RValue_SetReal(cell, product);
      return;
    }
    default:
      return;
  }
}

// The member initialisers have already set the block to null, so the release at the start of
// SetSize finds no cells.
CDS_Grid::CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }

// The proxy holds a plain pointer to this grid. Detaching it clears that pointer, so a later
// collector pass does not mark through a destroyed grid.
CDS_Grid::~CDS_Grid() {
  SetSize(0, 0);
  DS_DetachProxy(&m_proxy);
}

// Needs the width and height the block was allocated with, since CellCount is computed from them.
// The null pointer left behind makes a second call release no cells.
void CDS_Grid::FreeCells() {
  const size_t n = CellCount();
  for (size_t i = 0; i < n; i++) RValue_Free(&m_cells[i]);
  MEM_FREE(m_cells);
  m_cells = nullptr;
}

void CDS_Grid::SetSize(int32_t width, int32_t height) {
  // Must come before the new size is stored; otherwise the wrong number of old cells would be
  // released.
  FreeCells();
  m_width = width;
  m_height = height;
  // The size is kept as given, for example 5 x 0, but the block stays null and Inside is false for
  // every position.
  if (width <= 0 || height <= 0) return;
  // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the size test below.
  const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // A size whose bytes cannot even be counted fails like any allocation that
  // is too large; the grid is left without cells (and without size) so that
  // no cell is ever looked up in storage that is not there.
  if (n > SIZE_MAX / sizeof(RValue)) {
    // Done before the report, so the grid is already consistent if Error_Report does not return.
    m_width = m_height = 0;
    Error_Report("Memory allocation failed: Attempting to allocate %llu grid cells\n",
                 static_cast<unsigned long long>(n));
    return;
  }
  // New cells are all-zero bytes: the real number 0.
  m_cells = static_cast<RValue*>(MEM_ALLOC_CLEAR(static_cast<size_t>(n) * sizeof(RValue)));
  if (!m_cells) m_width = m_height = 0;
}

// The old block is taken out of the grid first, so SetSize cannot release it, and the surviving
// cells are copied over before it goes. Going from 3 x 2 to 2 x 3 keeps columns 0 and 1 of both
// old rows, and row 2 is real 0. Old slots are found with the old width: cell (1, 1) moves from
// slot 4 to slot 3.
void CDS_Grid::Resize(int32_t width, int32_t height) {
  RValue* old = m_cells;
  const size_t oldCount = CellCount();
  const int32_t oldWidth = m_width, oldHeight = m_height;
  m_cells = nullptr;
  auto releaseOld = [&]() {
    for (size_t i = 0; i < oldCount; i++) RValue_Free(&old[i]);
    MEM_FREE(old);
  };
  try {
    SetSize(width, height);
  } catch (...) {
    // The grid no longer points to the old block, so it would leak if the exception passed without
    // this. The old cells are not put back.
    releaseOld();
    throw;
  }
  if (old && m_cells) {
    for (int32_t y = 0; y < m_height; y++)
      for (int32_t x = 0; x < m_width; x++)
        if (x < oldWidth && y < oldHeight)
          Set(x, y, &old[static_cast<size_t>(y) * static_cast<size_t>(oldWidth) + static_cast<size_t>(x)]);
  }
  releaseOld();
}

void CDS_Grid::Set(int32_t x, int32_t y, const RValue* value) {
  DS_Store(Cell(x, y), value, &m_proxy, DS_KIND_GRID, this);
}

// The corners may come in any order. In a 5 x 5 grid, (7, 3) and (2, -1) give x 2 to 4 and y 0 to
// 3. Without cells the width and height count as 0, so the result is empty.
CDS_Grid::Range CDS_Grid::RectRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  const int64_t w = m_cells ? m_width : 0, h = m_cells ? m_height : 0;
  const int64_t x0 = std::max<int64_t>(0, std::min(x1, x2)), xe = std::min<int64_t>(w - 1, std::max(x1, x2));
  const int64_t y0 = std::max<int64_t>(0, std::min(y1, y2)), ye = std::min<int64_t>(h - 1, std::max(y1, y2));
  if (x0 > xe || y0 > ye) return {0, -1, 0, -1};
  return {int32_t(x0), int32_t(xe), int32_t(y0), int32_t(ye)};
}

CDS_Grid::Range CDS_Grid::DiskRange(double cx, double cy, double r) const {
  if (!m_cells) return {0, -1, 0, -1};
  // Clamped as reals first, so that no value outside the grid (or NaN)
  // reaches an integer conversion.
  auto clamp = [](double lo, double hi, double last, int32_t* a, int32_t* b) {
    // The negated tests are true for NaN too, which turns a NaN bound into the first or last cell.
    // Written as lo < 0.0 and hi > last, they would let NaN through to the casts.
    if (!(lo >= 0.0)) lo = 0.0;
    if (!(hi <= last)) hi = last;
    if (lo > hi) return false;
    *a = static_cast<int32_t>(lo);
    *b = static_cast<int32_t>(hi);
    return true;
  };
  Range range{};
  if (!clamp(std::floor(cx - r), std::ceil(cx + r), m_width - 1.0, &range.x0, &range.x1) ||
      !clamp(std::floor(cy - r), std::ceil(cy + r), m_height - 1.0, &range.y0, &range.y1))
    return {0, -1, 0, -1};
  return range;
}

void CDS_Grid::ApplyAt(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value) {
  if (!Inside(x, y) || !m_cells) {
    g_DebugConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y,
                           m_width, m_height);
    return;
  }
  DsGrid_ApplyOp(op, Cell(x, y), value, &m_proxy, this);
}

void CDS_Grid::ApplyRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) {
  const Range r = RectRange(x1, y1, x2, y2);
  for (int32_t x = r.x0; x <= r.x1 && !r.Empty(); x++)
    for (int32_t y = r.y0; y <= r.y1; y++) DsGrid_ApplyOp(op, Cell(x, y), value, &m_proxy, this);
}

// On a large enough grid, centre (2, 2) with radius 1 visits 9 cells and changes 5: the centre and
// its four direct neighbours. The edge of the disk counts as inside.
void CDS_Grid::ApplyDisk(int32_t op, double cx, double cy, double r, const RValue* value) {
  const Range range = DiskRange(cx, cy, r);
  for (int32_t x = range.x0; x <= range.x1 && !range.Empty(); x++)
    for (int32_t y = range.y0; y <= range.y1; y++)
      if (InDisk(x, y, cx, cy, r)) DsGrid_ApplyOp(op, Cell(x, y), value, &m_proxy, this);
}

void CDS_Grid::ApplyGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               int32_t destX, int32_t destY) {
  if (!source || !source->m_cells || !m_cells) return;
  // A source with a proxy may hold objects, so this grid gets its own proxy before any cell is
  // taken over.
  if (!m_proxy && source->m_proxy) m_proxy = new DS_GCProxy(DS_KIND_GRID, this);
  // The rectangle is clipped to the source first, and the destination counts from the clipped
  // corner: with x1 = -2 and destX = 4, source column 0 goes to column 4.
  int64_t xs = std::max<int64_t>(0, std::min(x1, x2)), xe = std::min<int64_t>(source->m_width - 1, std::max(x1, x2));
  int64_t ys = std::max<int64_t>(0, std::min(y1, y2)), ye = std::min<int64_t>(source->m_height - 1, std::max(y1, y2));
  int64_t dx = destX, dy = destY;
  // A negative destination cuts the rectangle; each source cell still lands
  // where it would have.
  if (dx < 0) {
    // With source columns 1 to 5 and a destination of -2, xs becomes 3 and dx 0, so source column
    // 3 lands in column 0.
    xs -= dx;
    dx = 0;
  }
  if (dy < 0) {
    ys -= dy;
    dy = 0;
  }
  // Cuts what would pass the right edge: columns 0 to 4 sent to column 8 of a grid 10 wide end at
  // xe = 1, filling columns 8 and 9. A destination beyond the edge leaves xe below xs, which the
  // next test catches.
  if (xe + dx - xs > m_width - 1) xe = xs + m_width - dx - 1;
  if (ye + dy - ys > m_height - 1) ye = ys + m_height - dy - 1;
  if (xs > xe || ys > ye) return;
  // Walk away from the destination so that a grid copied onto itself reads
  // every source cell before it is overwritten.
  const bool xDown = xs < dx, yDown = ys < dy;
  // Copying columns 0 to 2 of a grid onto its own column 1 runs 2, 1, 0; in ascending order column
  // 0 would spread over all of them.
  for (int64_t i = 0; i <= xe - xs; i++) {
    const int64_t x = xDown ? xe - i : xs + i;
    for (int64_t j = 0; j <= ye - ys; j++) {
      const int64_t y = yDown ? ye - j : ys + j;
      const int64_t tx = x + dx - xs, ty = y + dy - ys;
      if (x < 0 || y < 0 || x >= source->m_width || y >= source->m_height) continue;
      if (tx < 0 || ty < 0 || tx >= m_width || ty >= m_height) continue;
      DsGrid_ApplyOp(op, Cell(int32_t(tx), int32_t(ty)), source->Cell(int32_t(x), int32_t(y)), &m_proxy, this);
    }
  }
}

void CDS_Grid::Clear(const RValue* value) {
  RValue copy;
  RValue_Copy(&copy, value);  // the value may be one of the cells
  const size_t n = CellCount();
  for (size_t i = 0; i < n; i++) DS_Store(&m_cells[i], &copy, &m_proxy, DS_KIND_GRID, this);
  RValue_Free(&copy);
}

void CDS_Grid::Copy(const CDS_Grid* source) {
  // For the grid itself, SetSize would release the cells that are about to be read.
  if (!source || source == this) return;
  SetSize(source->m_width, source->m_height);
  // RValue_Copy does not make a proxy the way DS_Store does, so it has to exist before the loop
  // and be on the root stack while objects are copied.
  if (!m_proxy && source->m_proxy) m_proxy = new DS_GCProxy(DS_KIND_GRID, this);
  DsProxyRoot root(m_proxy);
  const size_t n = CellCount();
  // SetSize has just left every slot as real 0, so there is no old content to release. If it got
  // no cells, the count is 0 and the loop does not run.
  for (size_t i = 0; i < n; i++) RValue_Copy(&m_cells[i], &source->m_cells[i]);
}

// Keeps a pointer to the best cell so far and replaces it only on a strict difference, so among
// equals the first in column order wins. The mixed test compares each cell with the current best
// and runs only while g_GuardedBuiltins is set.
template <typename InRange>
void CDS_Grid::Extreme(RValue* out, const Range& range, InRange inRange, bool max, const char* warning) const {
  const RValue* best = nullptr;
  bool mixed = false;
  for (int32_t x = range.x0; x <= range.x1 && !range.Empty(); x++) {
    for (int32_t y = range.y0; y <= range.y1; y++) {
      if (!inRange(x, y)) continue;
      const RValue* c = Cell(x, y);
      if (!best) {
        best = c;
        continue;
      }
      if (g_GuardedBuiltins && ((best->kind == VALUE_STRING) != (c->kind == VALUE_STRING))) mixed = true;
      const int r = DS_Compare(best, c);
      if (max ? r < 0 : r > 0) best = c;
    }
  }
  if (!best) return;
  if (mixed) g_DebugConsole->Output("%s", warning);
  // The winner is copied before out is released, so out may be that very cell.
  DS_CopyOut(out, best);
}

namespace {
constexpr const char* kMaxWarning = "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n";
constexpr const char* kMinWarning = "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n";
constexpr const char* kDiskMinWarning =
    "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n";
// Accepts every cell, so rectangle queries can share the templates that disk queries use with
// InDisk.
auto kAll = [](int32_t, int32_t) { return true; };
}  // namespace

void CDS_Grid::GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Extreme(out, RectRange(x1, y1, x2, y2), kAll, true, kMaxWarning);
}

void CDS_Grid::GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Extreme(out, RectRange(x1, y1, x2, y2), kAll, false, kMinWarning);
}

void CDS_Grid::GetDiskMax(RValue* out, double cx, double cy, double r) const {
  Extreme(out, DiskRange(cx, cy, r), [=](int32_t x, int32_t y) { return InDisk(x, y, cx, cy, r); }, true, kMaxWarning);
}

void CDS_Grid::GetDiskMin(RValue* out, double cx, double cy, double r) const {
  Extreme(out, DiskRange(cx, cy, r), [=](int32_t x, int32_t y) { return InDisk(x, y, cx, cy, r); }, false,
          kDiskMinWarning);
}

namespace {
// Cells of other kinds, integers included, count neither in the sum nor in the divisor: 2, "a" and
// 4 give 3. Without a real cell the mean is 0, which also avoids a division by zero.
template <typename Grid, typename InRange>
double MeanOfReals(const Grid& g, const CDS_Grid::Range& range, InRange inRange) {
  double sum = 0.0;
  int64_t n = 0;
  for (int32_t x = range.x0; x <= range.x1 && !range.Empty(); x++)
    for (int32_t y = range.y0; y <= range.y1; y++)
      if (inRange(x, y) && g.Cell(x, y)->kind == VALUE_REAL) {
        sum += g.Cell(x, y)->val;
        n++;
      }
  return n ? sum / static_cast<double>(n) : 0.0;
}
}  // namespace

void CDS_Grid::GetMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  RValue_Free(out);
  RValue_SetReal(out, MeanOfReals(*this, RectRange(x1, y1, x2, y2), kAll));
}

void CDS_Grid::GetDiskMean(RValue* out, double cx, double cy, double r) const {
  RValue_Free(out);
  RValue_SetReal(out, MeanOfReals(*this, DiskRange(cx, cy, r),
                                  [=](int32_t x, int32_t y) { return InDisk(x, y, cx, cy, r); }));
}

void CDS_Grid::GetSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  RValue_Free(out);
  // Makes out a valid number before the loop, in case Arg_GetReal leaves with an error on a cell.
  RValue_SetReal(out, 0.0);
  const Range r = RectRange(x1, y1, x2, y2);
  double sum = 0.0;
  for (int32_t x = r.x0; x <= r.x1 && !r.Empty(); x++)
    for (int32_t y = r.y0; y <= r.y1; y++) sum += Arg_GetReal(Cell(x, y), 0);
  out->val = sum;
}

void CDS_Grid::GetDiskSum(RValue* out, double cx, double cy, double r) const {
  RValue_Free(out);
  RValue_SetReal(out, 0.0);
  const Range range = DiskRange(cx, cy, r);
  double sum = 0.0;
  for (int32_t x = range.x0; x <= range.x1 && !range.Empty(); x++)
    for (int32_t y = range.y0; y <= range.y1; y++)
      if (InDisk(x, y, cx, cy, r) && Cell(x, y)->kind == VALUE_REAL) sum += Cell(x, y)->val;
  out->val = sum;
}

// The search goes down each column before moving right, so with matches at (2, 0) and (0, 3) it
// reports (0, 3). ValueX and ValueY share this order and so describe the same cell. On false, fx
// and fy are not written, and callers must not read them.
template <typename InRange>
bool CDS_Grid::FindValue(const Range& range, InRange inRange, const RValue* value, int32_t* fx, int32_t* fy) const {
  for (int32_t x = range.x0; x <= range.x1 && !range.Empty(); x++)
    for (int32_t y = range.y0; y <= range.y1; y++)
      if (inRange(x, y) && DS_Equal(Cell(x, y), value)) {
        *fx = x;
        *fy = y;
        return true;
      }
  return false;
}

namespace {
// The search runs while the argument is evaluated, before out is released here, so out may also be
// the value searched for.
void SetRealOut(RValue* out, double d) {
  RValue_Free(out);
  RValue_SetReal(out, d);
}
}  // namespace

void CDS_Grid::ValueExists(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
  int32_t x, y;
  SetRealOut(out, FindValue(RectRange(x1, y1, x2, y2), kAll, value, &x, &y) ? 1.0 : 0.0);
}

void CDS_Grid::ValueX(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
  int32_t x, y;
  SetRealOut(out, FindValue(RectRange(x1, y1, x2, y2), kAll, value, &x, &y) ? x : -1.0);
}

void CDS_Grid::ValueY(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
  int32_t x, y;
  SetRealOut(out, FindValue(RectRange(x1, y1, x2, y2), kAll, value, &x, &y) ? y : -1.0);
}

void CDS_Grid::ValueDiskExists(RValue* out, double cx, double cy, double r, const RValue* value) const {
  int32_t x, y;
  auto in = [=](int32_t px, int32_t py) { return InDisk(px, py, cx, cy, r); };
  SetRealOut(out, FindValue(DiskRange(cx, cy, r), in, value, &x, &y) ? 1.0 : 0.0);
}

void CDS_Grid::ValueDiskX(RValue* out, double cx, double cy, double r, const RValue* value) const {
  int32_t x, y;
  auto in = [=](int32_t px, int32_t py) { return InDisk(px, py, cx, cy, r); };
  SetRealOut(out, FindValue(DiskRange(cx, cy, r), in, value, &x, &y) ? x : -1.0);
}

void CDS_Grid::ValueDiskY(RValue* out, double cx, double cy, double r, const RValue* value) const {
  int32_t x, y;
  auto in = [=](int32_t px, int32_t py) { return InDisk(px, py, cx, cy, r); };
  SetRealOut(out, FindValue(DiskRange(cx, cy, r), in, value, &x, &y) ? y : -1.0);
}

void CDS_Grid::Sort(int32_t column, int32_t direction) {
  if (column < 0 || column >= m_width || !m_cells) return;
  // order[i] names the old row that goes to row i: column values 3, 1, 2 sorted ascending give 1,
  // 2, 0. Cells stay in place until the sort is done, because the comparison reads them. Equal
  // rows keep their order in both directions.
  std::vector<int32_t> order(static_cast<size_t>(m_height));
  std::iota(order.begin(), order.end(), 0);
  // A merge sort stays inside the range whatever the comparison answers.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return DS_Compare(Cell(column, a), Cell(column, b)) * direction < 0;
  });
  // Rows move as raw cells: no copy, no reference change.
  const size_t rowBytes = sizeof(RValue) * static_cast<size_t>(m_width);
  // A bitwise snapshot, needed because rows are overwritten while others are still to be moved.
  // Its values must not be released: order is a permutation, so each row ends up in the grid
  // exactly once and keeps its references.
  std::vector<RValue> old(m_cells, m_cells + CellCount());
  for (int32_t i = 0; i < m_height; i++)
    if (order[static_cast<size_t>(i)] != i)
      std::memcpy(static_cast<void*>(Cell(0, i)), &old[Slot(0, order[static_cast<size_t>(i)])], rowBytes);
}

void CDS_Grid::Shuffle() {
  if (!m_cells) return;
  // Eight swaps per cell, so a 4 x 3 grid runs 96 rounds. The cast makes the whole product 64 bits
  // wide.
  const int64_t rounds = static_cast<int64_t>(m_width) * m_height * 8;
  for (int64_t n = 0; n < rounds; n++) {
    // Four numbers are drawn each round, in the order x1, x2, y1, y2, even when both positions are
    // equal. Changing this order changes the shuffle that a given random state produces.
    const int32_t x1 = static_cast<int32_t>(Random_Int(m_width)), x2 = static_cast<int32_t>(Random_Int(m_width));
    const int32_t y1 = static_cast<int32_t>(Random_Int(m_height)), y2 = static_cast<int32_t>(Random_Int(m_height));
    // Swaps the raw values, so ownership moves with them and no reference count changes.
    if (x1 != x2 || y1 != y2) std::swap(*Cell(x1, y1), *Cell(x2, y2));
  }
}

// Called by the proxy while it is attached. The count is 0 when there is no block, so no slot is
// read then.
void CDS_Grid::MarkValues() {
  const size_t n = CellCount();
  GC_MarkValues(m_cells, static_cast<int64_t>(n));
}
