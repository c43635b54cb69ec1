// The engine's dialogs for scripts: modal text entry and questions, and the
// asynchronous dialogs (text, question, message, login) whose answers arrive
// as asynchronous dialog events (subtype 63). Asynchronous requests queue
// first come, first shown; one is on screen at a time, and the next is shown
// in the asynchronous phase after the previous one was delivered.
#pragma once

#include <cstdint>

#include "Files/Support/Support_Async.h"

constexpr int32_t ASYNC_SUBTYPE_DIALOG = 63;

// The main text buffer's size: texts handed to and from the dialogs are cut
// (at a character boundary) to fit it with their end mark.
constexpr int32_t DIALOG_TEXT_SIZE = 8194;

enum DialogKind : int32_t { DIALOG_STRING = 0, DIALOG_QUESTION = 1, DIALOG_MESSAGE = 2, DIALOG_LOGIN = 3 };

// An asynchronous dialog request: a request of the common list, and a link of
// the dialog queue (newest first).
struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT {
  DIALOG_REQ_CONTEXT(DialogKind kind, const char* text1, const char* text2, const char* text3,
                     HttpCompletionRoutine completion);
  ~DIALOG_REQ_CONTEXT() override;

  DIALOG_REQ_CONTEXT* m_pNextDialog = nullptr;
  char* m_text1 = nullptr;  // caption, or the default user name
  char* m_text2 = nullptr;  // prompt, question or message, or the default password
  char* m_text3 = nullptr;  // default answer of a string request
  DialogKind m_kind;
};

// Modal: true and a new copy of the typed text in *answer (the previous one
// freed with MEM_FREE) after OK; false after Cancel.
bool Dialog_GetString(const char* caption, const char* prompt, const char* defaultText, char** answer);
// Modal: true for Yes.
bool Dialog_ShowQuestion(const char* caption, const char* question);

// Asynchronous: each returns the new request's id at once.
int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* question);
int32_t InputQuery_QueueMessageRequest(const char* caption, const char* message);
int32_t InputQuery_GetLoginAsync(const char* userName, const char* password);
// Shows the oldest queued request's dialog when it is due (the asynchronous
// phase calls this before it walks the request list).
void InputQuery_ShowDialog();
// Forgets the queue (the requests themselves belong to the request list).
void InputQuery_Reset();

// The leading decimal number of a text ("12abc" gives 12), 0 when it has none.
double Dialog_LeadingNumber(const char* text);
