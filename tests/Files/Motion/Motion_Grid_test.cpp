// Motion planning grids: cells, rectangles, the breadth-first path search
// against a reference search on random grids, and the grid built-ins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "../Collision/CollisionFixture.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsPools.h"
#include "support/BuiltinCall.h"
#include "tests/Files/Graphics_API/DrawCapture.h"

namespace {

// Tests motion planning grids first as CGrid objects and then through the mp_grid built-ins called
// by name. A cell holds 0 when free and -1 when forbidden, and a search must leave no other value
// behind, which ExpectOnlyFreeOrForbidden checks after searches. Random grids are compared with
// ReferenceSteps, a separate search on a parallel copy of the blocked cells. Grids live in one
// global table, so each fixture frees them in TearDown. The fixtures that call built-ins by name
// also register the game family first and clear the function table afterwards.
class MotionGridTest : public ::testing::Test {
 protected:
  void TearDown() override { Grid_FreeAll(); }
  static std::vector<std::pair<float, float>> Points(const CPath& path) {
    std::vector<std::pair<float, float>> v;
    for (int32_t i = 0; i < path.GetNumber(); ++i) v.emplace_back(path.GetPoint(i)->x, path.GetPoint(i)->y);
    return v;
  }
  // ASSERT_TRUE returns from this helper only: the first bad cell ends the scan, but the calling
  // test goes on.
  static void ExpectOnlyFreeOrForbidden(const CGrid* g) {
    for (int32_t h = 0; h < g->HCells(); ++h)
      for (int32_t v = 0; v < g->VCells(); ++v) {
        const int32_t c = g->GetCell(h, v);
        ASSERT_TRUE(c == 0 || c == -1) << h << "," << v << " = " << c;
      }
  }
};

TEST_F(MotionGridTest, SameCellGivesStartAndGoalOnly) {
  CGrid* g = Grid_Get(Grid_Create(0, 0, 4, 4, 32, 32));
  ASSERT_NE(g, nullptr);
  g->SetCell(2, 2, -1);
  CPath path;
  // Both positions lie in cell (0, 0), as 30 / 32 and 29 / 32 truncate to 0. The path still gets
  // two points, the exact positions and not the cell's centre.
  ASSERT_TRUE(g->FindPath(&path, 3, 5, 30, 29, false));
  EXPECT_EQ(Points(path), (std::vector<std::pair<float, float>>{{3, 5}, {30, 29}}));
  EXPECT_EQ(path.GetKind(), 0);
  EXPECT_FALSE(path.GetClosed());
  EXPECT_EQ(path.GetPoint(0)->speed, 100.0f);
  ExpectOnlyFreeOrForbidden(g);
  EXPECT_EQ(g->GetCell(2, 2), -1);
}

TEST_F(MotionGridTest, CorridorFollowsCellCentres) {
  // 5 x 3 cells of 10 x 20 at (100, 50); rows 0 and 2 forbidden: a corridor in row 1.
  CGrid* g = Grid_Get(Grid_Create(100, 50, 5, 3, 10, 20));
  // Rows come from the offset to the grid's origin: (69 - 50) / 20 = 0, and below (90 - 50) / 20 =
  // 2 and (109 - 50) / 20 = 2. Columns run from 0 to (149 - 100) / 10 = 4.
  g->SetRectangle(100, 50, 149, 69, -1);
  g->SetRectangle(149, 109, 100, 90, -1);  // corners in the other order
  CPath path;
  ASSERT_TRUE(g->FindPath(&path, 101, 71, 148, 88, true));
  // The first and last points are the positions asked for; the cells between give their centres,
  // such as 100 + 1 * 10 + 5 = 115 and 50 + 1 * 20 + 10 = 80.
  EXPECT_EQ(Points(path), (std::vector<std::pair<float, float>>{
                              {101, 71}, {115, 80}, {125, 80}, {135, 80}, {148, 88}}));
  ExpectOnlyFreeOrForbidden(g);
}

TEST_F(MotionGridTest, FailuresLeaveThePathAlone) {
  CGrid* g = Grid_Get(Grid_Create(0, 0, 4, 4, 10, 10));
  g->SetCell(3, 3, -1);
  g->SetCell(1, 0, -1);
  g->SetCell(1, 1, -1);
  g->SetCell(0, 1, -1);  // (0,0) walled in, diagonally too
  CPath path;
  // This point must survive each failed search, which shows that a failure neither clears the path
  // nor adds to it.
  path.AddPoint(7, 7, 50);
  struct Case {
    int32_t xs, ys, xg, yg;
    bool diag;
  } cases[] = {
      {-1, 5, 25, 25, false},  // start left of the grid
      {5, 5, 40, 25, false},   // goal at the right edge (exclusive)
      {5, 5, 35, 35, false},   // goal forbidden
      {35, 35, 5, 5, true},    // start forbidden
      {5, 5, 25, 25, true},    // walled in: the search runs and fails
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(g->FindPath(&path, c.xs, c.ys, c.xg, c.yg, c.diag)) << c.xs << "," << c.ys;
    ASSERT_EQ(path.GetNumber(), 1);
    EXPECT_EQ(path.GetPoint(0)->x, 7.0f);
    ExpectOnlyFreeOrForbidden(g);
  }
  EXPECT_FALSE(g->FindPath(nullptr, 5, 5, 25, 25, false));
}

TEST_F(MotionGridTest, DiagonalNeedsBothSideCellsFree) {
  CGrid* g = Grid_Get(Grid_Create(0, 0, 2, 2, 10, 10));
  g->SetCell(1, 0, -1);
  g->SetCell(0, 1, -1);
  CPath path;
  EXPECT_FALSE(g->FindPath(&path, 5, 5, 15, 15, true));
  // One free side cell is not enough for the diagonal: the route takes two straight steps through
  // (1, 0), three points in place of two.
  g->SetCell(1, 0, 0);
  ASSERT_TRUE(g->FindPath(&path, 5, 5, 15, 15, true));
  EXPECT_EQ(Points(path), (std::vector<std::pair<float, float>>{{5, 5}, {15, 5}, {15, 15}}));
}

TEST_F(MotionGridTest, RectanglesClampAndTruncate) {
  CGrid* g = Grid_Get(Grid_Create(100, 100, 4, 4, 32, 32));
  g->SetRectangle(95, 100, 100, 100, -1);  // 5 px left of the grid: column 0
  EXPECT_EQ(g->GetCell(0, 0), -1);
  EXPECT_EQ(g->GetCell(1, 0), 0);
  // The y values come bottom first: (170 - 100) / 32 = 2 and (140 - 100) / 32 = 1. The x values
  // are clamped to columns 0 and 3.
  g->SetRectangle(-1000, 170, 1000, 140, -1);  // rows 1 and 2 across the grid
  for (int32_t h = 0; h < 4; ++h) {
    EXPECT_EQ(g->GetCell(h, 1), -1);
    EXPECT_EQ(g->GetCell(h, 2), -1);
    EXPECT_EQ(g->GetCell(h, 3), 0);
  }
  g->SetRectangle(1000, 1000, 2000, 2000, 0);  // clamped to the last cell
  EXPECT_EQ(g->GetCell(3, 3), 0);
  // Reading outside the grid gives -1, so a caller cannot tell it from a forbidden cell.
  EXPECT_EQ(g->GetCell(4, 0), -1);
  EXPECT_EQ(g->GetCell(0, -1), -1);
  g->ClearAll();
  EXPECT_EQ(g->GetCell(0, 1), 0);
}

// The search as a plain breadth-first wave with its own visited marks:
// returns the number of steps from start to goal, or -1.
int32_t ReferenceSteps(const std::vector<int>& blocked, int32_t w, int32_t h, int32_t hs, int32_t vs, int32_t hg,
                       int32_t vg, bool diag) {
  // The distance doubles as the visited mark: -1 means not reached yet.
  std::vector<int32_t> dist(blocked.size(), -1);
  // Cells are numbered column by column, and the caller has to fill blocked in the same order.
  auto id = [&](int32_t x, int32_t y) { return x * h + y; };
  // The range checks come first because id of a position outside would index past the vectors or
  // into another column.
  auto open = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < w && y < h && !blocked[id(x, y)] && dist[id(x, y)] < 0; };
  std::queue<std::pair<int32_t, int32_t>> q;
  // The start is entered without looking at blocked, so the caller must have freed it.
  dist[id(hs, vs)] = 0;
  q.push({hs, vs});
  while (!q.empty()) {
    auto [x, y] = q.front();
    q.pop();
    if (x == hg && y == vg) return dist[id(x, y)];
    const int32_t d = dist[id(x, y)] + 1;
    // All eight tests are taken before any neighbour is marked, so marking a side cell in this
    // step cannot rule out the diagonal beside it. Because open also asks for an unreached cell, a
    // diagonal needs both side cells unreached, which is stricter than both being free.
    const bool l = open(x - 1, y), r = open(x + 1, y), u = open(x, y - 1), dn = open(x, y + 1);
    const bool dl = open(x - 1, y + 1), ul = open(x - 1, y - 1), dr = open(x + 1, y + 1), ur = open(x + 1, y - 1);
    std::vector<std::pair<int32_t, int32_t>> next;
    if (l) next.push_back({x - 1, y});
    if (r) next.push_back({x + 1, y});
    if (u) next.push_back({x, y - 1});
    if (dn) next.push_back({x, y + 1});
    if (diag) {
      if (dl && l && dn) next.push_back({x - 1, y + 1});
      if (ul && l && u) next.push_back({x - 1, y - 1});
      if (dr && r && dn) next.push_back({x + 1, y + 1});
      if (ur && r && u) next.push_back({x + 1, y - 1});
    }
    for (auto [nx, ny] : next) {
      // Cells are marked when queued and not when taken out, so each one enters the queue at most
      // once and the loop ends.
      dist[id(nx, ny)] = d;
      q.push({nx, ny});
    }
  }
  // The wave ran out before it reached the goal.
  return -1;
}

