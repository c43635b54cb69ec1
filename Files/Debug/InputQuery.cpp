// Modal and asynchronous dialogs over the dialog layer.
#include "Files/Debug/InputQuery.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Support/Support_DsPools.h"
#include "Linux/Dialog/Dialog.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

namespace {

// Requests link from newer to older through m_pNextDialog. The queue only borrows them: leaving it
// does not free them.
DIALOG_REQ_CONTEXT* s_queue = nullptr;  // newest first; the oldest is shown
int32_t s_shownId = -1;                 // the request whose dialog was shown and answered
bool s_due = false;                     // the oldest request waits to be shown

// The text cut to fit the main buffer with its end mark, never inside a
// character.
std::string Fit(const char* text) {
  std::string s = text ? text : "";
  // The stored text needs one byte for its end mark, so a text of exactly DIALOG_TEXT_SIZE bytes
  // is already too long. The cut then moves back past UTF-8 continuation bytes, which would
  // otherwise leave half a character.
  if (s.size() >= size_t(DIALOG_TEXT_SIZE)) {
    size_t n = size_t(DIALOG_TEXT_SIZE) - 1;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
  }
  return s;
}

DIALOG_REQ_CONTEXT* Oldest() {
  DIALOG_REQ_CONTEXT* r = s_queue;
  while (r && r->m_pNextDialog) r = r->m_pNextDialog;
  return r;
}

// Removes the request from the queue (nothing when it is not there) and lets
// the next oldest be shown.
void Dequeue(int32_t id) {
  // previous stays null while the newest request is looked at; in that case the head of the queue
  // is relinked instead of a neighbour.
  DIALOG_REQ_CONTEXT* previous = nullptr;
  for (DIALOG_REQ_CONTEXT* r = s_queue; r; previous = r, r = r->m_pNextDialog) {
    if (r->m_id != id) continue;
    (previous ? previous->m_pNextDialog : s_queue) = r->m_pNextDialog;
    r->m_pNextDialog = nullptr;
    break;
  }
  if (s_shownId == id) s_shownId = -1;
  // Set from what remains, so the next InputQuery_ShowDialog call shows the next request, if there
  // is one.
  s_due = s_queue != nullptr;
}

const char* Data(const HTTP_REQ_CONTEXT* r) { return r->m_pData ? r->m_pData : ""; }

// Builds the result map for a finished text request, holding both the text and its leading number.
// Dequeue comes last in each of these routines, and is what lets the following dialog appear.
int32_t OnStringDone(HTTP_REQ_CONTEXT* r, void*, int32_t* mapIndex) {
  const char* text = Data(r);
  *mapIndex = DsMap_CreateWithPairs(4, "id", double(r->m_id), nullptr, "result", 0.0, text, "value",
                                    Dialog_LeadingNumber(text), nullptr, "status", double(r->m_httpStatus.load()),
                                    nullptr);
  Dequeue(r->m_id);
  return ASYNC_SUBTYPE_DIALOG;
}

// The status doubles as the value: 1 for yes, 0 for no.
int32_t OnQuestionDone(HTTP_REQ_CONTEXT* r, void*, int32_t* mapIndex) {
  const double status = r->m_httpStatus.load();
  *mapIndex = DsMap_CreateWithPairs(4, "id", double(r->m_id), nullptr, "result", 0.0, Data(r), "value", status,
                                    nullptr, "status", status, nullptr);
  Dequeue(r->m_id);
  return ASYNC_SUBTYPE_DIALOG;
}

int32_t OnMessageDone(HTTP_REQ_CONTEXT* r, void*, int32_t* mapIndex) {
  *mapIndex = DsMap_CreateWithPairs(2, "id", double(r->m_id), nullptr, "status", 1.0, nullptr);
  Dequeue(r->m_id);
  return ASYNC_SUBTYPE_DIALOG;
}

// The answer is "user\0password" with the user name's length as the data
// length after OK with a user name, or "#password" (length 0) otherwise.
int32_t OnLoginDone(HTTP_REQ_CONTEXT* r, void*, int32_t* mapIndex) {
  // Example: "bob#pw" with length 3 gives the user "bob", and the password starts at byte 4. "#pw"
  // with length 0 gives an empty user and "pw". A cancelled login has empty data, so both are
  // empty.
  const char* data = Data(r);
  const size_t n = size_t(std::max(0, r->m_dataLength.load()));
  // Our own completion wrote the joined text, so the password follows the
  // user name's n bytes and the mark after them.
  const std::string user(data, n > 0 ? std::min(n, std::strlen(data)) : 0);
  const char* password = n > 0 ? data + n + 1 : (data[0] == '#' ? data + 1 : "");
  *mapIndex = DsMap_CreateWithPairs(4, "id", double(r->m_id), nullptr, "username", 0.0, user.c_str(), "password",
                                    0.0, password, "status", double(r->m_httpStatus.load()), nullptr);
  Dequeue(r->m_id);
  return ASYNC_SUBTYPE_DIALOG;
}

// Puts a request at the head of the queue and gives back its id, which the result map later
// carries as "id". Nothing is shown here; that waits for InputQuery_ShowDialog.
int32_t Queue(DialogKind kind, const char* t1, const char* t2, const char* t3, HttpCompletionRoutine done) {
  auto* r = new DIALOG_REQ_CONTEXT(kind, t1, t2, t3, done);
  const bool wasEmpty = s_queue == nullptr;
  r->m_pNextDialog = s_queue;
  s_queue = r;
  // Only a request that finds the queue empty makes a dialog due. Later ones wait until Dequeue
  // has removed those before them.
  if (wasEmpty) s_due = true;
  return r->m_id;
}

char* Block(const std::string& text) { return String_Duplicate(text.c_str()); }

}  // namespace

