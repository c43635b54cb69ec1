// Dialogs through the scripted twin: the asynchronous queue (one dialog at a
// time, oldest first, each shown after the previous answer was delivered),
// the event maps of each kind, the modal dialogs and the texts' limits.
#include "Files/Debug/InputQuery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Debug/FileDialog.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Run/Run_AsyncPhase.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "support/CaptureConsole.h"
#include "support/InstanceFixture.h"
#include "support/ScriptedDialog.h"

namespace {

// Runs asynchronous dialogs from request to event without a real window. SetUp gives object 0 a
// handler for the dialog event and creates one instance of it. A test then scripts the answers,
// makes its requests through InputQuery, and calls Walk, which runs the request list once and
// returns what the handler logged. That text is compared with the request's id followed by the
// expected map.
class InputQueryTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    InputQuery_Reset();
    AddObject(0, "listener");
    // Each dialog event logs its map as "key=value" pairs in key order.
    On(0, EVENT_OTHER, ASYNC_SUBTYPE_DIALOG, "", [this](CInstance*, CInstance*) {
      CDS_Map* map = DS_Map(g_AsyncLoad);
      std::string line;
      // Going through a fixed list of keys keeps the text independent of the map's own order.
      // Absent keys are skipped, so a match also proves that none of the other listed keys was
      // set: a message request gives just "status=1".
      for (const char* key : {"id", "result", "value", "username", "password", "status"}) {
        const DsMapEntry* e = map ? map->FindText(key) : nullptr;
        if (!e) continue;
        line += std::string(line.empty() ? "" : " ") + key + "=";
        // The quotes tell a string from a number: a question answered yes logs result='1' but
        // value=1.
        if (e->value.Kind() == VALUE_STRING) line += std::string("'") + RValue_GetString(&e->value) + "'";
        else line += std::to_string(int64_t(e->value.val));
      }
      m_log.push_back(line);
    });
    // The handler is attached before the event lists are rebuilt, and the instance comes last, so
    // the event has a listener by the first Walk.
    Link();
    Object_RebuildEventLists();
    m_room->CreateInstance(0, 0, 0);
  }
  // Requests, queue and maps are global and outlive the fixture; anything left here would reach
  // the next test.
  void TearDown() override {
    Async_FreeAll();
    InputQuery_Reset();
    DS_FreeAll();
    Object_FreeEventLists();
    InstanceFixture::TearDown();
  }
  // The event log of one walk of the request list.
  std::string Walk() {
    // Clearing first limits the result to this walk, so "" means that no dialog event fired.
    ClearLog();
    Run_HttpRequests();
    return Log();
  }
  // Ids are known only at run time, so the expected text is built around them; the trailing space
  // joins the id to the map's text.
  static std::string Id(int32_t id) { return "id=" + std::to_string(id) + " "; }

  // As a member it exists before SetUp and outlasts TearDown, so the scripted backend is still
  // there while requests are freed.
  ScriptedDialogScope dialog;
};