TEST_F(MotionGridTest, PathsMatchAReferenceSearchOnRandomGrids) {
  // The fixed seed repeats the same grids in each run, so the round number in the trace is enough
  // to find a failing case again.
  std::mt19937 rng(20261218);
  constexpr int32_t kCell = 8;
  int32_t found = 0, missed = 0;
  for (int32_t round = 0; round < 300; ++round) {
    // Sizes run from 2 to 15 cells a side, and the density below from 0 to 44 percent.
    const int32_t w = 2 + static_cast<int32_t>(rng() % 14), h = 2 + static_cast<int32_t>(rng() % 14);
    const int32_t density = static_cast<int32_t>(rng() % 45);
    const bool diag = rng() % 2 == 0;
    // A negative x origin and a different y origin make a mistake in the offset arithmetic show.
    const int32_t index = Grid_Create(-20, 30, w, h, kCell, kCell);
    CGrid* g = Grid_Get(index);
    std::vector<int> blocked(static_cast<size_t>(w * h), 0);
    for (int32_t x = 0; x < w; ++x)
      for (int32_t y = 0; y < h; ++y)
        if (static_cast<int32_t>(rng() % 100) < density) {
          blocked[static_cast<size_t>(x * h + y)] = 1;
          g->SetCell(x, y, -1);
        }
    const int32_t hs = static_cast<int32_t>(rng() % w), vs = static_cast<int32_t>(rng() % h);
    const int32_t hg = static_cast<int32_t>(rng() % w), vg = static_cast<int32_t>(rng() % h);
    // Start and goal are freed in both records, as the random fill may have forbidden them; they
    // may also be the same cell.
    blocked[static_cast<size_t>(hs * h + vs)] = blocked[static_cast<size_t>(hg * h + vg)] = 0;
    g->SetCell(hs, vs, 0);
    g->SetCell(hg, vg, 0);
    // The positions are off centre within the 8-pixel cells (1, 2 and 6, 7 against a centre of 4),
    // so the end points cannot be mistaken for cell centres.
    const int32_t xs = -20 + hs * kCell + 1, ys = 30 + vs * kCell + 2;
    const int32_t xg = -20 + hg * kCell + 6, yg = 30 + vg * kCell + 7;

    const int32_t want = ReferenceSteps(blocked, w, h, hs, vs, hg, vg, diag);
    CPath path;
    const bool ok = g->FindPath(&path, xs, ys, xg, yg, diag);
    SCOPED_TRACE(::testing::Message() << "round " << round << " " << w << "x" << h << " diag " << diag);
    ASSERT_EQ(ok, want >= 0);
    ExpectOnlyFreeOrForbidden(g);
    if (!ok) {
      ++missed;
      Grid_Destroy(index);
      continue;
    }
    ++found;
    // A route of n steps has n + 1 points, so 4 steps give 5. With start and goal in one cell
    // there are 0 steps but still two points, hence the minimum of 2.
    ASSERT_EQ(path.GetNumber(), std::max(want + 1, 2));
    EXPECT_EQ(path.GetPoint(0)->x, static_cast<float>(xs));
    EXPECT_EQ(path.GetPoint(path.GetNumber() - 1)->y, static_cast<float>(yg));
    // Consecutive cells are neighbours, free, and a diagonal step has both side cells free.
    int32_t ph = hs, pv = vs;
    for (int32_t i = 1; i < path.GetNumber(); ++i) {
      // Turns a centre back into its cell: column 3 has its centre at -20 + 24 + 4 = 8, and (8 +
      // 20) / 8 = 3. The last point is the goal position, whose cell is known.
      const int32_t ch = i + 1 == path.GetNumber() ? hg : (static_cast<int32_t>(path.GetPoint(i)->x) + 20) / kCell;
      const int32_t cv = i + 1 == path.GetNumber() ? vg : (static_cast<int32_t>(path.GetPoint(i)->y) - 30) / kCell;
      if (i + 1 < path.GetNumber()) {
        EXPECT_EQ(path.GetPoint(i)->x, static_cast<float>(-20 + ch * kCell + kCell / 2));
      }
      const int32_t dh = ch - ph, dv = cv - pv;
      ASSERT_LE(std::abs(dh) + std::abs(dv), diag ? 2 : 1);
      // The sum alone would let a straight jump of two cells pass when diagonals are allowed, so
      // each axis is limited as well.
      ASSERT_TRUE(std::abs(dh) <= 1 && std::abs(dv) <= 1);
      EXPECT_EQ(g->GetCell(ch, cv), 0);
      if (dh != 0 && dv != 0) {
        EXPECT_EQ(g->GetCell(ph + dh, pv), 0);
        EXPECT_EQ(g->GetCell(ph, pv + dv), 0);
      }
      ph = ch;
      pv = cv;
    }
    Grid_Destroy(index);
  }
  // Guards the test itself: the random grids must give plenty of both outcomes, or the comparison
  // would prove little.
  EXPECT_GT(found, 100);
  EXPECT_GT(missed, 10);
  EXPECT_EQ(Grid_CountUsed(), 0);
}

