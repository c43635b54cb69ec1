// Ds grids: cell layout, the bounds message, rectangles and disks, the
// cell operations, queries, region copies, sorting, resizing and the CSV loader.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DsTestUtil.h"
#include "Files/Code/Function.h"
#include "Files/IO/FileAccess.h"
#include "Files/Support/Support_Csv.h"
#include "Files/Support/Support_DsGrid.h"
#include "Platform/Console.h"
#include "support/CaptureConsole.h"
#include "support/TempFolder.h"

namespace {

using DsGridTest = DsTest;

// Fills every cell with 10 * x + y.
void Number(CDS_Grid& g) {
  for (int32_t x = 0; x < g.Width(); x++)
    for (int32_t y = 0; y < g.Height(); y++) {
      // With fewer than ten rows the number names its cell, x in the tens and y in the units: 21
      // can only come from column 2, row 1. The region copy test relies on this.
      Value v(10.0 * x + y);
      g.Set(x, y, &v.v);
    }
}

// Walks the raw storage, so a write that landed in the wrong cell is counted too. Only val is
// compared, so the marker must differ from the real 0 that new cells hold.
int Touched(CDS_Grid& g, double marker) {
  int n = 0;
  for (size_t i = 0; i < g.CellCount(); i++) n += g.m_cells[i].val == marker;
  return n;
}

TEST_F(DsGridTest, CellsLieRowByRow) {
  CDS_Grid g(3, 2);
  // The slot is y * width + x, here 1 * 3 + 2 = 5, the last of the six.
  EXPECT_EQ(g.Cell(2, 1), &g.m_cells[5]);
  EXPECT_EQ(g.CellCount(), 6u);
  EXPECT_EQ(g.m_cells[5].kind, VALUE_REAL);
  // A zero width gives no cells, yet the height asked for is still reported.
  CDS_Grid none(0, 4);
  EXPECT_EQ(none.CellCount(), 0u);
  EXPECT_EQ(none.Height(), 4);
  // A size whose bytes overflow is an allocation failure, leaving no cells.
  EXPECT_NE(ReportOf([&] { none.SetSize(2147483647, 2147483647); }), "");
  EXPECT_EQ(none.Width(), 0);
  EXPECT_EQ(none.CellCount(), 0u);
  Value v(1.0);
  // With no cells, the region from 0 to 5 must clip to nothing before any storage is touched.
  none.ApplyRegion(DS_GRID_SET, 0, 0, 5, 5, &v.v);
}

TEST_F(DsGridTest, OutOfBoundsWritesAreLoggedAndIgnored) {
  CaptureConsole debug(&g_DebugConsole);
  CDS_Grid g(3, 2);
  Value v(1.0);
  // The 7 is only the number printed in the message; this grid is a local and sits in no pool.
  // Width 3 makes column 2 the last, so x = 3 is the first one outside.
  g.ApplyAt(7, DS_GRID_ADD, 3, 0, &v.v);
  g.ApplyAt(7, DS_GRID_ADD, 0, -1, &v.v);
  EXPECT_EQ(debug.text,
            "Grid 7, index out of bounds writing [3,0] - size is [3,2]\n"
            "Grid 7, index out of bounds writing [0,-1] - size is [3,2]\n");
  // Unchecked, [3,0] would be slot 0 * 3 + 3 = 3, which is cell (0,1), so the whole grid is
  // searched for a stray 1.
  EXPECT_EQ(Touched(g, 1.0), 0);
  g.ApplyAt(7, DS_GRID_ADD, 2, 1, &v.v);
  EXPECT_EQ(g.Cell(2, 1)->val, 1.0);
}

TEST_F(DsGridTest, RectanglesAndDisksClipToTheGrid) {
  // For a rectangle, a to d are x1, y1, x2, y2. For a disk, a and b are the centre, c is the
  // radius and d is unused.
  struct Case {
    const char* name;
    int32_t size;
    bool disk;
    double a, b, c, d;
    int want;
  };
  // On a 4 by 4 grid, corners (5,5) and (-3,-3) are put in order and cut to 0..3, giving 16 cells.
  // Radius 1 takes the centre and its four direct neighbours, 5 cells, since a diagonal lies about
  // 1.41 away; at corner (0,0) two neighbours fall outside, leaving 3. A radius of 1e300 fits no
  // int32 and must still cover the whole grid.
  const Case cases[] = {
      {"corners in any order, outside", 4, false, 5, 5, -3, -3, 16},
      {"one cell", 4, false, 2, 1, 2, 1, 1},
      {"wholly outside", 4, false, 5, 5, 9, 9, 0},
      {"radius 0", 4, true, 1, 1, 0, 0, 1},
      {"radius 1", 4, true, 1, 1, 1, 0, 5},
      {"radius 1 at a corner", 4, true, 0, 0, 1, 0, 3},
      {"NaN radius", 4, true, 1, 1, NAN, 0, 0},
      {"huge radius", 4, true, 1, 1, 1e300, 0, 16},
  };
  Value mark(99.0);
  for (const Case& c : cases) {
    // A new grid for each case keeps marks of earlier cases out of the count.
    CDS_Grid g(c.size, c.size);
    if (c.disk)
      g.ApplyDisk(DS_GRID_SET, c.a, c.b, c.c, &mark.v);
    else
      g.ApplyRegion(DS_GRID_SET, int32_t(c.a), int32_t(c.b), int32_t(c.c), int32_t(c.d), &mark.v);
    EXPECT_EQ(Touched(g, 99.0), c.want) << c.name;
  }
}

TEST_F(DsGridTest, AddJoinsStringsSumsNumbersAndSetsOtherwise) {
  CDS_Grid g(1, 1);
  RValue* cell = g.Cell(0, 0);
  Value cd("cd"), ab("ab"), five(5.0), two(2.0);
  g.Set(0, 0, &cd.v);
  // The old text comes first, then the added one.
  g.ApplyAt(0, DS_GRID_ADD, 0, 0, &ab.v);
  EXPECT_EQ(TextOf(cell), "cdab");
  g.ApplyAt(0, DS_GRID_MULTIPLY, 0, 0, &two.v);
  EXPECT_EQ(TextOf(cell), "cdab");  // multiply leaves strings alone
  g.ApplyAt(0, DS_GRID_ADD, 0, 0, &five.v);
  EXPECT_EQ(cell->val, 5.0);  // a string with a number: set
  // 5 + 2 = 7, then 7 * 2 = 14.
  g.ApplyAt(0, DS_GRID_ADD, 0, 0, &two.v);
  g.ApplyAt(0, DS_GRID_MULTIPLY, 0, 0, &two.v);
  EXPECT_EQ(cell->val, 14.0);
  // An operation number that is none of the known ones leaves the cell alone.
  g.ApplyAt(0, 9, 0, 0, &two.v);
  EXPECT_EQ(cell->val, 14.0);

  // Long texts are joined whole.
  std::string longText(1500, 'x');
  Value big(longText.c_str());
  g.Set(0, 0, &big.v);
  g.ApplyAt(0, DS_GRID_ADD, 0, 0, &big.v);
  EXPECT_EQ(TextOf(cell).size(), 3000u);

  // Unlike a string meeting a number, an undefined cell is not simply overwritten by an add: it is
  // reported.
  Value undefined;
  g.Set(0, 0, &undefined.v);
  EXPECT_EQ(ReportOf([&] { g.ApplyAt(0, DS_GRID_ADD, 0, 0, &two.v); }), "REAL argument is undefined");
}

TEST_F(DsGridTest, MaxMinMeanAndSum) {
  CDS_Grid g(3, 1);
  for (int x = 0; x < 3; x++) {
    Value v(x == 0 ? 3.0 : 7.0);
    g.Set(x, 0, &v.v);
  }
  Value out(-1.0);
  g.GetMax(&out.v, 0, 0, 2, 0);
  EXPECT_EQ(out.v.val, 7.0);
  g.GetMin(&out.v, 0, 0, 2, 0);
  EXPECT_EQ(out.v.val, 3.0);
  Value kept(-1.0);
  g.GetMax(&kept.v, 5, 5, 6, 6);  // no cell: out untouched
  EXPECT_EQ(kept.v.val, -1.0);

  // The first of equal values is kept: tell them apart by kind.
  Value seven32 = Value::Int32(7);
  g.Set(2, 0, &seven32.v);
  // Columns 1 and 2 now hold real 7 and int32 7. A real answer shows that a later equal value does
  // not displace the earlier one.
  g.GetMax(&out.v, 0, 0, 2, 0);
  EXPECT_EQ(out.v.kind, VALUE_REAL);

  CDS_Grid m(3, 1);
  Value two(2.0), text("5"), four(4.0), abc("abc");
  m.Set(0, 0, &two.v);
  m.Set(1, 0, &text.v);
  m.Set(2, 0, &four.v);
  // (2 + 4) / 2 = 3; with the "5" counted it would be 11 / 3.
  m.GetMean(&out.v, 0, 0, 2, 0);
  EXPECT_EQ(out.v.val, 3.0);  // strings are left out
  m.GetSum(&out.v, 0, 0, 1, 0);
  EXPECT_EQ(out.v.val, 7.0);  // a text that begins with a digit counts
  // Radius 1 around column 1 covers all three cells, but only 2 + 4 are added. The disk sum skips
  // the "5" that the rectangle sum took in.
  m.GetDiskSum(&out.v, 1, 0, 1);
  EXPECT_EQ(out.v.val, 6.0);  // reals only
  m.Set(1, 0, &abc.v);
  EXPECT_NE(ReportOf([&] { m.GetSum(&out.v, 0, 0, 2, 0); }), "");

  // Mixed strings and numbers warn in checked mode only.
  CaptureConsole debug(&g_DebugConsole);
  m.GetMax(&out.v, 0, 0, 2, 0);
  m.GetDiskMin(&out.v, 1, 0, 1);
  EXPECT_EQ(debug.text,
            "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n"
            "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n");
  // The flag is global, so it is put back to 1 right after the call.
  g_GuardedBuiltins = 0;
  debug.text.clear();
  m.GetMin(&out.v, 0, 0, 2, 0);
  g_GuardedBuiltins = 1;
  EXPECT_EQ(debug.text, "");
}

TEST_F(DsGridTest, ValueSearchesFindTheFirstInColumnOrder) {
  CDS_Grid g(3, 3);
  Value v(5.0);
  g.Set(2, 0, &v.v);
  g.Set(1, 2, &v.v);
  Value out;
  // The search finishes a column before moving to the next x. It therefore meets (1,2) before
  // (2,0), although (2,0) comes first in storage.
  g.ValueX(&out.v, 0, 0, 2, 2, &v.v);
  EXPECT_EQ(out.v.val, 1.0);
  g.ValueY(&out.v, 0, 0, 2, 2, &v.v);
  EXPECT_EQ(out.v.val, 2.0);
  g.ValueExists(&out.v, 0, 0, 0, 2, &v.v);
  EXPECT_EQ(out.v.val, 0.0);
  // A radius of 0.5 covers the centre cell alone. The same radius around (0,0) finds no 5, and the
  // answer is then -1.
  g.ValueDiskX(&out.v, 2, 0, 0.5, &v.v);
  EXPECT_EQ(out.v.val, 2.0);
  g.ValueDiskY(&out.v, 0, 0, 0.5, &v.v);
  EXPECT_EQ(out.v.val, -1.0);
}

TEST_F(DsGridTest, RegionCopiesOntoThemselvesAndWithANegativeDestination) {
  CDS_Grid g(4, 4);
  Number(g);
  // Shifted one cell right and down, onto itself.
  g.ApplyGridRegion(DS_GRID_SET, &g, 0, 0, 2, 2, 1, 1);
  // The source values must be those from before the copy. If cells were read after being
  // overwritten, (1,1) would become 0 and pass that on to (2,2), which has to be 11.
  for (int x = 0; x <= 2; x++)
    for (int y = 0; y <= 2; y++) EXPECT_EQ(g.Cell(x + 1, y + 1)->val, 10.0 * x + y) << x << "," << y;
  EXPECT_EQ(g.Cell(0, 0)->val, 0.0);

  CDS_Grid source(4, 1), target(4, 1);
  Number(source);
  target.ApplyGridRegion(DS_GRID_SET, &source, 0, 0, 3, 0, -1, 0);
  EXPECT_EQ(target.Cell(0, 0)->val, 10.0);  // source column 1 onward lands at 0
  EXPECT_EQ(target.Cell(2, 0)->val, 30.0);
  EXPECT_EQ(target.Cell(3, 0)->val, 0.0);
  // Far outside either grid nothing happens.
  target.ApplyGridRegion(DS_GRID_SET, &source, 0, 0, 3, 0, 2147483647, -2147483647);
  // Adding such offsets to a column or row can pass the int32 range, so clipping must not depend
  // on a wrapped sum. The 10 of the earlier copy stays.
  EXPECT_EQ(target.Cell(0, 0)->val, 10.0);
}

TEST_F(DsGridTest, SortMovesWholeRows) {
  CDS_Grid g(2, 3);
  const double keys[] = {2, 3, 1};
  for (int y = 0; y < 3; y++) {
    // The tag records the row a key started in, which shows whether the second column travels with
    // the first.
    Value k(keys[y]), tag(std::to_string(y).c_str());
    g.Set(0, y, &k.v);
    g.Set(1, y, &tag.v);
  }
  g.Sort(2, 1);  // a column equal to the width: unchanged
  EXPECT_EQ(g.Cell(0, 0)->val, 2.0);
  g.Sort(0, -1);
  EXPECT_EQ(g.Cell(0, 0)->val, 3.0);
  EXPECT_EQ(TextOf(g.Cell(1, 0)), "1");
  EXPECT_EQ(TextOf(g.Cell(1, 2)), "2");
  g.Sort(0, 1);
  EXPECT_EQ(TextOf(g.Cell(1, 0)), "2");
}

TEST_F(DsGridTest, ResizeKeepsTheSharedCells) {
  CDS_Grid g(2, 2);
  Number(g);
  // The row length changes from 2 to 3, so cells must be carried over by coordinates and not by
  // slot. Row 1 is dropped and the new column starts as real 0.
  g.Resize(3, 1);
  EXPECT_EQ(g.Width(), 3);
  EXPECT_EQ(g.Cell(0, 0)->val, 0.0);
  EXPECT_EQ(g.Cell(1, 0)->val, 10.0);
  EXPECT_EQ(g.Cell(2, 0)->val, 0.0);
  g.Resize(0, 5);
  EXPECT_EQ(g.CellCount(), 0u);
  Value out(4.0);
  g.GetMax(&out.v, 0, 0, 9, 9);
  EXPECT_EQ(out.v.val, 4.0);
}

TEST_F(DsGridTest, CsvFilesLoadIntoAGridOfStrings) {
  TempFolder program, save;
  File_SetFolders(program.Text(), save.Text(), program.Text());
  const char text[] = "a,b,c\n1,\"2,5\"\n";
  // The size leaves out the terminating zero, which would otherwise end up in the file.
  ASSERT_TRUE(File_WriteSaveFile("t.csv", text, sizeof text - 1));
  ASSERT_TRUE(File_WriteSaveFile("empty.csv", "", 0));
  const int index = CSV_LoadToGrid("t.csv");
  ASSERT_GE(index, 0);
  CDS_Grid* g = DS_Grid(index);
  // Three fields in the first row give the width. The quoted comma does not split its field, and
  // the newline at the end adds no third row.
  EXPECT_EQ(g->Width(), 3);
  EXPECT_EQ(g->Height(), 2);
  EXPECT_EQ(TextOf(g->Cell(2, 0)), "c");
  EXPECT_EQ(TextOf(g->Cell(1, 1)), "2,5");
  EXPECT_EQ(g->Cell(2, 1)->kind, VALUE_REAL);  // a short row leaves its cells as made
  EXPECT_EQ(CSV_LoadToGrid("empty.csv"), -1);
  EXPECT_EQ(CSV_LoadToGrid("missing.csv"), -1);
  File_SetFolders("", "", "");
}

}  // namespace