TEST_F(InputQueryTest, ThreeRequestsAreShownOneAfterAnotherOldestFirst) {
  // Each answer is the button (true accepts) and the texts typed; dialogs use them up in order.
  dialog.backend.answers = {{true, {"a"}}, {true, {"b"}}, {true, {"c"}}};
  const int32_t one = InputQuery_GetStringAsync("cap", "one", "");
  const int32_t two = InputQuery_GetStringAsync("cap", "two", "");
  const int32_t three = InputQuery_GetStringAsync("cap", "three", "");
  EXPECT_TRUE(dialog.backend.asked.empty());  // the built-ins return at once
  EXPECT_EQ(Walk(), Id(one) + "result='a' value=0 status=1");
  // All three requests are already queued, yet one walk shows only the first. The value is 0
  // because "a" has no leading number.
  EXPECT_EQ(dialog.backend.asked, std::vector<std::string>{"one"});
  EXPECT_EQ(Walk(), Id(two) + "result='b' value=0 status=1");
  EXPECT_EQ(Walk(), Id(three) + "result='c' value=0 status=1");
  EXPECT_EQ(dialog.backend.asked, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(Walk(), "");
  // A delivered request also leaves the request list, not just the dialog queue.
  EXPECT_EQ(Async_RequestCount(), 0);
}

TEST_F(InputQueryTest, EachKindDeliversItsMap) {
  CaptureConsole release(&g_ReleaseConsole);
  struct Case {
    const char* what;
    int32_t (*make)();
    ScriptedAnswer answer;
    const char* map;  // after the id
  } cases[] = {
      {"text with a number first", [] { return InputQuery_GetStringAsync("c", "p", "d"); }, {true, {"12abc"}},
       "result='12abc' value=12 status=1"},
      {"text cancelled", [] { return InputQuery_GetStringAsync("c", "p", "d"); }, {false, {"12"}},
       "result='' value=0 status=0"},
      {"question yes", [] { return InputQuery_ShowQuestionAsync("c", "q"); }, {true, {}},
       "result='1' value=1 status=1"},
      {"question no", [] { return InputQuery_ShowQuestionAsync("c", "q"); }, {false, {}},
       "result='' value=0 status=0"},
      {"message", [] { return InputQuery_QueueMessageRequest("c", "m"); }, {true, {}}, "status=1"},
      {"login", [] { return InputQuery_GetLoginAsync("", ""); }, {true, {"bob", "pw"}},
       "username='bob' password='pw' status=4"},
      {"login with a mark in the name", [] { return InputQuery_GetLoginAsync("", ""); },
       {true, {"a#b", "p#w"}}, "username='a#b' password='p#w' status=4"},
      {"login without a user name", [] { return InputQuery_GetLoginAsync("", ""); }, {true, {"", "pw"}},
       "username='' password='pw' status=0"},
      {"login cancelled", [] { return InputQuery_GetLoginAsync("u", "p"); }, {false, {"bob", "pw"}},
       "username='' password='' status=0"},
  };
  // Each case is shown and delivered within its own walk, so the queue is empty again for the
  // next. Cancelled cases still script texts, such as "12", to prove that they are dropped.
  for (const Case& c : cases) {
    dialog.backend.answers = {c.answer};
    const int32_t id = c.make();
    EXPECT_EQ(Walk(), Id(id) + c.map) << c.what;
  }
  // The capture spans all nine dialogs, yet only two lines are printed.
  EXPECT_EQ(release.text, "Finished dialog - IDOK\nFinished dialog - IDCANCEL\n");
  EXPECT_EQ(dialog.backend.messages, std::vector<std::string>{"m"});
}

TEST_F(InputQueryTest, TheDefaultsReachTheDialog) {
  // The typed texts are left empty because only the defaults matter here; a login records two, the
  // user name and then the password.
  dialog.backend.answers = {{true, {}}, {true, {}}};
  InputQuery_GetStringAsync("c", "p", "seven");
  Walk();
  InputQuery_GetLoginAsync("me", "secret");
  Walk();
  EXPECT_EQ(dialog.backend.defaults, (std::vector<std::string>{"seven", "me", "secret"}));
}

// A request freed at the game's end leaves the queue: the next game's first
// request is shown at once.
TEST_F(InputQueryTest, AGameEndEmptiesTheQueue) {
  InputQuery_GetStringAsync("c", "old", "");
  InputQuery_GetStringAsync("c", "older", "");
  // Neither request has been walked, and the queue is not reset separately, so freeing the
  // requests must itself unqueue them.
  Async_FreeAll();
  dialog.backend.answers = {{true, {"x"}}};
  const int32_t id = InputQuery_GetStringAsync("c", "new", "");
  EXPECT_EQ(Walk(), Id(id) + "result='x' value=0 status=1");
  EXPECT_EQ(dialog.backend.asked, std::vector<std::string>{"new"});
}

TEST(Dialogs, ModalTextEntryAndQuestion) {
  ScriptedDialogScope dialog;
  dialog.backend.answers = {{true, {"typed"}}, {false, {"ignored"}}, {true, {}}, {false, {}}};
  char* answer = nullptr;
  EXPECT_TRUE(Dialog_GetString("cap", "prompt", "def", &answer));
  EXPECT_STREQ(answer, "typed");
  // The same pointer is passed again, still holding "typed", to show that Cancel neither frees nor
  // replaces it. The null default reaches the dialog as "".
  EXPECT_FALSE(Dialog_GetString("cap", "prompt", nullptr, &answer));
  EXPECT_STREQ(answer, "typed");  // Cancel leaves the answer alone
  MEM_FREE(answer);
  EXPECT_TRUE(Dialog_ShowQuestion("cap", "sure?"));
  EXPECT_FALSE(Dialog_ShowQuestion("cap", "really?"));
  EXPECT_EQ(dialog.backend.title, "cap");
  // Four dialogs leave two defaults: the questions record none.
  EXPECT_EQ(dialog.backend.defaults, (std::vector<std::string>{"def", ""}));
}

// Texts longer than the dialog's buffer are cut to fit it, never inside a
// character.
TEST(Dialogs, LongTextsAreCutAtACharacterBoundary) {
  ScriptedDialogScope dialog;
  std::string longText;
  for (int i = 0; i < 5000; ++i) longText += "\xC3\xA9";  // 10000 bytes of two-byte characters
  dialog.backend.answers = {{true, {longText}}};
  char* answer = nullptr;
  ASSERT_TRUE(Dialog_GetString("c", "p", longText.c_str(), &answer));
  ASSERT_EQ(dialog.backend.defaults.size(), 1u);
  // One byte goes to the terminator, and the odd byte left over cannot hold half a character. A
  // buffer of 8, for example, would keep three characters, 6 bytes. The default and the answer are
  // both cut this way.
  EXPECT_EQ(dialog.backend.defaults[0].size(), size_t(DIALOG_TEXT_SIZE - 2));
  EXPECT_EQ(std::string(answer).size(), size_t(DIALOG_TEXT_SIZE - 2));
  EXPECT_EQ(std::string(answer).back(), '\xA9');
  MEM_FREE(answer);
}

TEST(Dialogs, LeadingNumbers) {
  const std::pair<const char*, double> cases[] = {
      {"12abc", 12}, {"abc12", 0}, {"", 0}, {"-3.5x", -3.5}, {"  7", 7}, {".25", 0.25}, {"-", 0}, {"1e3", 1},
  };
  // Only the number at the start counts, after any spaces. Without digits the result is 0, and an
  // exponent is not read, so "1e3" gives 1.
  for (const auto& [text, value] : cases) EXPECT_EQ(Dialog_LeadingNumber(text), value) << text;
}

TEST(Dialogs, FileDialogs) {
  char ext[16];
  EXPECT_STREQ(FileDialog_DefaultExtension("Text files|*.txt|All|*.*", ext, sizeof ext), "txt");
  EXPECT_STREQ(FileDialog_DefaultExtension("no bar", ext, sizeof ext), "");
  // The 16-byte buffer keeps 15 letters and the terminator.
  EXPECT_STREQ(FileDialog_DefaultExtension("Long|*.abcdefghijklmnopqrstuvwxyz", ext, sizeof ext), "abcdefghijklmno");

  ScriptedDialogScope dialog;
  dialog.backend.answers = {{true, {"notes"}}, {true, {"missing.txt"}}, {false, {}}};
  // The typed "notes" gains the folder in front and the filter's extension behind.
  const char* path = Dialog_GetSaveFileName("Text|*.txt", "x", "/tmp/", "Save");
  ASSERT_NE(path, nullptr);
  EXPECT_STREQ(path, "/tmp/notes.txt");
  // This dialog was accepted, but a file that does not exist gives null, just as the cancelled one
  // below does.
  EXPECT_EQ(Dialog_GetOpenFileName("", "", "/nonexistent-folder/", nullptr), nullptr);  // must exist
  EXPECT_EQ(Dialog_GetOpenFileName("", "", "/tmp/", nullptr), nullptr);                 // cancelled
  EXPECT_EQ(dialog.backend.asked[0], "Text");
}

}  // namespace
