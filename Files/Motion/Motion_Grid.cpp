// Motion planning grids, their table and the shared search queue.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Files/Code/Error.h"
#include "Files/Code/RValue.h"
#include "Files/Collision/CollisionGeometry.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Instance/Instance.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Path/Path_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsPools.h"

namespace {

// Keeps the grids in a table of reusable slots and searches them for paths. A cell holds -1 when
// forbidden and 0 when free; during a search, positive numbers count the steps outward from the
// start. FindPath spreads those numbers through the shared queue, BuildPath follows them back from
// the goal, and FindPath then resets them to 0. Grid_FreeAll releases the grids, the table and the
// queue together.
CGrid** s_grids = nullptr;
int32_t s_gridCount = 0;

// The search queue shared by all grids: a power-of-two ring buffer of cell
// indices that holds at most capacity - 1 entries and doubles when full.
struct SearchQueue {
  int32_t* items = nullptr;
  int32_t capacity = 0, head = 0, tail = 0, count = 0;

  void Clear() { head = tail = count = 0; }
  void Push(int32_t cell) {
    if (!items) {
      capacity = 4096;
      items = new int32_t[static_cast<size_t>(capacity)];
      Clear();
    }
    // Growing one entry early keeps head and tail apart unless the queue is empty. At 4095 entries
    // the items are copied oldest first to the front of an 8192-entry buffer, so head becomes 0
    // and tail 4095.
    if (count + 1 >= capacity) {
      int32_t* grown = new int32_t[static_cast<size_t>(capacity) * 2];
      for (int32_t i = 0; i < count; ++i) grown[i] = items[(head + i) & (capacity - 1)];
      delete[] items;
      items = grown;
      capacity *= 2;
      head = 0;
      tail = count;
    }
    items[tail] = cell;
    // The mask wraps the index only because capacity is a power of two: (4095 + 1) & 4095 is 0.
    tail = (tail + 1) & (capacity - 1);
    ++count;
  }
  int32_t Pop() {
    // Cell indices start at 0, so -1 can mark an empty queue and end the loop in FindPath.
    if (count == 0) return -1;
    const int32_t cell = items[head];
    head = (head + 1) & (capacity - 1);
    --count;
    return cell;
  }
  void Free() {
    delete[] items;
    items = nullptr;
    capacity = 0;
    Clear();
  }
};
SearchQueue s_queue;

// The inner max keeps the upper bound at 0 when count is 0, since std::clamp needs its bounds in
// order.
int32_t ClampIndex(int32_t i, int32_t count) { return std::clamp(i, 0, std::max(count - 1, 0)); }

}  // namespace

CGrid::CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight)
    : m_left(left), m_top(top), m_cellWidth(cellWidth), m_cellHeight(cellHeight), m_hcells(hcells), m_vcells(vcells),
      m_cells(nullptr), m_cellCount(hcells * vcells) {
  // The trailing parentheses zero the array, so every cell starts free. An empty grid still gets
  // one element.
  m_cells = new int32_t[static_cast<size_t>(m_cellCount > 0 ? m_cellCount : 1)]();
}

CGrid::~CGrid() { delete[] m_cells; }

void CGrid::SetCell(int32_t h, int32_t v, int32_t value) {
  if (Inside(h, v)) At(h, v) = value;
}

int32_t CGrid::GetCell(int32_t h, int32_t v) const { return Inside(h, v) ? At(h, v) : -1; }

void CGrid::ClearAll() { std::fill(m_cells, m_cells + m_cellCount, 0); }

void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
  if (m_cellCount <= 0) return;
  // Sorting the corners first makes h1 <= h2. With m_left 0 and cells 32 wide, x values 100 and 40
  // give columns 1 to 3.
  const int32_t h1 = ClampIndex(Column(std::min(x1, x2)), m_hcells), h2 = ClampIndex(Column(std::max(x1, x2)), m_hcells);
  const int32_t v1 = ClampIndex(Row(std::min(y1, y2)), m_vcells), v2 = ClampIndex(Row(std::max(y1, y2)), m_vcells);
  for (int32_t h = h1; h <= h2; ++h)
    for (int32_t v = v1; v <= v2; ++v) At(h, v) = value;
}

