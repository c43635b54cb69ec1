// A uniform grid over the collision tree's entries, made for one collision
// phase when most of the tree is searched: each search then looks at a few
// cells instead of descending the tree. It answers exactly what the tree's
// search answers, in the same order: the entries are numbered in the order
// the tree's depth-first search meets them, and each search's hits are put
// in that order before they are handed on.
//
// Each entry is listed once, in the cell of its top-left corner, with its
// rectangle beside its number; a search widens its rectangle up and left by
// the largest entry, and reads the cells of a row as one run of items.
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

  // An entry with everything a search reads of it.
  struct Item {
    CCollisionTree::Rect rect;
    int32_t number;  // the entry's place in the tree's order
    CInstance* data;
  };
  std::vector<Item> m_entries;  // in the tree's order, while the grid is made
  std::vector<int32_t> m_cellStart;  // per cell, its first item (and one past the last cell)
  std::vector<Item> m_items;         // cell by cell (rows top down), ascending numbers in each
  std::vector<Item> m_large;         // entries over many cells, ascending
  std::vector<int32_t> m_fill;  // while the grid is made
  std::vector<uint64_t> m_found;  // number above, item (or large entry) below
  int64_t m_originX = 0, m_originY = 0;
  int64_t m_widest = 0, m_tallest = 0;  // the largest sides (less one) of the entries in cells
  int32_t m_shift = 0;                  // cells are 1 << m_shift pixels square
  int32_t m_columns = 0, m_rows = 0;
};
