// The ds_grid_* built-ins: the checked and unchecked accessors and release
// mode, the pre/post setters, and the rows that hand their work to the grid.
#include "DsBuiltinTest.h"
#include "Files/Code/Array.h"
#include "Files/Function/Qubo_Routines.h"
#include "Files/Support/Support_DsGrid.h"
#include "Platform/Console.h"
#include "support/CaptureConsole.h"

namespace {

// Gives each test a grid of 4 columns and 3 rows. The base SetUp has to run first, because it
// registers the row that creates the grid.
class DsGridBuiltins : public DsBuiltinTest {
 protected:
  void SetUp() override {
    DsBuiltinTest::SetUp();
    grid = Call("ds_grid_create", {N(4), N(3)}).v.val;  // index 0
  }
  // Calls the function itself instead of a row. A test need not switch back, since the base
  // TearDown sets release mode again.
  static void ReleaseMode(double on) {
    Value result;
    Value arg(on);
    F_tsl_release_mode(&result.v, nullptr, nullptr, 1, &arg.v);
  }
  double grid = -1;
};

TEST_F(DsGridBuiltins, CheckedAccessorsWriteTheMessageOutsideTheGrid) {
  // The messages below name grid 0, so the test stops here if the grid got another index.
  ASSERT_EQ(grid, 0.0);
  const Value g = N(grid);
  CaptureConsole debug(&g_DebugConsole);
  // Valid columns are 0 to 3 and rows 0 to 2, so [4,0] is just past the edge. No mode is set
  // first: registration binds the checked accessors.
  EXPECT_TRUE(IsUndefined(Call("ds_grid_get", {g, N(4), N(0)})));
  EXPECT_EQ(debug.text, "Grid 0, index out of bounds writing [4,0] - size is [4,3]\n");
  debug.text.clear();
  Call("ds_grid_set", {g, N(0), N(3), N(9)});
  EXPECT_EQ(debug.text, "Grid 0, index out of bounds writing [0,3] - size is [4,3]\n");
  EXPECT_EQ(CallNum("ds_grid_get_sum", {g, N(0), N(0), N(3), N(2)}), 0.0);  // nothing changed
  Call("ds_grid_destroy", {g});
  EXPECT_EQ(Report("ds_grid_get", {g, N(0), N(0)}), kDsMissingText);
}

TEST_F(DsGridBuiltins, ReleaseModeSwapsTheAccessorsAndStillGuardsTheCells) {
  const Value g = N(grid);
  ReleaseMode(1);
  CaptureConsole debug(&g_DebugConsole);
  Call("ds_grid_set", {g, N(1), N(2), N(5)});
  EXPECT_EQ(CallNum("ds_grid_get", {g, N(1), N(2)}), 5.0);
  // Outside the grid, or no grid at all: nothing reported, nothing touched.
  const struct {
    // Five cases name a cell outside grid 0 and two name no grid. In {0, 3, -5} the column is
    // valid, so the row must be tested on its own; 1e9 by 1e9 would overflow a 32-bit cell offset.
    double index, x, y;
  } outside[] = {{0, 4, 0}, {0, 0, 3}, {0, -1, 0}, {0, 1e9, 1e9}, {0, 3, -5}, {7, 0, 0}, {-1, 0, 0}};
  for (const auto& c : outside) {
    EXPECT_EQ(Report("ds_grid_set", {N(c.index), N(c.x), N(c.y), N(1)}), "");
    const Value got = Call("ds_grid_get", {N(c.index), N(c.x), N(c.y)});
    EXPECT_TRUE(IsUndefined(got)) << c.index << " " << c.x << " " << c.y;
  }
  EXPECT_EQ(debug.text, "");
  EXPECT_EQ(CallNum("ds_grid_get_sum", {g, N(0), N(0), N(3), N(2)}), 5.0);
  // The other rows are the same in both modes.
  EXPECT_EQ(Report("ds_grid_width", {N(7)}), kDsMissingText);

  ReleaseMode(0);
  Call("ds_grid_get", {g, N(4), N(0)});
  EXPECT_EQ(debug.text, "Grid 0, index out of bounds writing [4,0] - size is [4,3]\n");
  // The switch is the one row table: DS_SelectGridAccessors binds the same.
  DS_SelectGridAccessors(false);
  // Here false picks the unchecked accessors, the opposite sense to ReleaseMode(0). The text is
  // cleared so that the earlier message does not count.
  debug.text.clear();
  Call("ds_grid_get", {g, N(4), N(0)});
  EXPECT_EQ(debug.text, "");
}

TEST_F(DsGridBuiltins, PreAndPostSettersAnswerTheNewAndTheOldValue) {
  const Value g = N(grid);
  Call("ds_grid_set", {g, N(2), N(1), N(2)});
  // The post setter answers the 2 it replaced and the pre setter the 7 it stores; the cell holds
  // the new value in both cases.
  EXPECT_EQ(CallNum("ds_grid_set_post", {g, N(2), N(1), N(5)}), 2.0);
  EXPECT_EQ(CallNum("ds_grid_get", {g, N(2), N(1)}), 5.0);
  EXPECT_EQ(CallNum("ds_grid_set_pre", {g, N(2), N(1), N(7)}), 7.0);
  EXPECT_EQ(CallNum("ds_grid_get", {g, N(2), N(1)}), 7.0);
  CaptureConsole debug(&g_DebugConsole);
  EXPECT_TRUE(IsUndefined(Call("ds_grid_set_post", {g, N(9), N(1), N(5)})));
  EXPECT_NE(debug.text, "");
}

TEST_F(DsGridBuiltins, StoringAnArrayGivesTheGridItsProxy) {
  const Value g = N(grid);
  CDS_Grid* cells = DS_Grid(0);
  Call("ds_grid_set", {g, N(0), N(0), N(3)});
  // A plain number leaves the proxy null, so the array stored below is what creates it.
  EXPECT_EQ(cells->m_proxy, nullptr);
  Value array;
  RValue_SetIndexed(&array.v, P(N(1)), 0);
  ReleaseMode(1);  // the unchecked setter makes it too
  Call("ds_grid_set", {g, N(1), N(2), array});
  EXPECT_NE(cells->m_proxy, nullptr);
}

TEST_F(DsGridBuiltins, RowsHandTheirArgumentsToTheGrid) {
  const Value g = N(grid);
  Call("ds_grid_set_region", {g, N(0), N(0), N(3), N(2), N(1)});
  Call("ds_grid_add_region", {g, N(1), N(1), N(2), N(2), N(2)});
  Call("ds_grid_multiply", {g, N(3), N(2), N(10)});
  Call("ds_grid_add", {g, N(0), N(0), N(4)});
  // Twelve cells of 1 make 12, adding 2 to the four cells from (1,1) to (2,2) gives 8 more, (3,2)
  // going from 1 to 10 gives 9, and (0,0) gives 4: 33.
  EXPECT_EQ(CallNum("ds_grid_get_sum", {g, N(0), N(0), N(3), N(2)}), 12 + 2 * 4 + 9 + 4);
  EXPECT_EQ(CallNum("ds_grid_get_max", {g, N(0), N(0), N(3), N(2)}), 10.0);
  EXPECT_EQ(CallNum("ds_grid_value_x", {g, N(0), N(0), N(3), N(2), N(10)}), 3.0);
  EXPECT_EQ(CallNum("ds_grid_value_y", {g, N(0), N(0), N(3), N(2), N(10)}), 2.0);
  // A radius of 0.5 around (3,2) reaches only that cell, which holds the 10.
  EXPECT_EQ(CallNum("ds_grid_value_disk_exists", {g, N(3), N(2), N(0.5), N(10)}), 1.0);

  const Value source = Call("ds_grid_create", {N(2), N(2)});
  Call("ds_grid_clear", {source, N(100)});
  // The 2 by 2 source lands with its corner at (2,0), so the target's (3,1) comes from the
  // source's (1,1).
  Call("ds_grid_set_grid_region", {g, source, N(0), N(0), N(1), N(1), N(2), N(0)});
  EXPECT_EQ(CallNum("ds_grid_get", {g, N(3), N(1)}), 100.0);
  EXPECT_EQ(Report("ds_grid_add_grid_region", {g, N(9), N(0), N(0), N(1), N(1), N(0), N(0)}), kDsMissingText);

  Call("ds_grid_resize", {g, N(2), N(5)});
  EXPECT_EQ(CallNum("ds_grid_width", {g}), 2.0);
  EXPECT_EQ(CallNum("ds_grid_height", {g}), 5.0);
}

TEST_F(DsGridBuiltins, SortingDescendingWhenAscendingIsFalse) {
  const Value g = Call("ds_grid_create", {N(1), N(3)});
  // The column starts as 0, 1, 2, already ascending, so a sort that ignored the flag would leave 0
  // on top.
  for (int y = 0; y < 3; y++) Call("ds_grid_set", {g, N(0), N(y), N(y)});
  Call("ds_grid_sort", {g, N(0), Value::Bool(false)});
  EXPECT_EQ(CallNum("ds_grid_get", {g, N(0), N(0)}), 2.0);
  EXPECT_EQ(CallNum("ds_grid_get", {g, N(0), N(2)}), 0.0);
}

TEST_F(DsGridBuiltins, WidthOfAMissingGridIsZeroWhenErrorsAreSuppressed) {
  // The base TearDown clears this flag, so later tests report errors again.
  g_ErrorSuppress = true;
  EXPECT_EQ(CallNum("ds_grid_width", {N(5)}), 0.0);
  EXPECT_EQ(CallNum("ds_grid_height", {N(5)}), 0.0);
  EXPECT_TRUE(IsUndefined(Call("ds_grid_get", {N(5), N(0), N(0)})));
}

}  // namespace