TEST_F(MotionGridTest, LargeOpenGridGrowsTheQueue) {
  CGrid* g = Grid_Get(Grid_Create(0, 0, 300, 300, 1, 1));
  CPath path;
  // The 90000 open cells make the wave far wider than on the small grids above.
  ASSERT_TRUE(g->FindPath(&path, 0, 0, 299, 299, true));
  const std::vector<int> open(300 * 300, 0);
  EXPECT_EQ(path.GetNumber(), ReferenceSteps(open, 300, 300, 0, 0, 299, 299, true) + 1);
  ASSERT_TRUE(g->FindPath(&path, 0, 0, 299, 0, false));
  // 299 straight steps give 300 points, which also shows that the second search replaces the
  // points of the first.
  EXPECT_EQ(path.GetNumber(), 300);
  ExpectOnlyFreeOrForbidden(g);
}

TEST_F(MotionGridTest, TableReusesSlotsAndCreationRefusesBadSizes) {
  EXPECT_EQ(Grid_Create(0, 0, 2, 2, 8, 8), 0);
  EXPECT_EQ(Grid_Create(0, 0, 2, 2, 8, 8), 1);
  EXPECT_EQ(Grid_Create(0, 0, 0, 0, 8, 8), 2);  // empty but valid
  // Destroying a slot twice, or an index outside the table, changes nothing; only one grid is gone
  // afterwards.
  Grid_Destroy(0);
  Grid_Destroy(0);
  Grid_Destroy(-1);
  Grid_Destroy(99);
  EXPECT_EQ(Grid_CountUsed(), 2);
  // The freed slot 0 is taken again before the table grows.
  EXPECT_EQ(Grid_Create(0, 0, 2, 2, 8, 8), 0);
  // A grid without cells is valid, but each position is outside it, so reads give -1 and no path
  // is found.
  EXPECT_EQ(Grid_Get(2)->GetCell(0, 0), -1);
  CPath path;
  EXPECT_FALSE(Grid_Get(2)->FindPath(&path, 0, 0, 0, 0, false));

  // The last row asks for 10^10 cells, more than a 32-bit count can hold; the others have a cell
  // size of zero or less, or a negative cell count.
  struct Bad {
    int32_t hcells, vcells, cw, ch;
  } bad[] = {{4, 4, 0, 8}, {4, 4, 8, 0}, {4, 4, -8, 8}, {4, 4, 8, -1}, {-1, 4, 8, 8}, {4, -4, 8, 8},
             {100000, 100000, 1, 1}};
  for (const Bad& b : bad) {
    EXPECT_THROW(Grid_Create(0, 0, b.hcells, b.vcells, b.cw, b.ch), QBTSLException) << b.cw << "," << b.ch;
    EXPECT_NE(Error_LastReport().message.find("mp_grid_create"), std::string::npos);
  }
  // Refused creations take no slot: the three grids from before are still the only ones.
  EXPECT_EQ(Grid_CountUsed(), 3);
}

