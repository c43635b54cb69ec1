// CDS_Grid: the two-dimensional ds container. Cell (x, y) is slot
// y * width + x; ranges are visited with x in the outer loop and y in the
// inner loop, both ascending.
#pragma once

#include <cstdint>

#include "Files/Support/Support_Data_Structures.h"

// Cell operations, numbered as the grid built-ins pass them.
enum DsGridOp : int32_t {
  DS_GRID_SET = 1,
  DS_GRID_ADD = 2,
  DS_GRID_MULTIPLY = 3,
};

// Applies an operation to one cell (set; add: strings concatenate, numbers
// sum; multiply: numbers only); other numbers do nothing.
void DsGrid_ApplyOp(int32_t op, RValue* cell, const RValue* value, DS_GCProxy** proxy, void* grid);

class CDS_Grid {
 public:
  // A range of cells clipped to the grid; empty when x0 > x1 or y0 > y1.
  struct Range {
    int32_t x0, x1, y0, y1;
    bool Empty() const { return x0 > x1 || y0 > y1; }
  };

  CDS_Grid(int32_t width, int32_t height);
  ~CDS_Grid();
  CDS_Grid(const CDS_Grid&) = delete;
  CDS_Grid& operator=(const CDS_Grid&) = delete;

  // Every cell released; cells of a non-empty size are real 0. Sizes of 0 or
  // below leave no cells.
  void SetSize(int32_t width, int32_t height);
  // Keeps the cells inside both sizes at the same (x, y); others real 0.
  void Resize(int32_t width, int32_t height);
  // No bounds test: the caller passes a cell inside the grid.
  void Set(int32_t x, int32_t y, const RValue* value);
  RValue* Cell(int32_t x, int32_t y) { return &m_cells[Slot(x, y)]; }
  const RValue* Cell(int32_t x, int32_t y) const { return &m_cells[Slot(x, y)]; }
  // The cell, or null outside the grid.
  RValue* CellChecked(int32_t x, int32_t y) { return Inside(x, y) ? Cell(x, y) : nullptr; }
  bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

  // Outside the grid: "Grid %d, index out of bounds writing [%d,%d] - size is
  // [%d,%d]\n" on the debug console, nothing changed.
  void ApplyAt(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value);
  void ApplyRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
  void ApplyDisk(int32_t op, double cx, double cy, double r, const RValue* value);
  void ApplyGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t dx, int32_t dy);
  void Clear(const RValue* value);
  void Copy(const CDS_Grid* source);

  // Queries: out keeps its value when the range holds no cell (max, min).
  void GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetDiskMax(RValue* out, double cx, double cy, double r) const;
  void GetDiskMin(RValue* out, double cx, double cy, double r) const;
  void GetMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetDiskMean(RValue* out, double cx, double cy, double r) const;
  // Every cell read as the running built-in's argument 0 (a type error for
  // cells that are no number).
  void GetSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  // Only cells that are reals.
  void GetDiskSum(RValue* out, double cx, double cy, double r) const;
  void ValueExists(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
  void ValueX(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
  void ValueY(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
  void ValueDiskExists(RValue* out, double cx, double cy, double r, const RValue* value) const;
  void ValueDiskX(RValue* out, double cx, double cy, double r, const RValue* value) const;
  void ValueDiskY(RValue* out, double cx, double cy, double r, const RValue* value) const;

  // Reorders whole rows by the values of one column (+1 ascending, -1 descending).
  void Sort(int32_t column, int32_t direction);
  void Shuffle();
  void MarkValues();

  // Text form (Support_DsText.cpp).
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  Range RectRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  Range DiskRange(double cx, double cy, double r) const;
  static bool InDisk(int32_t x, int32_t y, double cx, double cy, double r) {
    const double dx = x - cx, dy = y - cy;
    return r * r >= dx * dx + dy * dy;
  }

  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  size_t CellCount() const { return m_cells ? static_cast<size_t>(m_width) * static_cast<size_t>(m_height) : 0; }

  RValue* m_cells = nullptr;
  int32_t m_width = 0;
  int32_t m_height = 0;
  DS_GCProxy* m_proxy = nullptr;

 private:
  size_t Slot(int32_t x, int32_t y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x);
  }
  // Finds the first cell of a range equal to the value; false when none.
  template <typename InRange>
  bool FindValue(const Range& range, InRange inRange, const RValue* value, int32_t* fx, int32_t* fy) const;
  template <typename InRange>
  void Extreme(RValue* out, const Range& range, InRange inRange, bool max, const char* warning) const;
  void FreeCells();
};