void CGrid::AddInstance(CInstance* instance, bool precise) {
  if (!instance || m_cellCount <= 0) return;
  // The cell range comes from the bounding box, so a stale box has to be recomputed first.
  if (instance->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY) instance->ComputeBoundingBox(true);
  const int32_t h1 = ClampIndex(Column(instance->m_bboxLeft), m_hcells);
  const int32_t h2 = ClampIndex(Column(instance->m_bboxRight), m_hcells);
  const int32_t v1 = ClampIndex(Row(instance->m_bboxTop), m_vcells);
  const int32_t v2 = ClampIndex(Row(instance->m_bboxBottom), m_vcells);
  const CollisionSprite* sprite = Sprite_CollisionData(instance->m_spriteIndex);
  // Without a precise test the whole bounding box is marked. A rotated rectangle may leave corners
  // of its box empty, so it is tested cell by cell as well, unless the instance has a mask of its
  // own.
  const bool test = precise || (instance->m_maskIndex < 0 && sprite &&
                                sprite->collisionKind == COLLISION_KIND_ROTATED_RECTANGLE);
  for (int32_t h = h1; h <= h2; ++h) {
    for (int32_t v = v1; v <= v2; ++v) {
      if (!test) {
        At(h, v) = -1;
        continue;
      }
      // A cell that is already forbidden needs no collision test.
      if (At(h, v) == -1) continue;
      const float x1 = static_cast<float>(m_left + h * m_cellWidth), y1 = static_cast<float>(m_top + v * m_cellHeight);
      // The far edge is the last pixel of the cell: with m_left 0 and width 32, column 1 covers 32
      // to 63 and does not touch column 2.
      const float x2 = static_cast<float>(m_left + (h + 1) * m_cellWidth - 1);
      const float y2 = static_cast<float>(m_top + (v + 1) * m_cellHeight - 1);
      if (instance->CollisionRectangle(x1, y1, x2, y2, true)) At(h, v) = -1;
    }
  }
}

// Must be checked before Column and Row, whose division truncates towards zero: a point 5 pixels
// left of a grid with 32-pixel cells would otherwise land in column 0. The 64-bit sums keep large
// grids from overflowing.
bool CGrid::PointInside(int32_t x, int32_t y) const {
  const int64_t right = static_cast<int64_t>(m_left) + static_cast<int64_t>(m_hcells) * m_cellWidth;
  const int64_t bottom = static_cast<int64_t>(m_top) + static_cast<int64_t>(m_vcells) * m_cellHeight;
  return x >= m_left && x < right && y >= m_top && y < bottom;
}

bool CGrid::FindPath(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool allowDiag) {
  if (!path) return false;
  // A search that stops at its goal leaves cells behind in the shared queue.
  s_queue.Clear();
  if (!PointInside(xstart, ystart) || !PointInside(xgoal, ygoal)) return false;
  const int32_t hs = Column(xstart), vs = Row(ystart), hg = Column(xgoal), vg = Row(ygoal);
  if (At(hs, vs) == -1 || At(hg, vg) == -1) return false;

  // The start counts as step 1, because 0 would make it look unreached.
  At(hs, vs) = 1;
  s_queue.Push(hs * m_vcells + vs);
  bool found = false;
  for (int32_t cell = s_queue.Pop(); cell >= 0; cell = s_queue.Pop()) {
    const int32_t h = cell / m_vcells, v = cell % m_vcells;
    if (h == hg && v == vg) {
      BuildPath(path, hs, vs, hg, vg, xstart, ystart, xgoal, ygoal, allowDiag);
      found = true;
      break;
    }
    const int32_t w = At(h, v) + 1;
    auto open = [&](int32_t hh, int32_t vv) { return Inside(hh, vv) && At(hh, vv) == 0; };
    // All neighbours are tested before any is numbered; afterwards a side cell would no longer
    // read as 0 and the diagonal conditions would fail.
    const bool left = open(h - 1, v), right = open(h + 1, v), up = open(h, v - 1), down = open(h, v + 1);
    const bool downLeft = open(h - 1, v + 1), upLeft = open(h - 1, v - 1);
    const bool downRight = open(h + 1, v + 1), upRight = open(h + 1, v - 1);
    auto reach = [&](int32_t hh, int32_t vv) {
      At(hh, vv) = w;
      s_queue.Push(hh * m_vcells + vv);
    };
    if (left) reach(h - 1, v);
    if (right) reach(h + 1, v);
    if (up) reach(h, v - 1);
    if (down) reach(h, v + 1);
    if (allowDiag) {
      // A diagonal step also needs both side cells open, so the search does not cut across the
      // corner of a forbidden cell.
      if (downLeft && left && down) reach(h - 1, v + 1);
      if (upLeft && left && up) reach(h - 1, v - 1);
      if (downRight && right && down) reach(h + 1, v + 1);
      if (upRight && right && up) reach(h + 1, v - 1);
    }
  }
  // Runs after failed searches too, since leftover step numbers would block the next one.
  // Forbidden cells stay at -1.
  for (int32_t i = 0; i < m_cellCount; ++i)
    if (m_cells[i] > 0) m_cells[i] = 0;
  return found;
}