class MotionGridBuiltinsTest : public MotionGridTest {
 protected:
  void SetUp() override {
    Path_Init();
    // Clears any functions registered earlier, so the table holds just the game family.
    Function_Free();
    Function_Game_Register();
  }
  void TearDown() override {
    Function_Free();
    Path_Free();
    DS_FreeAll();
    // The base version is hidden by this override and has to be called, or the grids would stay in
    // the table for the next test.
    MotionGridTest::TearDown();
  }
};

TEST_F(MotionGridBuiltinsTest, CellsPathsAndInvalidIndices) {
  const double grid = CallBuiltinReal("mp_grid_create", {0, 0, 3, 2, 16, 16});
  CallBuiltinReal("mp_grid_add_cell", {grid, 1, 0});
  CallBuiltinReal("mp_grid_add_cell", {grid, 5, 5});  // outside: ignored
  EXPECT_EQ(CallBuiltinReal("mp_grid_get_cell", {grid, 1, 0}), -1.0);
  EXPECT_EQ(CallBuiltinReal("mp_grid_get_cell", {grid, 0, 0}), 0.0);
  EXPECT_EQ(CallBuiltinReal("mp_grid_get_cell", {grid, 3, 0}), -1.0);
  EXPECT_EQ(CallBuiltinReal("mp_grid_get_cell", {grid + 7, 0, 0}), -1.0);
  const double path = Path_Add();
  EXPECT_EQ(CallBuiltinReal("mp_grid_path", {grid, path, 8, 8, 40, 8, 0}), 1.0);
  // With (1, 0) forbidden and no diagonals the way goes (0, 0), (0, 1), (1, 1), (2, 1), (2, 0):
  // five points. Once the cell is cleared below, three are enough.
  EXPECT_EQ(Path_Data(static_cast<int32_t>(path))->GetNumber(), 5);
  // An unknown grid just gives 0, while an unknown path is reported as an error and throws.
  EXPECT_EQ(CallBuiltinReal("mp_grid_path", {grid + 7, path, 8, 8, 40, 8, 0}), 0.0);
  EXPECT_THROW(CallBuiltinReal("mp_grid_path", {grid, path + 5, 8, 8, 40, 8, 0}), QBTSLException);
  EXPECT_EQ(Error_LastReport().message.find("Trying to assign to a non-existing path."), 0u);
  CallBuiltinReal("mp_grid_clear_cell", {grid, 1, 0});
  EXPECT_EQ(CallBuiltinReal("mp_grid_path", {grid, path, 8, 8, 40, 8, 0}), 1.0);
  EXPECT_EQ(Path_Data(static_cast<int32_t>(path))->GetNumber(), 3);
  CallBuiltinReal("mp_grid_add_rectangle", {grid, 0, 0, 47, 31});
  EXPECT_EQ(CallBuiltinReal("mp_grid_get_cell", {grid, 2, 1}), -1.0);
  // A rectangle of one point still covers the cell it lies in: (16, 16) is cell (1, 1).
  CallBuiltinReal("mp_grid_clear_rectangle", {grid, 16, 16, 16, 16});
  EXPECT_EQ(CallBuiltinReal("mp_grid_get_cell", {grid, 1, 1}), 0.0);
  CallBuiltinReal("mp_grid_clear_all", {grid});
  EXPECT_EQ(CallBuiltinReal("mp_grid_get_cell", {grid, 2, 1}), 0.0);
  CallBuiltinReal("mp_grid_destroy", {grid});
  EXPECT_EQ(Grid_CountUsed(), 0);
  EXPECT_THROW(CallBuiltinReal("mp_grid_create", {0, 0, 3, 2, 0, 16}), QBTSLException);
}

