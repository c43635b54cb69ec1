// The path built-ins as scripts call them: rows found by name, answers for
// missing paths, editing through the rows and the reported errors.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Path/Path_Functions.h"
#include "Files/Path/Path_Main.h"
#include "Files/Runner/GameData_Owners.h"

namespace {

// Each test starts from a function table holding just the path rows and from a freshly initialised
// path table, so row counts and path indices can be checked as exact numbers. Rows are looked up
// by name and called through their routine pointer, and Call is the one place that does this. Real
// and Text add a check of the result kind, and ErrorOf turns a thrown report into its text.
class PathFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_Free();
    Path_Functions_Register();
    Path_Init();
  }
  // The error flags are plain globals, so they are put back here; a test that turns suppression on
  // would otherwise change how the next test's errors behave.
  void TearDown() override {
    Path_Free();
    Function_Free();
    g_ErrorSuppress = false;
    g_ErrorRaised = false;
  }

  // Calls the row by name with real arguments; the result starts undefined.
  RValue Call(const char* name, std::initializer_list<double> values) {
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    BuiltinFunction* row = Function_GetRow(id);
    std::vector<RValue> args;
    for (double v : values) args.push_back(RValue_MakeReal(v));
    RValue result;
    RValue_SetUndefined(&result);  // as the caller does before every call
    RunningBuiltinScope running(row);
    // The argument count comes from the list, so a row sees exactly the values the test wrote. The
    // two pointers after the result are null, which limits this helper to rows that can work
    // without them.
    row->routine(&result, nullptr, nullptr, int32_t(args.size()), args.data());
    return result;
  }
  double Real(const char* name, std::initializer_list<double> values) {
    RValue r = Call(name, values);
    EXPECT_EQ(r.kind, VALUE_REAL) << name;
    return r.val;
  }
  // The text is copied into a std::string before the result is freed, because the characters
  // belong to the reference-counted string. A null character pointer reads as "".
  std::string Text(const char* name, std::initializer_list<double> values) {
    RValue r = Call(name, values);
    EXPECT_EQ(r.kind, VALUE_STRING) << name;
    std::string text = r.kind == VALUE_STRING && r.pRefString->m_pString ? r.pRefString->m_pString : "";
    RValue_Free(&r);
    return text;
  }
  // This relies on g_ErrorSuppress being false, since a suppressed report does not throw. The
  // fallback text differs from the expected messages, so a call that reports nothing fails with a
  // readable mismatch.
  std::string ErrorOf(const char* name, std::initializer_list<double> values) {
    try {
      Call(name, values);
    } catch (const QBTSLException&) {
      return Error_LastReportText();
    }
    return "(no error)";
  }
};

}  // namespace

TEST_F(PathFunctions, RegisteredInOrder) {
  int32_t first = -1, last = -1;
  ASSERT_TRUE(Code_Function_Find("path_name", &first));
  ASSERT_TRUE(Code_Function_Find("path_shift", &last));
  // 33 rows in a table that SetUp emptied, with 32 between these two, means path_name is the first
  // row and path_shift the last.
  EXPECT_EQ(last - first, 32);
  EXPECT_EQ(Function_GetCount(), 33);
}

TEST_F(PathFunctions, StartUpRegistersPathAndTimelineRows) {
  // The rows SetUp registered are dropped first, so whatever is found below was put there by
  // InitTSLFunctions.
  Function_Free();
  InitTSLFunctions();
  int32_t id = -1;
  for (const char* name : {"path_add", "path_shift", "path_get_name", "timeline_add", "timeline_max_moment"})
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
}

TEST_F(PathFunctions, BuildAndQueryAPath) {
  const double p = Real("path_add", {});
  EXPECT_EQ(p, 0.0);
  EXPECT_EQ(Text("path_get_name", {p}), "__newpath0");
  Call("path_add_point", {p, 0, 0, 100});
  Call("path_add_point", {p, 100, 0, 50});
  Call("path_add_point", {p, 100, 100, 100});
  EXPECT_EQ(Real("path_get_number", {p}), 3.0);
  // A new path is closed, so the way back counts too: 100 + 100 + 141.42 = 341.42.
  EXPECT_NEAR(Real("path_get_length", {p}), 341.42, 0.005);
  // Half of 341.42 is 170.71. The first edge uses up 100, which leaves 70.71 down the second edge,
  // where y runs from 0 to 100.
  EXPECT_NEAR(Real("path_get_y", {p, 0.5}), 70.71, 0.01);
  EXPECT_EQ(Real("path_get_x", {p, 2}), 0.0);  // clamped to the end: back at the start
  EXPECT_EQ(Real("path_get_point_speed", {p, 1}), 50.0);
  // A point index past the end of an existing path answers 0 for the position and 1 for the speed,
  // unlike a missing path, which answers -1.
  EXPECT_EQ(Real("path_get_point_x", {p, 99}), 0.0);
  EXPECT_EQ(Real("path_get_point_speed", {p, 99}), 1.0);
  Call("path_set_closed", {p, 0});
  // The row limits the precision, so 12 is stored as 8.
  Call("path_set_precision", {p, 12});
  Call("path_set_kind", {p, 1});
  EXPECT_EQ(Real("path_get_closed", {p}), 0.0);
  EXPECT_EQ(Real("path_get_precision", {p}), 8.0);
  EXPECT_EQ(Real("path_get_kind", {p}), 1.0);
  // The insert at 0 makes four points, the change moves the new first one from -10 to -20, and
  // deleting index 3 removes (100, 100). Three points are left, with -20 still in front.
  Call("path_insert_point", {p, 0, -10, 0, 100});
  Call("path_change_point", {p, 0, -20, 0, 100});
  Call("path_delete_point", {p, 3});
  EXPECT_EQ(Real("path_get_number", {p}), 3.0);
  EXPECT_EQ(Real("path_get_point_x", {p, 0}), -20.0);
  Call("path_shift", {p, 5, 5});
  EXPECT_EQ(Real("path_get_point_y", {p, 0}), 5.0);
  Call("path_clear_points", {p});
  EXPECT_EQ(Real("path_get_length", {p}), 0.0);
}