void CGrid::BuildPath(CPath* path, int32_t hs, int32_t vs, int32_t hg, int32_t vg, int32_t xstart, int32_t ystart,
                      int32_t xgoal, int32_t ygoal, bool allowDiag) {
  path->Clear();
  path->SetKind(0);
  path->SetClosed(false);
  // Points are added from the goal backwards, and Reverse at the end puts the start first.
  path->AddPoint(static_cast<float>(xgoal), static_cast<float>(ygoal), 100.0f);
  static const int32_t kSteps[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  // The first four steps are the straight ones, so they are preferred over diagonals when both
  // lead to a predecessor.
  const int32_t tries = allowDiag ? 8 : 4;
  int32_t h = hg, v = vg;
  while (h != hs || v != vs) {
    // Each move goes to a neighbour numbered one lower. From a goal numbered 4 the walk adds the
    // centres of cells 3 and 2 and stops at 1, giving four points with the exact start and goal.
    const int32_t n = At(h, v);
    bool moved = false;
    for (int32_t i = 0; i < tries; ++i) {
      const int32_t hh = h + kSteps[i][0], vv = v + kSteps[i][1];
      if (Inside(hh, vv) && At(hh, vv) == n - 1) {
        h = hh;
        v = vv;
        moved = true;
        break;
      }
    }
    if (!moved) break;  // cannot happen: every reached cell has a predecessor
    if (h == hs && v == vs) break;
    path->AddPoint(static_cast<float>(m_left + h * m_cellWidth + m_cellWidth / 2),
                   static_cast<float>(m_top + v * m_cellHeight + m_cellHeight / 2), 100.0f);
  }
  path->AddPoint(static_cast<float>(xstart), static_cast<float>(ystart), 100.0f);
  path->Reverse();
}

void CGrid::Draw() const {
  for (int32_t h = 0; h < m_hcells; ++h) {
    for (int32_t v = 0; v < m_vcells; ++v) {
      const int32_t colour = At(h, v) == -1 ? 255 : 32768;
      Draw_RectangleColour(static_cast<float>(m_left + h * m_cellWidth), static_cast<float>(m_top + v * m_cellHeight),
                           static_cast<float>(m_left + (h + 1) * m_cellWidth),
                           static_cast<float>(m_top + (v + 1) * m_cellHeight), colour, colour, colour, colour, false);
    }
  }
}

int32_t Grid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                    int32_t cellHeight) {
  if (cellWidth <= 0 || cellHeight <= 0) {
    Error_Report("mp_grid_create: the cell width and height must be above 0 (%d, %d)", cellWidth, cellHeight);
    return -1;
  }
  if (hcells < 0 || vcells < 0) {
    Error_Report("mp_grid_create: the numbers of cells must not be negative (%d, %d)", hcells, vcells);
    return -1;
  }
  // The product is taken in 64 bits before the constructor repeats it in 32: 65536 x 65536 would
  // wrap to 0 there.
  const int64_t cells = static_cast<int64_t>(hcells) * vcells;
  if (cells > (int64_t{1} << 28)) {
    Error_Report("mp_grid_create: too many cells (%d x %d)", hcells, vcells);
    return -1;
  }
  CGrid* grid = new CGrid(left, top, hcells, vcells, cellWidth, cellHeight);
  // Freed slots are filled first, so the index of a destroyed grid can later name a new one.
  for (int32_t i = 0; i < s_gridCount; ++i) {
    if (!s_grids[i]) {
      s_grids[i] = grid;
      return i;
    }
  }
  // The result goes into a separate pointer, so the old table is still held if realloc fails.
  CGrid** grown = static_cast<CGrid**>(std::realloc(s_grids, sizeof(CGrid*) * static_cast<size_t>(s_gridCount + 1)));
  if (!grown) {
    delete grid;
    throw std::bad_alloc();
  }
  s_grids = grown;
  s_grids[s_gridCount] = grid;
  return s_gridCount++;
}

CGrid* Grid_Get(int32_t index) { return index >= 0 && index < s_gridCount ? s_grids[index] : nullptr; }

void Grid_Destroy(int32_t index) {
  if (!Grid_Get(index)) return;
  delete s_grids[index];
  // The slot is emptied rather than removed, which keeps the indices of the other grids valid.
  s_grids[index] = nullptr;
}

void Grid_FreeAll() {
  for (int32_t i = 0; i < s_gridCount; ++i) delete s_grids[i];
  std::free(s_grids);
  s_grids = nullptr;
  s_gridCount = 0;
  s_queue.Free();
}

int32_t Grid_CountUsed() {
  int32_t used = 0;
  for (int32_t i = 0; i < s_gridCount; ++i) used += s_grids[i] ? 1 : 0;
  return used;
}

void Grid_ToDsGrid(int32_t gridIndex, int32_t dsIndex) {
  CGrid* grid = Grid_Get(gridIndex);
  CDS_Grid* ds = grid ? DS_Grid(dsIndex) : nullptr;
  if (!grid || !ds) {
    Error_Report("Invalid source or destination grid");
    return;
  }
  // Equal sizes let one pair of loop indices address both grids.
  if (grid->HCells() != ds->Width() || grid->VCells() != ds->Height()) {
    Error_Report("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
    return;
  }
  for (int32_t v = 0; v < grid->VCells(); ++v) {
    for (int32_t h = 0; h < grid->HCells(); ++h) {
      RValue value = RValue_MakeReal(static_cast<double>(grid->GetCell(h, v)));
      ds->Set(h, v, &value);
    }
  }
}