TEST_F(MotionGridBuiltinsTest, ToDsGridCopiesOrReportsSizes) {
  const double grid = CallBuiltinReal("mp_grid_create", {0, 0, 3, 2, 16, 16});
  CallBuiltinReal("mp_grid_add_cell", {grid, 2, 1});
  const int32_t ds = DS_CreateGrid(3, 2);
  const int32_t other = DS_CreateGrid(2, 3);
  CallBuiltinReal("mp_grid_to_ds_grid", {grid, static_cast<double>(ds)});
  EXPECT_EQ(DS_Grid(ds)->Cell(2, 1)->val, -1.0);
  EXPECT_EQ(DS_Grid(ds)->Cell(0, 1)->val, 0.0);
  RValue marker = RValue_MakeReal(5);
  // Both grids have six cells, but 2 x 3 is not 3 x 2. The marker shows that the sizes are
  // compared before anything is copied.
  DS_Grid(other)->Set(0, 0, &marker);
  EXPECT_THROW(CallBuiltinReal("mp_grid_to_ds_grid", {grid, static_cast<double>(other)}), QBTSLException);
  EXPECT_EQ(Error_LastReport().message.find("Error, grid sizes do not match (mp_grid_to_ds_grid) "), 0u);
  EXPECT_EQ(DS_Grid(other)->Cell(0, 0)->val, 5.0);
  EXPECT_THROW(CallBuiltinReal("mp_grid_to_ds_grid", {grid, 77}), QBTSLException);
  EXPECT_EQ(Error_LastReport().message.find("Invalid source or destination grid"), 0u);
}

