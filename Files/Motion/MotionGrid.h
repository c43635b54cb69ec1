// Motion planning grids: a regular grid of cells laid over part of the room,
// cells marked forbidden, and a breadth-first search between two points that
// writes its result into a path asset. Grids live in a table addressed by
// index; they do not follow rooms.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

class CGrid {
 public:
  CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
  virtual ~CGrid();
  CGrid(const CGrid&) = delete;
  CGrid& operator=(const CGrid&) = delete;

  // -1 forbidden or 0 free; only for a cell inside the grid.
  void SetCell(int32_t h, int32_t v, int32_t value);
  // The cell's value; -1 outside the grid.
  int32_t GetCell(int32_t h, int32_t v) const;
  void ClearAll();
  // Every cell whose column and row lie between those of the two corners
  // (either order), clamped to the grid.
  void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
  void AddInstance(CInstance* instance, bool precise);
  // Breadth-first search from the start cell to the goal cell; the path runs
  // from the start point through the cell centres to the goal point.
  bool FindPath(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool allowDiag);
  void Draw() const;

  int32_t Left() const { return m_left; }
  int32_t Top() const { return m_top; }
  int32_t HCells() const { return m_hcells; }
  int32_t VCells() const { return m_vcells; }

 private:
  bool Inside(int32_t h, int32_t v) const { return h >= 0 && v >= 0 && h < m_hcells && v < m_vcells; }
  int32_t& At(int32_t h, int32_t v) { return m_cells[h * m_vcells + v]; }
  int32_t At(int32_t h, int32_t v) const { return m_cells[h * m_vcells + v]; }
  bool PointInside(int32_t x, int32_t y) const;
  int32_t Column(int32_t x) const { return (x - m_left) / m_cellWidth; }
  int32_t Row(int32_t y) const { return (y - m_top) / m_cellHeight; }
  void BuildPath(CPath* path, int32_t hs, int32_t vs, int32_t hg, int32_t vg, int32_t xstart, int32_t ystart,
                 int32_t xgoal, int32_t ygoal, bool allowDiag);

  int32_t m_left, m_top, m_cellWidth, m_cellHeight, m_hcells, m_vcells;
  int32_t* m_cells;
  int32_t m_cellCount;
};

// A new grid with every cell free: its index, or -1 (after an error report)
// when a cell size is 0 or below, a cell count is negative or the cells would
// not fit in memory.
int32_t Grid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
void Grid_Destroy(int32_t index);
void Grid_FreeAll();
// The grid, or null for an invalid index.
CGrid* Grid_Get(int32_t index);
int32_t Grid_CountUsed();
// Copies the cells (-1 or 0) into a ds grid of the same size.
void Grid_ToDsGrid(int32_t grid, int32_t dsGrid);

// The number of used motion planning grids (debug statistics).
inline int32_t MPGrid_CountUsed() { return Grid_CountUsed(); }

// The grid and step built-ins of the game family.
void MotionPlan_RegisterFunctions();