// The table is empty here, so index 3 names no path. The two yes-or-no rows answer 0 and the other
// getters -1, and none of them reports an error, which would throw out of the test.
TEST_F(PathFunctions, MissingPathsAnswerQuietly) {
  const struct {
    const char* name;
    std::initializer_list<double> args;
    double answer;
  } kGetters[] = {
      {"path_exists", {3}, 0},          {"path_get_length", {3}, -1},     {"path_get_kind", {3}, -1},
      {"path_get_closed", {3}, 0},      {"path_get_precision", {3}, -1},  {"path_get_number", {3}, -1},
      {"path_get_point_x", {3, 0}, -1}, {"path_get_point_y", {3, 0}, -1}, {"path_get_point_speed", {3, 0}, -1},
      {"path_get_x", {3, 0.5}, -1},     {"path_get_y", {3, 0.5}, -1},     {"path_get_speed", {3, 0.5}, -1},
  };
  for (const auto& g : kGetters) EXPECT_EQ(Real(g.name, g.args), g.answer) << g.name;
  EXPECT_EQ(Text("path_name", {-1}), "<undefined>");
  // Editing rows leave the result undefined and change nothing.
  for (const char* name : {"path_reverse", "path_mirror", "path_flip", "path_clear_points"})
    EXPECT_EQ(Call(name, {3}).kind, VALUE_UNDEFINED) << name;
  EXPECT_EQ(Call("path_add_point", {3, 1, 1, 1}).kind, VALUE_UNDEFINED);
  // Adding a point to a missing path must not create that path.
  EXPECT_EQ(Path_Count(), 0);
}

TEST_F(PathFunctions, ReportedErrors) {
  // Path 0 is the only one, so index 4 is the missing path in every call below.
  Real("path_add", {});
  EXPECT_EQ(ErrorOf("path_duplicate", {4}), "Trying to duplicate non-existing path.");
  EXPECT_EQ(ErrorOf("path_delete", {4}), "Trying to delete non-existing path.");
  // The target comes first and the source second. Path_Assign itself refuses a missing slot
  // without a report, so scripts get this message from the row.
  EXPECT_EQ(ErrorOf("path_assign", {4, 0}), "Error assigning a path.");
  EXPECT_EQ(ErrorOf("path_assign", {0, 0}), "ERROR: Can not assign a path to itself!");
  EXPECT_EQ(ErrorOf("path_append", {4, 0}), "Appending to non-existing path.");
  EXPECT_EQ(ErrorOf("path_append", {0, 4}), "Appending a non-existing path.");

  // With suppression on, the same failures no longer throw: the row returns 0 and g_ErrorRaised is
  // the trace that is left.
  g_ErrorSuppress = true;
  EXPECT_EQ(Real("path_duplicate", {4}), 0.0);
  EXPECT_EQ(Real("path_delete", {4}), 0.0);
  EXPECT_TRUE(g_ErrorRaised);
}

TEST_F(PathFunctions, DuplicateAssignAppendDelete) {
  const double a = Real("path_add", {});
  Call("path_add_point", {a, 0, 0, 100});
  Call("path_add_point", {a, 10, 0, 100});
  const double b = Real("path_duplicate", {a});
  EXPECT_EQ(b, 1.0);
  EXPECT_EQ(Text("path_name", {b}), "__newpath1");
  // The source's two points go after the two already copied, giving four; the assign then replaces
  // the contents of a, so it has four as well.
  Call("path_append", {b, a});
  EXPECT_EQ(Real("path_get_number", {b}), 4.0);
  Call("path_assign", {a, b});
  EXPECT_EQ(Real("path_get_number", {a}), 4.0);
  EXPECT_EQ(Real("path_delete", {a}), 1.0);
  EXPECT_EQ(Real("path_exists", {a}), 0.0);
  // Slot 0 was just emptied but is not handed out again, so the new path gets index 2.
  EXPECT_EQ(Real("path_add", {}), 2.0);
}