// mp_grid_add_instances over instances with collision data: object 0 has the
// 32 x 32 rectangle sprite (origin in the middle), object 1 the same as an
// oriented rectangle, object 2 the rectangle sprite too.
class MotionGridInstancesTest : public CollisionFixture {
 protected:
  static constexpr int32_t kOriented = 3;
  void SetUp() override {
    CollisionFixture::SetUp();
    CollisionSprite s;
    s.bboxRight = s.bboxBottom = 31;
    s.originX = s.originY = 16;
    s.frameCount = s.maskCount = 1;
    // Makes this sprite's shape turn with the image angle, so at 45 degrees it no longer fills its
    // bounding box.
    s.collisionKind = COLLISION_KIND_ROTATED_RECTANGLE;
    AddSprite(kOriented, s);
    Obj(0, "block");
    Obj(1, "turned", 0, kOriented);
    Obj(2, "other");
    Link();
    Path_Init();
    Function_Free();
    Function_Game_Register();
  }
  void TearDown() override {
    Function_Free();
    Path_Free();
    Grid_FreeAll();
    CollisionFixture::TearDown();
  }
  // The forbidden cells of a grid as rows of '#' and '.'.
  static std::string Picture(int32_t grid) {
    // Rows are the outer loop so that the text reads like the screen, x to the right and y
    // downwards.
    const CGrid* g = Grid_Get(grid);
    std::string out;
    for (int32_t v = 0; v < g->VCells(); ++v) {
      for (int32_t h = 0; h < g->HCells(); ++h) out += g->GetCell(h, v) == -1 ? '#' : '.';
      out += '\n';
    }
    return out;
  }
};

