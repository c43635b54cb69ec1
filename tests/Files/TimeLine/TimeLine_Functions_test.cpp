// The timeline built-ins as scripts call them.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/TimeLine/TimeLine_Functions.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Platform/Console.h"

namespace {

// Stands in for the release console and gathers what is printed. vsnprintf cuts each call at 511
// characters and a terminator, and text grows with every call, so a test compares everything
// printed since the object was made.
struct Capture final : tagIConsole {
  std::string text;
  void Output(const char* format, ...) override {
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    text += buf;
  }
};

class TimeLineFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is emptied before registration, so the ids that Call looks up come from this
    // registration.
    Function_Free();
    TimeLine_Functions_Register();
    TimeLine_Init();
  }
  void TearDown() override {
    TimeLine_Free();
    Function_Free();
    // These flags are globals. MissingTimelines leaves suppression on, and without the reset a
    // later test that expects a QBTSLException would get a plain return value.
    g_ErrorSuppress = false;
    g_ErrorRaised = false;
  }

  // Runs a built-in the way a script call does: the name gives an id, the id gives the row, and
  // the row's routine gets the arguments as reals. Self and other are null. The result passes to
  // the caller, so a string result has to be freed, as Text does.
  RValue Call(const char* name, std::initializer_list<double> values) {
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    BuiltinFunction* row = Function_GetRow(id);
    std::vector<RValue> args;
    for (double v : values) args.push_back(RValue_MakeReal(v));
    RValue result;
    // A built-in that returns without writing a result therefore yields VALUE_UNDEFINED, which
    // tests below check for.
    RValue_SetUndefined(&result);  // as the caller does before every call
    // The scope object lives until Call returns, so it covers the whole routine, including one
    // that leaves by an exception.
    RunningBuiltinScope running(row);
    row->routine(&result, nullptr, nullptr, int32_t(args.size()), args.data());
    return result;
  }
  double Real(const char* name, std::initializer_list<double> values) {
    RValue r = Call(name, values);
    EXPECT_EQ(r.kind, VALUE_REAL) << name;
    return r.val;
  }
  // Copies the characters out before RValue_Free, since the pointer belongs to the
  // reference-counted string. A result of another kind or a null string gives "".
  std::string Text(const char* name, std::initializer_list<double> values) {
    RValue r = Call(name, values);
    EXPECT_EQ(r.kind, VALUE_STRING) << name;
    std::string text = r.kind == VALUE_STRING && r.pRefString->m_pString ? r.pRefString->m_pString : "";
    RValue_Free(&r);
    return text;
  }
};

}  // namespace

TEST_F(TimeLineFunctions, MomentsThroughTheRows) {
  const double t = Real("timeline_add", {});
  EXPECT_EQ(Text("timeline_get_name", {t}), "__newtimeline0");
  EXPECT_EQ(Real("timeline_exists", {t}), 1.0);
  EXPECT_EQ(Real("timeline_size", {t}), 0.0);
  EXPECT_EQ(Real("timeline_max_moment", {t}), 0.0);  // empty timeline

  // Three calls leave two moments, sorted by time: index 0 is time 5 with script 4, index 1 is
  // time 10 with script 6.
  Call("timeline_moment_add_script", {t, 10, 3});
  Call("timeline_moment_add_script", {t, 5, 4});
  Call("timeline_moment_add_script", {t, 10, 6});  // replaces the code at 10
  const CTimeLine* tl = TimeLine_Data(int32_t(t));
  ASSERT_EQ(tl->GetCount(), 2);
  EXPECT_EQ(tl->GetTime(0), 5);
  EXPECT_EQ(TimeLine_EntryScript(tl->GetEvent(1)), 6);
  EXPECT_EQ(Real("timeline_size", {t}), 2.0);
  EXPECT_EQ(Real("timeline_max_moment", {t}), 10.0);

  // With 10 gone the largest time left is 5. Clearing the timeline then removes the moments but
  // keeps the timeline itself, so its size is 0 and not -1.
  Call("timeline_moment_clear", {t, 10});
  EXPECT_EQ(Real("timeline_max_moment", {t}), 5.0);
  Call("timeline_clear", {t});
  EXPECT_EQ(Real("timeline_size", {t}), 0.0);

  EXPECT_EQ(Real("timeline_delete", {t}), 1.0);
  EXPECT_EQ(Real("timeline_exists", {t}), 0.0);
  EXPECT_EQ(Text("timeline_name", {t}), "<undefined>");
  EXPECT_EQ(Real("timeline_add", {}), 1.0);  // the deleted slot is not reused
}

TEST_F(TimeLineFunctions, MissingTimelines) {
  // A missing timeline answers -1, which sets it apart from an empty one, whose size and largest
  // moment are both 0.
  EXPECT_EQ(Real("timeline_size", {4}), -1.0);
  EXPECT_EQ(Real("timeline_max_moment", {4}), -1.0);
  EXPECT_EQ(Real("timeline_exists", {-1}), 0.0);
  EXPECT_EQ(Call("timeline_moment_add_script", {4, 1, 1}).kind, VALUE_UNDEFINED);
  EXPECT_EQ(Call("timeline_clear", {4}).kind, VALUE_UNDEFINED);
  try {
    Call("timeline_delete", {4});
    // Reached only if the call returns normally. With suppression off the report has to leave as
    // an exception.
    ADD_FAILURE() << "deleting a missing timeline must report";
  } catch (const QBTSLException&) {
    EXPECT_STREQ(Error_LastReportText(), "Trying to delete non-existing timeline.");
  }
  // The same call under suppression comes back normally, and its result 0 tells the script that
  // nothing was deleted.
  g_ErrorSuppress = true;
  EXPECT_EQ(Real("timeline_delete", {4}), 0.0);
}

TEST_F(TimeLineFunctions, DeprecatedMomentAdd) {
  Capture capture;
  tagIConsole* saved = g_ReleaseConsole;
  // The capture lives on this stack frame, so the saved console goes back in before the test ends
  // and the pointer would dangle.
  g_ReleaseConsole = &capture;
  const double t = Real("timeline_add", {});
  EXPECT_EQ(Call("timeline_moment_add", {t, 1, 0}).kind, VALUE_UNDEFINED);
  g_ReleaseConsole = saved;
  EXPECT_EQ(capture.text, "timeline_moment_add :: deprecated function\n");
  // The deprecated call prints its notice and adds no moment.
  EXPECT_EQ(TimeLine_Data(int32_t(t))->GetCount(), 0);
}
