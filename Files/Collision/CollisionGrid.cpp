// The collision phase's grid over the tree's entries.
#include "Files/Collision/CollisionGrid.h"

#include <algorithm>
#include <limits>

namespace {

// An entry more than this many cells wide or high is kept apart and tested
// against every search; more than kMostLarge such entries and no grid.
constexpr int64_t kLargeCells = 8;
constexpr size_t kMostLarge = 64;
// A search over more cells than this goes to the tree.
constexpr int64_t kMostSearchCells = 64;
// Up to this many found entries are put in order by insertion, more by a sort.
constexpr size_t kFewFound = 16;

int64_t Side(int32_t lo, int32_t hi) { return int64_t(hi) - int64_t(lo) + 1; }

}  // namespace

int32_t CCollisionGrid::CellX(int64_t x) const {
  const int64_t c = (x - m_originX) >> m_shift;
  return int32_t(c < 0 ? 0 : c >= m_columns ? m_columns - 1 : c);
}

int32_t CCollisionGrid::CellY(int64_t y) const {
  const int64_t c = (y - m_originY) >> m_shift;
  return int32_t(c < 0 ? 0 : c >= m_rows ? m_rows - 1 : c);
}

bool CCollisionGrid::Build(const CCollisionTree& tree) {
  m_rects.clear();
  m_data.clear();
  m_large.clear();
  tree.ForEachEntry([this](const CCollisionTree::Rect& r, CInstance* data) {
    m_rects.push_back(r);
    m_data.push_back(data);
  });
  const size_t n = m_rects.size();
  if (n == 0) return false;

  // Cells twice the mean side of the boxes (a power of two, 8 pixels at
  // least), over the cover of every box, at most about four per box.
  int64_t minX = m_rects[0].minX, minY = m_rects[0].minY;
  int64_t maxX = m_rects[0].maxX, maxY = m_rects[0].maxY;
  double sides = 0;
  for (const CCollisionTree::Rect& r : m_rects) {
    minX = std::min<int64_t>(minX, r.minX);
    minY = std::min<int64_t>(minY, r.minY);
    maxX = std::max<int64_t>(maxX, r.maxX);
    maxY = std::max<int64_t>(maxY, r.maxY);
    sides += double(Side(r.minX, r.maxX)) + double(Side(r.minY, r.maxY));
  }
  const double cell = 2.0 * sides / (2.0 * double(n));
  m_shift = 3;
  while (m_shift < 40 && double(int64_t(1) << m_shift) < cell) m_shift++;
  auto cellsFor = [&](int32_t shift) {
    return (((maxX - minX) >> shift) + 1) * (((maxY - minY) >> shift) + 1);
  };
  while (m_shift < 40 && cellsFor(m_shift) > int64_t(4 * n + 64)) m_shift++;
  m_originX = minX;
  m_originY = minY;
  m_columns = int32_t(((maxX - minX) >> m_shift) + 1);
  m_rows = int32_t(((maxY - minY) >> m_shift) + 1);

  // Counted into cells, then laid out cell by cell (entry numbers ascending
  // within each cell, as they are visited in order).
  const size_t cells = size_t(m_columns) * size_t(m_rows);
  m_cellStart.assign(cells + 1, 0);
  auto spans = [&](const CCollisionTree::Rect& r, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
    *x0 = CellX(r.minX);
    *y0 = CellY(r.minY);
    *x1 = CellX(r.maxX);
    *y1 = CellY(r.maxY);
    return int64_t(*x1 - *x0) < kLargeCells && int64_t(*y1 - *y0) < kLargeCells;
  };
  int32_t x0, y0, x1, y1;
  for (size_t i = 0; i < n; i++) {
    if (!spans(m_rects[i], &x0, &y0, &x1, &y1)) {
      m_large.push_back(int32_t(i));
      if (m_large.size() > kMostLarge) return false;
      continue;
    }
    for (int32_t y = y0; y <= y1; y++)
      for (int32_t x = x0; x <= x1; x++) m_cellStart[size_t(y) * size_t(m_columns) + size_t(x) + 1]++;
  }
  for (size_t c = 0; c < cells; c++) m_cellStart[c + 1] += m_cellStart[c];
  m_items.resize(size_t(m_cellStart[cells]));
  std::vector<int32_t>& fill = m_found;  // next free item of each cell
  fill.assign(m_cellStart.begin(), m_cellStart.end() - 1);
  for (size_t i = 0; i < n; i++) {
    if (!spans(m_rects[i], &x0, &y0, &x1, &y1)) continue;
    for (int32_t y = y0; y <= y1; y++)
      for (int32_t x = x0; x <= x1; x++) m_items[size_t(fill[size_t(y) * size_t(m_columns) + size_t(x)]++)] = int32_t(i);
  }
  m_found.clear();
  return true;
}

void CCollisionGrid::Search(const CCollisionTree& tree, const CCollisionTree::Rect& rect,
                            CCollisionTree::Visitor visitor, void* context) {
  const int32_t x0 = CellX(rect.minX), y0 = CellY(rect.minY), x1 = CellX(rect.maxX), y1 = CellY(rect.maxY);
  if (int64_t(x1 - x0 + 1) * int64_t(y1 - y0 + 1) > kMostSearchCells) {
    tree.Search(rect, visitor, context);
    return;
  }
  m_found.clear();
  // An entry over several cells is taken in one of them only: the cell of
  // the overlap's top-left corner. Cells are monotone in the coordinate, so
  // that cell's column is the later of the entry's first column and the
  // search's: in the search's first column every entry listed there is
  // taken, in a later one only an entry whose left side lies in or past it
  // (whose first column it is). Rows alike.
  constexpr int64_t kAny = std::numeric_limits<int64_t>::min();
  for (int32_t y = y0; y <= y1; y++) {
    const int64_t top = y == y0 ? kAny : m_originY + (int64_t(y) << m_shift);
    for (int32_t x = x0; x <= x1; x++) {
      const int64_t left = x == x0 ? kAny : m_originX + (int64_t(x) << m_shift);
      const size_t c = size_t(y) * size_t(m_columns) + size_t(x);
      for (int32_t k = m_cellStart[c]; k < m_cellStart[c + 1]; k++) {
        const int32_t i = m_items[size_t(k)];
        const CCollisionTree::Rect& r = m_rects[size_t(i)];
        if (!CCollisionTree::Overlap(r, rect) || r.minX < left || r.minY < top) continue;
        m_found.push_back(i);
      }
    }
  }
  for (int32_t i : m_large)
    if (CCollisionTree::Overlap(m_rects[size_t(i)], rect)) m_found.push_back(i);
  // Into the tree's order; a search mostly finds a few entries, and puts
  // those in order by insertion.
  if (m_found.size() > kFewFound) {
    std::sort(m_found.begin(), m_found.end());
  } else {
    for (size_t k = 1; k < m_found.size(); k++) {
      const int32_t v = m_found[k];
      size_t j = k;
      for (; j > 0 && m_found[j - 1] > v; j--) m_found[j] = m_found[j - 1];
      m_found[j] = v;
    }
  }
  for (int32_t i : m_found)
    if (!visitor(m_data[size_t(i)], context)) return;
}