// A 45-degree square at (40, 40) on 10-pixel cells: its box is about
// 17..62 (columns and rows 1..6), its shape a diamond that misses the box's
// corner cells.
constexpr const char* kWholeBox =
    "........\n"
    ".######.\n"
    ".######.\n"
    ".######.\n"
    ".######.\n"
    ".######.\n"
    ".######.\n"
    "........\n";
// The half diagonal is about 16 * 1.414 = 22.6, so the top tip is near y = 17.4. By y = 20 the
// shape is 2.6 wide on either side of x = 40 (columns 3 and 4), by y = 30 it is 12.6 (columns 2 to
// 5), and by y = 40 it is 22.6 (columns 1 to 6).
constexpr const char* kDiamond =
    "........\n"
    "...##...\n"
    "..####..\n"
    ".######.\n"
    ".######.\n"
    "..####..\n"
    "...##...\n"
    "........\n";

TEST_F(MotionGridInstancesTest, PreciseTestsTheShapeOtherwiseTheBoxIsMarked) {
  CInstance* turned = Make(1, 40, 40);
  turned->SetImageAngle(45);
  turned->m_maskIndex = kOriented;  // a mask: not tested unless precise
  Make(2, 8, 72);                   // another object: box -8..23 x 56..87
  const double grid = CallBuiltinReal("mp_grid_create", {0, 0, 8, 8, 10, 10});
  CallBuiltinReal("mp_grid_add_instances", {grid, 1, 0});
  EXPECT_EQ(Picture(static_cast<int32_t>(grid)), kWholeBox);
  CallBuiltinReal("mp_grid_clear_all", {grid});
  CallBuiltinReal("mp_grid_add_instances", {grid, 1, 1});
  EXPECT_EQ(Picture(static_cast<int32_t>(grid)), kDiamond);
  // All instances: object 2's box joins, clamped to the grid; cells already
  // forbidden stay so.
  CallBuiltinReal("mp_grid_add_instances", {grid, -3, 0});
  // Object 2's box, -8..23 by 56..87, covers columns 0 to 2 and rows 5 to 7 after clamping; the
  // rest is object 1's whole box.
  EXPECT_EQ(Picture(static_cast<int32_t>(grid)),
            "........\n"
            ".######.\n"
            ".######.\n"
            ".######.\n"
            ".######.\n"
            "#######.\n"
            "#######.\n"
            "###.....\n");
  CallBuiltinReal("mp_grid_add_instances", {grid + 1, -3, 0});  // no such grid: nothing
}

