// A uniform grid over the collision tree's entries, made for one collision
// phase when most of the tree is searched: each search then looks at a few
// cells instead of descending the tree. It answers exactly what the tree's
// search answers, in the same order: the entries are numbered in the order
// the tree's depth-first search meets them, and each search's hits are put
// in that order before they are handed on.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Collision/RTree.h"

class CCollisionGrid {
 public:
  // Made from every entry of the tree; false (and the grid unusable) when
  // the entries' shapes do not suit a grid (too many very large boxes).
  bool Build(const CCollisionTree& tree);
  // The tree's search, through the grid: the visitor gets each entry whose
  // rectangle overlaps rect, in the tree's order, until it answers false.
  // A rectangle over many cells is searched in the tree itself.
  void Search(const CCollisionTree& tree, const CCollisionTree::Rect& rect, CCollisionTree::Visitor visitor,
              void* context);

 private:
  int32_t CellX(int64_t x) const;
  int32_t CellY(int64_t y) const;

  // The entries in the tree's order: their rectangles, which a search tests,
  // apart from their data, which it reads only for what it finds.
  std::vector<CCollisionTree::Rect> m_rects;
  std::vector<CInstance*> m_data;
  std::vector<int32_t> m_cellStart;   // per cell, its first item (and one past the last cell)
  std::vector<int32_t> m_items;       // entry numbers, cell by cell, ascending in each
  std::vector<int32_t> m_large;       // entries over many cells, ascending
  std::vector<int32_t> m_found;
  int64_t m_originX = 0, m_originY = 0;
  int32_t m_shift = 0;  // cells are 1 << m_shift pixels square
  int32_t m_columns = 0, m_rows = 0;
};
