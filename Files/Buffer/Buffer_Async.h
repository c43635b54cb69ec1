// Asynchronous save and load of lists of buffers as one group: items are
// gathered (inside buffer_async_group_begin/end, or one at a time as the
// group "default"), the files are read or written on the main thread during
// the next frame walk and the group completes as one ev_async_save_load
// event (subtype 72) with {"id", "status", "error"}.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/Support/Support_Async.h"

struct BufferAsyncItem;

constexpr int32_t ASYNC_SUBTYPE_SAVE_LOAD = 72;

struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
  ASYNC_SAVE_LOAD_REQ_CONTEXT(BufferAsyncItem* items, const char* groupName, bool isSave);
  ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

  BufferAsyncItem* m_items;
  char* m_groupName;
  bool m_isSave;
  int32_t m_groupStatus = 1;  // 0 once an item failed
  int32_t m_error = 0;
};

// The frame routine (does the file work once) and the completion routine.
void Buffer_AsyncGroupWork(HTTP_REQ_CONTEXT* request);
int32_t Buffer_AsyncGroupDone(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapIndex);

// The built-ins' workers; each returns the built-in's result.
int32_t BufferAsync_AddSave(int32_t buffer, const char* fileName, int32_t offset, int32_t size);
int32_t BufferAsync_AddLoad(int32_t buffer, const char* fileName, int32_t offset, int32_t size);
void BufferAsync_GroupBegin(const char* groupName);
int32_t BufferAsync_GroupEnd();
int32_t BufferAsync_GroupOption(const char* option, const RValue* value);

// Game end: the open group, its pending items and the options are forgotten.
void BufferAsync_Reset();