TEST_F(MotionGridInstancesTest, OrientedRectanglesWithoutAMaskAreAlwaysTested) {
  CInstance* turned = Make(1, 40, 40);
  turned->SetImageAngle(45);
  // The same place and angle as the turned one, so any difference in the picture comes from the
  // kind of sprite.
  CInstance* plain = Make(0, 40, 40);
  plain->SetImageAngle(45);
  const double grid = CallBuiltinReal("mp_grid_create", {0, 0, 8, 8, 10, 10});
  CallBuiltinReal("mp_grid_add_instances", {grid, 1, 0});  // not precise, yet tested
  EXPECT_EQ(Picture(static_cast<int32_t>(grid)), kDiamond);
  // A plain rectangle's shape is its box, precise or not.
  CallBuiltinReal("mp_grid_clear_all", {grid});
  CallBuiltinReal("mp_grid_add_instances", {grid, 0, 1});
  EXPECT_EQ(Picture(static_cast<int32_t>(grid)), kWholeBox);
}

// mp_grid_draw through the vertex batch on the null device.
class MotionGridDrawTest : public batchtest::DrawCapture {
 protected:
  void SetUp() override {
    DrawCapture::SetUp();
    Function_Free();
    Function_Game_Register();
  }
  void TearDown() override {
    Function_Free();
    Grid_FreeAll();
    DrawCapture::TearDown();
  }
};

TEST_F(MotionGridDrawTest, CellsAreFilledRedWhenForbiddenAndGreenOtherwise) {
  BATCH_DEVICE_OR_SKIP();
  const double grid = CallBuiltinWithReals("mp_grid_create", nullptr, nullptr, {5, 7, 2, 2, 10, 20}).val;
  CallBuiltinWithReals("mp_grid_add_cell", nullptr, nullptr, {grid, 1, 0});
  CallBuiltinWithReals("mp_grid_draw", nullptr, nullptr, {grid});
  std::vector<GR_Vertex24> v;
  // The cells may arrive in one draw or several, so the vertices are collected in order before
  // they are counted.
  for (const batchtest::CapturedDraw& list : Drawn()) {
    const batchtest::CapturedDraw d = AsFan(list);
    EXPECT_EQ(d.kind, PR_TRIANGLEFAN);  // filled, not outlines
    for (int i = 0; i < d.count; ++i) v.push_back(d.V24(i));
  }
  // Four cells of five fan vertices each.
  ASSERT_EQ(v.size(), 20u);
  // The far corner of one cell's rectangle drawn directly.
  Draw_RectangleColour(5, 7, 15, 27, 0, 0, 0, 0, false);
  const std::vector<batchtest::CapturedDraw> direct = Drawn();
  ASSERT_EQ(direct.size(), 1u);
  // Vertex 2 is the corner opposite vertex 0. Taking it from a direct draw keeps the test free of
  // assumptions about how the rectangle routine places its far edge.
  const GR_Vertex24 far = direct[0].V24(2);
  // Red is the lowest byte and alpha the highest; this green has a level of 0x80, not 0xFF.
  const uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF008000u;
  // Column order: (0, 0), (0, 1), (1, 0), (1, 1).
  const struct {
    float left, top;
    uint32_t colour;
  } cells[4] = {{5, 7, kGreen}, {5, 27, kGreen}, {15, 7, kRed}, {15, 27, kGreen}};
  for (int c = 0; c < 4; ++c) {
    // Each cell owns five vertices in a row, so cell 2, the forbidden one, starts at vertex 10.
    const GR_Vertex24* r = &v[static_cast<size_t>(c) * 5];
    EXPECT_EQ(r[0].x, cells[c].left) << c;
    EXPECT_EQ(r[0].y, cells[c].top) << c;
    EXPECT_NEAR(r[2].x - r[0].x, far.x - 5, 1e-3) << c;  // the far corner as the rectangle draw makes it
    EXPECT_NEAR(r[2].y - r[0].y, far.y - 7, 1e-3) << c;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r[i].colour, cells[c].colour) << c << " " << i;
  }
  CallBuiltinWithReals("mp_grid_draw", nullptr, nullptr, {grid + 1});  // no such grid: nothing drawn
  EXPECT_TRUE(Drawn().empty());
}

}  // namespace