// The texts are duplicated, so the caller's strings need not outlive the call; the destructor
// frees the copies.
DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(DialogKind kind, const char* text1, const char* text2, const char* text3,
                                       HttpCompletionRoutine completion)
    : HTTP_REQ_CONTEXT(nullptr, 0, completion, nullptr, nullptr, true),
      m_text1(String_Duplicate(text1)),
      m_text2(String_Duplicate(text2)),
      m_text3(String_Duplicate(text3)),
      m_kind(kind) {
  m_dialog = 1;
}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() {
  // A request freed without delivery (game end) leaves the queue too.
  for (DIALOG_REQ_CONTEXT** link = &s_queue; *link; link = &(*link)->m_pNextDialog) {
    if (*link == this) {
      *link = m_pNextDialog;
      break;
    }
  }
  MEM_FREE(m_text1);
  MEM_FREE(m_text2);
  MEM_FREE(m_text3);
}

// Reads blanks, a sign, digits and at most one decimal point, and ignores the rest: " -12.5abc"
// gives -12.5 and "1e5" gives 1. Without a single digit, as in "-" or ".", the result is 0.
double Dialog_LeadingNumber(const char* text) {
  if (!text) return 0.0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  std::string number;
  if (*p == '+' || *p == '-') number += *p++;
  bool digits = false;
  while (*p >= '0' && *p <= '9') number += *p++, digits = true;
  if (*p == '.') {
    number += *p++;
    while (*p >= '0' && *p <= '9') number += *p++, digits = true;
  }
  return digits ? std::strtod(number.c_str(), nullptr) : 0.0;
}

// Waits for the player. After OK the old block in *answer is released with MEM_FREE and replaced,
// so it must come from the same allocator. After cancel *answer is left as it was.
bool Dialog_GetString(const char* caption, const char* prompt, const char* defaultText, char** answer) {
  DialogField field{"", Fit(defaultText), false};
  if (!Dialog_EnterText(caption, prompt, &field, 1)) return false;
  if (answer) {
    MEM_FREE(*answer);
    *answer = Block(Fit(field.text.c_str()));
  }
  return true;
}

bool Dialog_ShowQuestion(const char* caption, const char* question) { return Dialog_Question(caption, question); }

int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText) {
  return Queue(DIALOG_STRING, caption, prompt, defaultText, OnStringDone);
}
int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* question) {
  return Queue(DIALOG_QUESTION, caption, question, nullptr, OnQuestionDone);
}
int32_t InputQuery_QueueMessageRequest(const char* caption, const char* message) {
  return Queue(DIALOG_MESSAGE, caption, message, nullptr, OnMessageDone);
}
int32_t InputQuery_GetLoginAsync(const char* userName, const char* password) {
  return Queue(DIALOG_LOGIN, userName, password, nullptr, OnLoginDone);
}

// Shows at most one dialog per call, the oldest request's, and waits for its answer. The answer is
// handed to Http_CompleteRequest under the request's id; the request stays queued until its
// completion routine calls Dequeue.
void InputQuery_ShowDialog() {
  if (!s_due) return;
  s_due = false;
  DIALOG_REQ_CONTEXT* r = Oldest();
  if (!r || r->m_id == s_shownId) return;
  const int32_t id = r->m_id;
  // Noted before the dialog opens, so a request that has been answered but not yet dequeued is not
  // shown a second time.
  s_shownId = id;
  // The texts are copied first: the request may be freed by a later walk.
  const std::string t1 = r->m_text1 ? r->m_text1 : "", t2 = r->m_text2 ? r->m_text2 : "";
  const std::string t3 = r->m_text3 ? r->m_text3 : "";
  switch (r->m_kind) {
    case DIALOG_STRING: {
      DialogField field{"", Fit(t3.c_str()), false};
      const bool ok = Dialog_EnterText(t1.c_str(), t2.c_str(), &field, 1);
      Http_CompleteRequest(id, ok ? 1 : 0, Block(ok ? Fit(field.text.c_str()) : ""));
      break;
    }
    case DIALOG_QUESTION: {
      const bool yes = Dialog_Question(t1.c_str(), t2.c_str());
      g_ReleaseConsole->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
      Http_CompleteRequest(id, yes ? 1 : 0, Block(yes ? "1" : ""));
      break;
    }
    case DIALOG_MESSAGE:
      Dialog_ShowMessage(t1.c_str(), t2.c_str());
      Http_CompleteRequest(id, 1, Block("OK"));
      break;
    case DIALOG_LOGIN: {
      DialogField fields[2] = {{"Username", Fit(t1.c_str()), false}, {"Password", Fit(t2.c_str()), true}};
      if (!Dialog_EnterText("Login", "", fields, 2)) {
        // Cancel completes the request too, with status data of length 0 and no '#', so
        // OnLoginDone still runs and the queue moves on.
        Http_CompleteRequestData(id, 0, Block(""));
        break;
      }
      const std::string user = Fit(fields[0].text.c_str()), password = Fit(fields[1].text.c_str());
      // The user name's length travels with the text because a name may itself contain '#'.
      Http_CompleteRequestData(id, int32_t(user.size()), Block(user + "#" + password));
      break;
    }
  }
}

// Forgets the queue without freeing its requests. A request destroyed afterwards finds no link to
// itself and only frees its texts.
void InputQuery_Reset() {
  s_queue = nullptr;
  s_shownId = -1;
  s_due = false;
}
