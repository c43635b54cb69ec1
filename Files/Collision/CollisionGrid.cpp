// The collision phase's grid over the tree's entries.
#include "Files/Collision/CollisionGrid.h"

#include <algorithm>
#include <cstdint>

namespace {

// Cells start at twice the mean side of the entries and grow (up to four
// times) until at most kMostLarge entries have a side over two cells; those
// are kept apart and tested against every search. More than that even so,
// and no grid.
constexpr int32_t kMostGrowth = 2;  // doublings of the cell side
constexpr size_t kMostLarge = 64;
// A search over more cells than this goes to the tree.
constexpr int64_t kMostSearchCells = 64;
// Up to this many found entries are put in order by insertion, more by a sort.
constexpr size_t kFewFound = 16;

int64_t Side(int32_t lo, int32_t hi) { return int64_t(hi) - int64_t(lo) + 1; }
int64_t LongerSide(const CCollisionTree::Rect& r) { return std::max(Side(r.minX, r.maxX), Side(r.minY, r.maxY)); }
// The bits of side - 1: a side over 2^k has more than k.
int32_t SideBits(int64_t side) { return side <= 1 ? 0 : 64 - __builtin_clzll(uint64_t(side - 1)); }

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
  m_entries.clear();
  m_large.clear();
  // The entries in the tree's order; as they are listed, the cover of every
  // box, the mean side, and how many boxes have sides of each bit length.
  int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
  double sides = 0;
  size_t withBits[65] = {};
  tree.ForEachEntry([&](const CCollisionTree::Rect& r, CInstance* data) __attribute__((always_inline)) {
    m_entries.push_back(Item{r, int32_t(m_entries.size()), data});
    minX = std::min<int64_t>(minX, r.minX);
    minY = std::min<int64_t>(minY, r.minY);
    maxX = std::max<int64_t>(maxX, r.maxX);
    maxY = std::max<int64_t>(maxY, r.maxY);
    sides += double(Side(r.minX, r.maxX)) + double(Side(r.minY, r.maxY));
    withBits[SideBits(LongerSide(r))]++;
  });
  const size_t n = m_entries.size();
  if (n == 0) return false;
  const double cell = 2.0 * sides / (2.0 * double(n));
  int32_t shift = 3;
  while (shift < 40 && double(int64_t(1) << shift) < cell) shift++;
  // Boxes over two cells of 1 << s pixels: sides of more than s + 1 bits.
  auto over = [&](int32_t s) {
    size_t count = 0;
    for (int32_t b = s + 2; b <= 64; b++) count += withBits[b];
    return count;
  };
  int32_t growth = 0;
  while (growth < kMostGrowth && over(shift + growth) > kMostLarge) growth++;
  if (over(shift + growth) > kMostLarge) return false;
  m_shift = shift + growth;
  // At most about four cells per box.
  auto cellsFor = [&](int32_t s) { return (((maxX - minX) >> s) + 1) * (((maxY - minY) >> s) + 1); };
  while (m_shift < 40 && cellsFor(m_shift) > int64_t(4 * n + 64)) m_shift++;
  m_originX = minX;
  m_originY = minY;
  m_columns = int32_t(((maxX - minX) >> m_shift) + 1);
  m_rows = int32_t(((maxY - minY) >> m_shift) + 1);

  // Counted into the cells of their top-left corners, then laid out cell by
  // cell (entry numbers ascending within each cell).
  const int64_t largeSide = int64_t(2) << m_shift;
  const size_t cells = size_t(m_columns) * size_t(m_rows);
  m_cellStart.assign(cells + 1, 0);
  m_widest = m_tallest = 0;
  auto cellOf = [&](const CCollisionTree::Rect& r) {
    return size_t(CellY(r.minY)) * size_t(m_columns) + size_t(CellX(r.minX));
  };
  for (const Item& e : m_entries) {
    const CCollisionTree::Rect& r = e.rect;
    if (LongerSide(r) > largeSide) {
      m_large.push_back(e);
      continue;
    }
    m_widest = std::max<int64_t>(m_widest, int64_t(r.maxX) - r.minX);
    m_tallest = std::max<int64_t>(m_tallest, int64_t(r.maxY) - r.minY);
    m_cellStart[cellOf(r) + 1]++;
  }
  for (size_t c = 0; c < cells; c++) m_cellStart[c + 1] += m_cellStart[c];
  m_items.resize(size_t(m_cellStart[cells]));
  m_fill.assign(m_cellStart.begin(), m_cellStart.end() - 1);  // next free item of each cell
  for (const Item& e : m_entries)
    if (LongerSide(e.rect) <= largeSide) m_items[size_t(m_fill[cellOf(e.rect)]++)] = e;
  return true;
}

void CCollisionGrid::Search(const CCollisionTree& tree, const CCollisionTree::Rect& rect,
                            CCollisionTree::Visitor visitor, void* context) {
  // An entry that overlaps rect has its left side at most rect's right, and
  // at least rect's left less the widest entry; its top alike.
  const int32_t x0 = CellX(int64_t(rect.minX) - m_widest), y0 = CellY(int64_t(rect.minY) - m_tallest);
  const int32_t x1 = CellX(rect.maxX), y1 = CellY(rect.maxY);
  if (int64_t(x1 - x0 + 1) * int64_t(y1 - y0 + 1) > kMostSearchCells) {
    tree.Search(rect, visitor, context);
    return;
  }
  // The cells x0 to x1 of a row are one run of items; each item tested is
  // written (its number above, its place below), and kept when it overlaps.
  size_t found = 0;
  for (int32_t y = y0; y <= y1; y++) {
    const size_t row = size_t(y) * size_t(m_columns);
    const int32_t first = m_cellStart[row + size_t(x0)], last = m_cellStart[row + size_t(x1) + 1];
    if (m_found.size() < found + size_t(last - first)) m_found.resize(found + size_t(last - first));
    for (int32_t k = first; k < last; k++) {
      const Item& item = m_items[size_t(k)];
      m_found[found] = uint64_t(uint32_t(item.number)) << 32 | uint32_t(k);
      found += CCollisionTree::Overlap(item.rect, rect) ? 1 : 0;
    }
  }
  const size_t inCells = found;
  if (m_found.size() < found + m_large.size()) m_found.resize(found + m_large.size());
  for (size_t k = 0; k < m_large.size(); k++) {
    m_found[found] = uint64_t(uint32_t(m_large[k].number)) << 32 | uint32_t(k);
    found += CCollisionTree::Overlap(m_large[k].rect, rect) ? 1 : 0;
  }
  // The finds of the large entries are told by their place in m_found; put
  // into the tree's order, the place goes with the number.
  for (size_t k = inCells; k < found; k++) m_found[k] |= uint64_t(1) << 31;
  uint64_t* const hits = m_found.data();
  if (found > kFewFound) {
    std::sort(hits, hits + found);
  } else {
    for (size_t k = 1; k < found; k++) {
      const uint64_t v = hits[k];
      size_t j = k;
      for (; j > 0 && hits[j - 1] > v; j--) hits[j] = hits[j - 1];
      hits[j] = v;
    }
  }
  for (size_t k = 0; k < found; k++) {
    const uint32_t place = uint32_t(hits[k]);
    const Item& item = place & (1u << 31) ? m_large[place & ~(1u << 31)] : m_items[place];
    if (!visitor(item.data, context)) return;
  }
}
