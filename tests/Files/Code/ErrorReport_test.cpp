/*
 * Drives runtime errors through the reporting code and checks the text, the thrown value and the
 * end of the game. Typically a test installs a body for a compiled event, opens an
 * EventContextScope and calls the event; the body reports, and Catch hands back the exception. The
 * same report can then be read from Error_LastReport or from the exception's object, which the
 * uncaught-error functions turn into printed and dialog text. The stack trace head, current frame,
 * services and flags are global, so the fixture resets the engine around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/CompiledGame.h"
#include "Files/Code/Error.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VMFrame.h"
#include "Platform/EngineSettings.h"
#include "Platform/GameData.h"
#include "support/CompiledGameFixture.h"
#include "support/ScriptedDialog.h"

namespace {

// Carries the exit code to a catch clause so that a test can go on where the process would end. It
// has no base class, so handlers for QBTSLException let it pass.
struct ExitCalled {
  int code;
};
// Where the process would end: the code, thrown.
struct ThrowingExit final : GameDataExit {
  void Exit(int code) override { throw ExitCalled{code}; }
};

// Only indices 0 and 1 have names. Null for the rest is what makes the header print <undefined>,
// as for object 77 in the header test.
const char* ObjectName(int32_t index) {
  static const char* names[] = {"obj_textdisplay", "obj_line"};
  return (index >= 0 && index < 2) ? names[index] : nullptr;
}

class ErrorReportTest : public ::testing::Test {
 protected:
  // The reset comes first, so it can't undo the services and the exit hook installed after it.
  void SetUp() override {
    fixture::ResetEngine();
    fixture::Attach();
    g_ErrorServices.objectName = &ObjectName;
    g_ErrorServices.currentRoomName = [] { return "Room1"; };
    g_ErrorServices.timelineName = [](int32_t) { return "tl_intro"; };
    GameData_SetExit(&m_exit);
  }
  // The exit hook points into this fixture and must be detached before the fixture is destroyed.
  // The current frame is dropped too, as the interpreter test leaves it set.
  void TearDown() override {
    GameData_SetExit(nullptr);
    g_VMCurrentFrame = nullptr;
    fixture::ResetEngine();
  }

  // Runs f and gives the exception it throws.
  template <typename F>
  static QBTSLException Catch(F f) {
    try {
      f();
    } catch (const QBTSLException& e) {
      return e;
    }
    // Reached only when f returns normally. The test is marked as failed, and the empty exception
    // merely lets the caller carry on.
    ADD_FAILURE() << "nothing was thrown";
    return QBTSLException();
  }

  ThrowingExit m_exit;
};

TEST_F(ErrorReportTest, SuppressedReportReturnsAndOnlyRaisesTheFlag) {
  g_ErrorSuppress = true;
  // With suppression on, the report returns here instead of throwing, so no Catch is needed. The
  // formatted text is still stored for Error_LastReportText.
  Error_Report("quiet %d", 5);
  EXPECT_TRUE(g_ErrorRaised);
  EXPECT_STREQ(Error_LastReportText(), "quiet 5");
}

TEST_F(ErrorReportTest, EndStepErrorOfObjLineHasTheEventHeaderAndStack) {
  // The arguments are event type, number and object index. Type 3 with number 2 prints as " Step
  // Event2", and index 1 becomes obj_line through ObjectName.
  EventContextScope context(3, 2, 1);
  fixture::g_Bodies[fixture::kLineEndStep] = [](StackTraceFrame& frame, CInstance*, CInstance*, RValue*, int32_t,
                                                RValue**) {
    frame.Line(12);
    Error_Report("unable to add a number to string");
  };
  QBTSLException e = Catch([] { fixture::g_Events[fixture::kLineEndStep].function(nullptr, nullptr, nullptr, 0, nullptr); });

  const char* header =
      "ERROR in\naction number 1\nof  Step Event2\nfor object obj_line:\n\n\nunable to add a number to string";
  const ErrorReportRecord& r = Error_LastReport();
  EXPECT_EQ(r.message, "unable to add a number to string");
  EXPECT_EQ(r.longMessage, header);  // no interpreter frame: the header alone
  EXPECT_EQ(r.script, "tsl_Object_obj_line_Step_2");
  EXPECT_EQ(r.line, 0);
  ASSERT_EQ(r.stack.size(), 1u);
  EXPECT_EQ(r.stack[0], "tsl_Object_obj_line_Step_2 (line 12)");

  // The thrown value is the script-visible exception object.
  ASSERT_EQ(e.m_value.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_STREQ(e.m_value.pObj->m_class, "QBTSLException");
  std::string longMessage;
  std::vector<std::string> stack;
  // The long message and stack are read back from the thrown object itself, which shows that it
  // carries the whole report and a handler needs no global state.
  ASSERT_TRUE(Error_ReadExceptionObject(e.m_value, &longMessage, &stack));
  EXPECT_EQ(longMessage, header);
  EXPECT_EQ(stack, r.stack);
  EXPECT_EQ(fixture::g_StackTraceHead, nullptr);  // the frame was left as the exception passed
}

TEST_F(ErrorReportTest, NestedEventsReportInnermostFirstAndRestoreTheHead) {
  // This record stands for a caller that was already on the stack. Its line of -1 means no line is
  // known, so its entry is printed as the bare name.
  StackTraceRecord outer{nullptr, "caller_outside", -1};
  fixture::g_StackTraceHead = &outer;
  fixture::g_Bodies[fixture::kLineEndStep] = [](StackTraceFrame& frame, CInstance*, CInstance*, RValue*, int32_t,
                                                RValue**) {
    frame.Line(40);
    Error_Report("inner");
  };
  fixture::g_Bodies[fixture::kLineCreate] = [](StackTraceFrame& frame, CInstance* s, CInstance* o, RValue*, int32_t,
                                               RValue**) {
    frame.Line(3);
    // The inner event gets its own context, just as nested dispatch would. Its destructor has to
    // run during unwinding, or the event type would still be 3 after the error.
    EventContextScope inner(3, 2, 1);
    fixture::g_Events[fixture::kLineEndStep].function(s, o, nullptr, 0, nullptr);
  };
  {
    // The event type must be checked before this block closes: while this scope is alive the right
    // answer is 0, the Create type.
    EventContextScope context(0, 0, 1);
    g_CurrentActionNumber = 0;
    Catch([] { fixture::g_Events[fixture::kLineCreate].function(nullptr, nullptr, nullptr, 0, nullptr); });
    // Dispatch state of the inner event was put back as the exception passed.
    EXPECT_EQ(g_CurrentEventType, 0);
  }
  const std::vector<std::string> expected = {"tsl_Object_obj_line_Step_2 (line 40)",
                                             "tsl_Object_obj_line_Create_0 (line 3)", "caller_outside"};
  EXPECT_EQ(Error_LastReport().stack, expected);
  EXPECT_EQ(Error_LastReport().script, "tsl_Object_obj_line_Step_2");
  // Both event frames unlinked themselves as the exception passed, which leaves the caller's
  // record on top again.
  EXPECT_EQ(fixture::g_StackTraceHead, &outer);
}

TEST_F(ErrorReportTest, ExceptionObjectCarriesTheReportAsProperties) {
  fixture::g_Bodies[fixture::kLineEndStep] = [](StackTraceFrame& frame, CInstance*, CInstance*, RValue*, int32_t,
                                                RValue**) {
    frame.Line(4);
    Error_Report("boom");
  };
  EventContextScope context(3, 2, 1);
  QBTSLException e = Catch([] { fixture::g_Events[fixture::kLineEndStep].function(nullptr, nullptr, nullptr, 0, nullptr); });
  ASSERT_EQ(e.m_value.Kind(), uint32_t(VALUE_OBJECT));
  QBObjectBase* o = e.m_value.pObj;
  // A missing property or one of another kind gives a marker text, so a failure shows up as a
  // readable mismatch and not as a string built from null.
  auto text = [o](const char* name) {
    RValue* v = o->FindValue(name);
    const char* s = (v && v->Kind() == VALUE_STRING) ? RValue_GetString(v) : nullptr;
    return std::string(s ? s : "<not a string>");
  };
  const std::string header =
      "ERROR in\naction number 1\nof  Step Event2\nfor object obj_line:\n\n\nboom";
  EXPECT_EQ(text("message"), "boom");
  EXPECT_EQ(text("longMessage"), header);
  EXPECT_EQ(text("script"), "tsl_Object_obj_line_Step_2");
  RValue* line = o->FindValue("line");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(line->val, 0);
  RValue* stack = o->FindValue("stacktrace");
  ASSERT_NE(stack, nullptr);
  ASSERT_EQ(stack->Kind(), uint32_t(VALUE_ARRAY));
  ASSERT_EQ(stack->pArray->m_length, 1);
  EXPECT_STREQ(RValue_GetString(&stack->pArray->m_items[0]), "tsl_Object_obj_line_Step_2 (line 4)");

  // The prototype: its own class, no prototype, and the "toString" method.
  ASSERT_NE(o->m_prototype, nullptr);
  EXPECT_STREQ(o->m_prototype->m_class, "[[QBTSLException]]");
  EXPECT_EQ(o->m_prototype->m_prototype, nullptr);
  RValue* method = o->m_prototype->FindValue("toString");
  ASSERT_NE(method, nullptr);
  ASSERT_EQ(method->Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_EQ(method->flags, 6u);
  // The kind is asserted before the cast, because static_cast would accept an object of another
  // class without complaint.
  ASSERT_EQ(method->pObj->m_kind, OBJECT_KIND_SCRIPTREF);
  auto* ref = static_cast<CScriptRef*>(method->pObj);
  ASSERT_NE(ref->m_callBuiltin, nullptr);
  RValue result;
  RValue_SetUndefined(&result);
  // The method takes the object to print from its self argument, so the exception object is passed
  // in the place of an instance.
  ref->m_callBuiltin(&result, reinterpret_cast<CInstance*>(o), nullptr, 0, nullptr);
  const std::string shown = RValue_GetString(&result);
  // Finding the text at position 0 is a test for a prefix. How the stack trace array prints is
  // left open; only the closing brace is checked after it.
  EXPECT_EQ(shown.rfind("{ message : boom, longMessage : " + header + ", script : tsl_Object_obj_line_Step_2, line : 0, stacktrace : ", 0), 0u) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 2), " }");
  RValue_Clear(&result);
}

TEST_F(ErrorReportTest, ArrayOwnerAndStackHeadComeBackWhenAnErrorPasses) {
  // Any number that no event would set will do: it has to be seen again after the error, which
  // proves the owner was restored and not just cleared.
  g_CurrentArrayOwner = 1234;
  fixture::g_Bodies[fixture::kLineCreate] = [](StackTraceFrame&, CInstance* self, CInstance*, RValue*, int32_t,
                                               RValue**) {
    // While the event runs, arrays belong to its self, so the owner differs from the 1234 set
    // outside.
    EXPECT_EQ(g_CurrentArrayOwner, Array_OwnerOf(self));
    Error_Report("leave");
  };
  // No instance lives at this address. Code on the path of this event may compare or convert the
  // pointer but must not read through it.
  auto* self = reinterpret_cast<CInstance*>(0x5000);
  Catch([self] { fixture::g_Events[fixture::kLineCreate].function(self, nullptr, nullptr, 0, nullptr); });
  EXPECT_EQ(g_CurrentArrayOwner, 1234);
  EXPECT_EQ(fixture::g_StackTraceHead, nullptr);
  g_CurrentArrayOwner = 0;
}

// With neither a stack trace record nor an interpreter frame there is no name to take, so the
// script falls back to "unknown" and the stack is empty.
TEST_F(ErrorReportTest, NothingRunningGivesUnknownScriptAndLineZero) {
  Catch([] { Error_Report("plain"); });
  EXPECT_EQ(Error_LastReport().script, "unknown");
  EXPECT_EQ(Error_LastReport().line, 0);
  EXPECT_TRUE(Error_LastReport().stack.empty());
}

TEST_F(ErrorReportTest, HeaderFollowsTheEventContext) {
  // The negative types give a FATAL ERROR header and a newline after the message; the others give
  // ERROR without one. For type 100000 the number is the time step, so 30 prints as "step30". Key
  // 112 reads as F1.
  struct Case {
    int32_t type, number, object;
    const char* shader;
    bool fragment;
    const char* header;
  } cases[] = {
      {-2, 0, 0, nullptr, false, "FATAL ERROR in Room Creation Code for room Room1\n\n\nmsg\n"},
      {-1, 0, 0, "sh_glow", false, "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\nmsg\n"},
      {-1, 0, 0, "sh_glow", true, "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nmsg\n"},
      {100000, 30, 4, nullptr, false, "ERROR in\naction number 1\nat time step30\nof time line tl_intro:\n\n\nmsg"},
      {2, 1, 0, nullptr, false, "ERROR in\naction number 1\nof Alarm Event for alarm 1\nfor object obj_textdisplay:\n\n\nmsg"},
      {9, 112, 1, nullptr, false, "ERROR in\naction number 1\nof Key Press Event for F1 Key\nfor object obj_line:\n\n\nmsg"},
      {8, 0, 77, nullptr, false, "ERROR in\naction number 1\nof Draw Event\nfor object <undefined>:\n\n\nmsg"},
  };
  for (const Case& c : cases) {
    EventContextScope context(c.type, c.number, c.object);
    // Both shader globals are set for each case, so the name from the shader rows doesn't carry
    // over into the later ones.
    g_CurrentShaderName = c.shader;
    g_CurrentShaderIsFragment = c.fragment;
    Catch([] { Error_Report("msg"); });
    EXPECT_EQ(Error_LastReport().longMessage, c.header) << c.type;
  }
}

TEST_F(ErrorReportTest, InterpreterFrameGivesNameLineAndActionNumber) {
  // A running frame whose line table places its instruction at line 21.
  static VMLineEntry lines[] = {{0, 3, "tsl_Object_obj_line_Step_13", "y = 1;"},
                                {8, 21, "tsl_Object_obj_line_Step_13", "x += \"a\";"},
                                {-1, 0, nullptr, nullptr}};
  static VMFrame frame;
  frame = VMFrame{};
  frame.codeName = "tsl_Script_scr_line";
  frame.lineTable = lines;
  frame.currentOffset = 12;
  g_VMCurrentFrame = &frame;
  EventContextScope context(3, 0, 1);

  // The name in the line table wins over codeName, and its trailing digits replace the action
  // number: Step_13 gives "action number 13".
  Catch([] { Error_Report("bad add"); });
  EXPECT_EQ(Error_LastReport().longMessage,
            "ERROR in\naction number 13\nof  Step Event0\nfor object obj_line:\n\n\nbad add\n"
            " at tsl_Object_obj_line_Step_13 (line 21) - x += \"a\";\n");
  EXPECT_EQ(Error_LastReport().script, "tsl_Object_obj_line_Step_13");
  EXPECT_EQ(Error_LastReport().line, 21);

  // A debug name without trailing digits gives action number 0.
  lines[1].name = "tsl_Object_obj_line_Step";
  Catch([] { Error_Report("x"); });
  EXPECT_EQ(Error_LastReport().longMessage.rfind("ERROR in\naction number 0\n", 0), 0u);

  frame.lineTable = nullptr;
  Catch([] { Error_Report("no debug"); });
  EXPECT_EQ(Error_LastReport().longMessage,
            "ERROR in\naction number 1\nof  Step Event0\nfor object obj_line:\n\n\nno debug\nat tsl_Script_scr_line\n");
  EXPECT_EQ(Error_LastReport().script, "tsl_Script_scr_line");
  EXPECT_EQ(Error_LastReport().line, 0);
}

TEST_F(ErrorReportTest, ReportedTextIsCutTo1023Characters) {
  std::string big(5000, 'a');
  Catch([&] { Error_Report("%s", big.c_str()); });
  // 1023 characters plus the terminator make 1024 bytes. The cut is made when the text is
  // formatted, so the report's message is equally short.
  EXPECT_EQ(std::strlen(Error_LastReportText()), 1023u);
  EXPECT_EQ(Error_LastReport().message.size(), 1023u);
}

TEST_F(ErrorReportTest, EventAndKeyNames) {
  // The rows sit at the edges of each range. User events count from 10, so 25 is User Defined 15;
  // view events count from 40 and 50, so 57 is Boundary View 7. Mouse number 20 falls in the gap
  // between joystick directions and buttons. For type 4 the number is an object index, so 1 prints
  // obj_line.
  struct Case {
    int32_t type, number;
    const char* name;
  } cases[] = {
      {0, 0, "Create Event"},
      {1, 0, "Destroy Event"},
      {2, 11, "Alarm Event for alarm 11"},
      {3, 1, " Step Event1"},
      {4, 1, " Step Eventobj_line"},
      {5, 53, "Keyboard Event for 5-key Key"},
      {5, 65, "Keyboard Event for A-key Key"},
      {5, 100, "Keyboard Event for Keypad-4 Key"},
      {5, 123, "Keyboard Event for F12 Key"},
      {5, 200, "Keyboard Event for <unknown> Key"},
      {5, 1, "Keyboard Event for <any key> Key"},
      {6, 4, "Mouse Event for Left Pressed"},
      {6, 19, "Mouse Event for Joystick 1 Down"},
      {6, 28, "Mouse Event for Joystick 1 Button 8"},
      {6, 31, "Mouse Event for Joystick 2 Left"},
      {6, 36, "Mouse Event for Joystick 2 Button 1"},
      {6, 20, "Mouse Event for <unknown>"},
      {6, 61, "Mouse Event for Mouse Wheel Down"},
      {7, 10, "Other Event: User Defined 0"},
      {7, 25, "Other Event: User Defined 15"},
      {7, 47, "Other Event: Outside View 7"},
      {7, 57, "Other Event: Boundary View 7"},
      {7, 58, "Other Event: Animation Update"},
      {7, 59, "Other Event: <unknown>"},
      {7, 74, "Async Event: Audio Playback"},
      {7, 64, "Async Event: <unknown>"},
      {8, 64, "Draw Event"},
      {9, 27, "Key Press Event for <Escape> Key"},
      {10, 111, "Key Release Event for Keypad / Key"},
      {11, 0, "<Unknown Event>"},
      {14, 0, "PreCreate Event"},
      {15, 0, "<Unknown Event>"},
      {-3, 0, "<Unknown Event>"},
  };
  for (const Case& c : cases) EXPECT_STREQ(Event_GetName(c.type, c.number), c.name) << c.type << "/" << c.number;
}

TEST_F(ErrorReportTest, FramingBreaksLinesAndExpandsTabs) {
  // Two newline characters in a row, in any mix of \r and \n, count as one break. So "\n\n" gives
  // a single "\r\n", while the three in "d\n\n\ne" below are one pair and one single, giving two.
  EXPECT_EQ(Error_FrameText("x\n\ny\tz"), "\r\n" + std::string(43, '_') + "\r\nx\r\ny       z");
  EXPECT_EQ(Error_FrameText("a\r\nb\n\rc\r\rd\n\n\ne"),
            "\r\n" + std::string(43, '_') + "\r\na\r\nb\r\nc\r\nd\r\n\r\ne");
  // The rule and its line breaks are written even when there is no text.
  EXPECT_EQ(Error_FrameText(""), "\r\n" + std::string(43, '_') + "\r\n");
  // Many tabs are cut at twice the text's length plus 256.
  std::string tabs(1000, '\t');
  // For 1000 tabs the limit is 2 * 1000 + 256 = 2256 bytes including the terminator, which leaves
  // 2255 characters.
  EXPECT_EQ(Error_FrameText(tabs.c_str()).size(), 2 * 1000 + 255u);
}

TEST_F(ErrorReportTest, UncaughtWithoutHandlerPrintsShowsAndExitsWithOne) {
  ScriptedDialogScope dialog;
  fixture::g_Bodies[fixture::kLineEndStep] = [](StackTraceFrame& frame, CInstance*, CInstance*, RValue*, int32_t,
                                                RValue**) {
    frame.Line(5);
    Error_Report("boom");
  };
  EventContextScope context(3, 2, 1);
  QBTSLException e = Catch([] { fixture::g_Events[fixture::kLineEndStep].function(nullptr, nullptr, nullptr, 0, nullptr); });

  const std::string hashes(92, '#');
  // The long message has no newline at its end, so the closing hashes follow "boom" directly. The
  // stack entries come after them, each on a line of its own.
  const std::string expected = hashes + "\n" +
                               "ERROR in\naction number 1\nof  Step Event2\nfor object obj_line:\n\n\nboom" + hashes +
                               "\n" + "tsl_Object_obj_line_Step_2 (line 5)\n";
  EXPECT_EQ(Error_UnhandledText(e.m_value), expected);

  bool quit = false;
  // The endGame callback captures nothing, so it reaches the local flag through a static pointer.
  static bool* quitFlag;
  quitFlag = &quit;
  g_ErrorServices.endGame = [] { *quitFlag = true; };
  try {
    VM_ReportUnhandledException(e.m_value);
  } catch (const ExitCalled& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  ASSERT_EQ(dialog.backend.shown.size(), 1u);
  // An uncaught exception is fatal, so the dialog doesn't offer to go on.
  EXPECT_FALSE(dialog.backend.ignoreOffered[0]);
  EXPECT_EQ(dialog.backend.title, "Code Error");
  // Only the dialog gets the framed text; g_ErrorLast, checked below, keeps the unframed one.
  EXPECT_EQ(dialog.backend.shown[0], Error_FrameText(expected.c_str()));
  EXPECT_TRUE(quit);
  EXPECT_TRUE(g_ErrorEndedGame);
  EXPECT_TRUE(g_ErrorOccurred);
  ASSERT_NE(g_ErrorLast, nullptr);
  EXPECT_EQ(std::string(g_ErrorLast->m_pString), expected);

  // A second fatal error after the game ended shows nothing.
  quit = false;
  try {
    VM_ReportUnhandledException(e.m_value);
  } catch (const ExitCalled& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  EXPECT_EQ(dialog.backend.shown.size(), 1u);
  // The game isn't ended a second time either, though the exit code is still 1.
  EXPECT_FALSE(quit);
}

TEST_F(ErrorReportTest, UnhandledTextCutsEachItemToTheStreamBuffer) {
  static std::string longName(40000, 'n');
  // A line of -1 adds no suffix, so the entry is exactly the 40000 characters of the name.
  StackTraceRecord record{nullptr, longName.c_str(), -1};
  fixture::g_StackTraceHead = &record;
  QBTSLException e = Catch([] { Error_Report("x"); });
  // The record is a local, so the head must let go of it. The text below doesn't need it, because
  // the stack was copied into the exception object.
  fixture::g_StackTraceHead = nullptr;
  // The report itself keeps the full name; it is cut only when the text for output is built.
  ASSERT_EQ(Error_LastReport().stack.at(0).size(), longName.size());
  const std::string text = Error_UnhandledText(e.m_value);
  const size_t lastHashes = text.rfind(std::string(92, '#') + "\n");
  ASSERT_NE(lastHashes, std::string::npos);
  // The last hash row and its newline take 92 + 1 = 93 characters, so the rest of the text is the
  // stack entry alone.
  const size_t item = text.size() - (lastHashes + 93);
  EXPECT_LT(item, 16u * 1024u);
  EXPECT_GT(item, 16000u);
}

TEST_F(ErrorReportTest, UncaughtNonExceptionValueIsPrintedAsText) {
  RValue v{};
  v.val = 2.5;
  v.kind = VALUE_REAL;
  // Fractions print with two decimals, so 2.5 becomes "2.50", while whole numbers such as -4 print
  // with none.
  EXPECT_EQ(Error_UnhandledText(v), "2.50\n");
  v.val = -4;
  EXPECT_EQ(Error_UnhandledText(v), "-4\n");
  RValue_SetString(&v, "thrown text");
  EXPECT_EQ(Error_UnhandledText(v), "thrown text\n");
  RValue_Clear(&v);
}

TEST_F(ErrorReportTest, NoErrorsAndHeadlessShowNoDialogButLogAndEnd) {
  // Each round turns on just one reason for silence: round 0 is headless with dialogs enabled,
  // round 1 has dialogs disabled without being headless.
  for (int mode = 0; mode < 2; ++mode) {
    ScriptedDialogScope dialog;
    // The first round ends the game, and an ended game shows no further dialogs. Without this
    // reset the second round would find no dialog whatever the switches said.
    Error_ResetEndedFlag();
    g_HeadlessRun = mode == 0;
    g_ErrorDialogsEnabled = mode != 0 ? false : true;
    QBTSLException e = Catch([] { Error_Report("silent"); });
    try {
      VM_ReportUnhandledException(e.m_value);
    } catch (const ExitCalled& exit) {
      EXPECT_EQ(exit.code, 1);
    }
    EXPECT_TRUE(dialog.backend.shown.empty());
    EXPECT_TRUE(g_ErrorEndedGame);
    ASSERT_NE(g_ErrorLast, nullptr);
    EXPECT_NE(std::string(g_ErrorLast->m_pString).find("silent"), std::string::npos);
  }
}

TEST_F(ErrorReportTest, DialogCopyClearIgnoreAndAbort) {
  {
    ScriptedDialogScope dialog;
    // The presses are used up in order, one for each time the dialog is shown. Copy and Clear
    // bring it back, so these four give four entries in shown.
    dialog.backend.presses = {DIALOG_BUTTON_COPY, DIALOG_BUTTON_CLEAR, DIALOG_BUTTON_COPY, DIALOG_BUTTON_IGNORE};
    // False marks the error as not fatal, which is why Ignore is offered below.
    Error_Show("first\tline", false);
    const std::string framed = Error_FrameText("first\tline");
    ASSERT_EQ(dialog.backend.shown.size(), 4u);
    EXPECT_EQ(dialog.backend.shown[0], framed);
    EXPECT_EQ(dialog.backend.shown[1], framed);  // Copy keeps the dialog open
    EXPECT_EQ(dialog.backend.shown[2], " ");     // Clear shows a blank
    EXPECT_EQ(dialog.backend.clipboard, framed);  // Copy after Clear copies nothing
    EXPECT_TRUE(dialog.backend.ignoreOffered[0]);
    EXPECT_FALSE(g_ErrorEndedGame);  // Ignore goes on
    EXPECT_STREQ(g_ErrorLast->m_pString, "first\tline");
  }
  {
    ScriptedDialogScope dialog;
    // Copy alone decides nothing; the game ends on the Abort that follows it.
    dialog.backend.presses = {DIALOG_BUTTON_COPY, DIALOG_BUTTON_ABORT};
    Error_Show("second", false);
    EXPECT_EQ(dialog.backend.clipboard, Error_FrameText("second"));
    EXPECT_TRUE(g_ErrorEndedGame);
  }
  {
    // Every error aborts: no Ignore offered.
    Error_ResetEndedFlag();
    g_AbortOnAllErrors = true;
    ScriptedDialogScope dialog;
    // The error is no more fatal than the first two; g_AbortOnAllErrors by itself removes Ignore
    // and ends the game.
    Error_Show("third", false);
    ASSERT_EQ(dialog.backend.ignoreOffered.size(), 1u);
    EXPECT_FALSE(dialog.backend.ignoreOffered[0]);
    EXPECT_TRUE(g_ErrorEndedGame);
  }
}

}  // namespace
