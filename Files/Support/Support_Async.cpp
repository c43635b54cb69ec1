#include "Files/Support/Support_Async.h"

#include <cstring>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/IO/Http.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Platform/TextUtils.h"

int32_t g_AsyncLoad = -1;

namespace {

HTTP_REQ_CONTEXT* s_head = nullptr;
HTTP_REQ_CONTEXT* s_tail = nullptr;  // the last of the list (null when empty)
std::atomic<int32_t> s_nextId{0};

Mutex& HttpMutex() {
  // Made once and never destroyed: worker threads may reach it up to the end.
  static Mutex* mutex = new Mutex("HttpMutex");
  return *mutex;
}

struct HttpLock {
  HttpLock() { HttpMutex_Lock(); }
  ~HttpLock() { HttpMutex_Unlock(); }
  HttpLock(const HttpLock&) = delete;
  HttpLock& operator=(const HttpLock&) = delete;
};

// The routines of posted events.
int32_t PostedComplete(HTTP_REQ_CONTEXT*, void* user, int32_t* mapIndex) {
  const auto* data = static_cast<const AsyncEventData*>(user);
  *mapIndex = data->mapIndex;
  return data->subtype;
}

void PostedFree(HTTP_REQ_CONTEXT* request) {
  auto* data = static_cast<AsyncEventData*>(request->m_pUserData);
  request->m_pUserData = nullptr;
  if (!data) return;
  // A map the event (or its script) destroyed already is left alone, and so
  // is a new map that took its slot.
  DS_DestroyMapIfHeld(data->mapIndex, data->mapSerial);
  if (data->bufferIndex >= 0) Buffer_Free(data->bufferIndex);
  delete data;
}

HTTP_REQ_CONTEXT* Post(int32_t mapIndex, int32_t bufferIndex, int32_t subtype) {
  auto* data = new AsyncEventData{mapIndex, subtype, bufferIndex, DS_MapSerial(mapIndex)};
  auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, PostedComplete, PostedFree, data, true);
  // Complete only once linked and out of the lock: a walk running meanwhile
  // on the main thread delivers it in the next frame.
  request->m_status.store(HTTP_STATUS_COMPLETE, std::memory_order_release);
  return request;
}

HTTP_REQ_CONTEXT* FindById(int32_t id) {
  for (HTTP_REQ_CONTEXT* r = s_head; r; r = r->m_pNext)
    if (r->m_id == id) return r;
  return nullptr;
}

void Unlink(HTTP_REQ_CONTEXT* request, HTTP_REQ_CONTEXT* previous) {
  if (previous)
    previous->m_pNext = request->m_pNext;
  else
    s_head = request->m_pNext;
  if (s_tail == request) s_tail = previous;
  request->m_pNext = nullptr;
}

// Runs the event of a subtype that reaches scripts.
void Deliver(AsyncEventDispatch dispatch, int32_t subtype) {
  if (subtype >= ASYNC_FIRST_SUBTYPE && dispatch) dispatch(subtype);
}

// The map of the event, unless the script destroyed it already (a new map
// the script made in the freed slot stays).
void DestroyEventMap(uint64_t delivered) {
  if (g_AsyncLoad >= 0) DS_DestroyMapIfHeld(g_AsyncLoad, delivered);
}

// A progress event of a request that is receiving: the request stays.
void DeliverProgress(HTTP_REQ_CONTEXT* r, AsyncEventDispatch dispatch) {
  g_AsyncLoad = -1;
  if (!r->m_completion) return;
  const char* const none = nullptr;
  const char* const url = r->m_pURL ? r->m_pURL : "";
  g_AsyncLoad = DsMap_CreateWithPairs(5, "id", double(r->m_id), none, "status", 1.0, none, "url", 0.0, url,
                                      "contentLength", double(r->m_contentLength.load()), none, "sizeDownloaded",
                                      double(r->m_dataLength.load()), none);
  const uint64_t delivered = DS_MapSerial(g_AsyncLoad);
  try {
    Deliver(dispatch, ASYNC_SUBTYPE_HTTP);
  } catch (...) {
    DestroyEventMap(delivered);
    g_AsyncLoad = -1;
    throw;
  }
  DestroyEventMap(delivered);
  g_AsyncLoad = -1;
}

// The final event of an unlinked request, then its release.
void DeliverComplete(HTTP_REQ_CONTEXT* r, AsyncEventDispatch dispatch) {
  uint64_t delivered = 0;
  auto finish = [r, &delivered]() {
    DestroyEventMap(delivered);
    g_AsyncLoad = -1;
    if (r->m_free) r->m_free(r);
    delete r;
  };
  g_AsyncLoad = -1;
  try {
    if (r->m_completion) {
      const int32_t subtype = r->m_completion(r, r->m_pUserData, &g_AsyncLoad);
      delivered = DS_MapSerial(g_AsyncLoad);
      Deliver(dispatch, subtype);
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

}  // namespace

void HttpMutex_Lock() { HttpMutex().Lock(); }
void HttpMutex_Unlock() { HttpMutex().Unlock(); }

int32_t Http_TakeRequestId() { return s_nextId.fetch_add(1); }
int32_t Http_PeekRequestId() { return s_nextId.load(); }

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int32_t dataSize, HttpCompletionRoutine completion,
                                   HttpFreeRoutine free, void* user, bool append)
    : m_pUserData(user), m_completion(completion), m_free(free) {
  HttpLock lock;
  if (dataSize > 0) {
    m_pData = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(dataSize)));
    std::memset(m_pData, 0xFF, static_cast<size_t>(dataSize));
    m_dataCapacity = dataSize;
  }
  m_pURL = String_Duplicate(url);
  m_id = Http_TakeRequestId();
  m_mapIndex = DsMap_Create();
  m_mapSerial = DS_MapSerial(m_mapIndex);
  if (append && s_head) {
    s_tail->m_pNext = this;
    s_tail = this;
  } else {
    m_pNext = s_head;
    s_head = this;
    if (!s_tail) s_tail = this;
  }
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
  HttpLock lock;
  MEM_FREE(m_pData);
  m_pData = nullptr;
  MEM_FREE(m_pURL);
  m_pURL = nullptr;
  if (m_mapIndex >= 0) DS_DestroyMapIfHeld(m_mapIndex, m_mapSerial);
  m_mapIndex = -1;
}

HTTP_REQ_CONTEXT* Async_PostEvent(int32_t mapIndex, int32_t subtype) { return Post(mapIndex, -1, subtype); }

HTTP_REQ_CONTEXT* Async_PostEventWithBuffer(int32_t mapIndex, int32_t bufferIndex, int32_t subtype) {
  return Post(mapIndex, bufferIndex, subtype);
}

void Http_CompleteRequest(int32_t id, int32_t value, char* text) {
  HttpLock lock;
  HTTP_REQ_CONTEXT* r = FindById(id);
  if (!r) {
    MEM_FREE(text);
    return;
  }
  MEM_FREE(r->m_pData);
  r->m_pData = text;
  const int32_t n = text ? static_cast<int32_t>(std::strlen(text)) + 1 : 1;
  r->m_dataCapacity = n;
  r->m_dataLength = n;
  r->m_httpStatus = value;
  r->m_status.store(HTTP_STATUS_COMPLETE, std::memory_order_release);
}

void Http_CompleteRequestData(int32_t id, int32_t length, char* block) {
  HttpLock lock;
  HTTP_REQ_CONTEXT* r = FindById(id);
  if (!r) {
    MEM_FREE(block);
    return;
  }
  MEM_FREE(r->m_pData);
  r->m_pData = block;
  r->m_httpStatus = length;
  if (length != 0 && block) {
    block[length] = 0;
    r->m_httpStatus = length + 1;
  }
  r->m_dataCapacity = block ? static_cast<int32_t>(std::strlen(block)) + 1 : 1;
  r->m_dataLength = length;
  r->m_status.store(HTTP_STATUS_COMPLETE, std::memory_order_release);
}

void Async_DeliverEvents(AsyncEventDispatch dispatch) {
  Http_ReapThreads();
  HttpLock http;
  DsMutexScope ds;
  HTTP_REQ_CONTEXT* previous = nullptr;
  HTTP_REQ_CONTEXT* r = s_head;
  while (r) {
    if (!r->m_active.load()) {
      previous = r;
      r = r->m_pNext;
      continue;
    }
    if (r->m_frame) r->m_frame(r);
    const int32_t status = r->m_status.load(std::memory_order_acquire);
    if (status == HTTP_STATUS_RECEIVING) {
      DeliverProgress(r, dispatch);
    } else if (status == HTTP_STATUS_COMPLETE) {
      Unlink(r, previous);
      DeliverComplete(r, dispatch);
      // The event may have changed the list: start again from the head.
      previous = nullptr;
      r = s_head;
      continue;
    }
    previous = r;
    r = r->m_pNext;
  }
}

void Async_FreeAll() {
  HttpLock http;
  DsMutexScope ds;
  HTTP_REQ_CONTEXT* r = s_head;
  s_head = s_tail = nullptr;
  while (r) {
    HTTP_REQ_CONTEXT* next = r->m_pNext;
    r->m_pNext = nullptr;
    const int32_t status = r->m_status.load(std::memory_order_acquire);
    // A request a worker thread is sending or receiving is left to it.
    const bool busy = status == HTTP_STATUS_RECEIVING || status == HTTP_STATUS_SENDING ||
                      status == HTTP_STATUS_SENDING_POST;
    if (!busy) {
      if (r->m_free) r->m_free(r);
      delete r;
    }
    r = next;
  }
  g_AsyncLoad = -1;
}

int32_t Async_RequestCount() {
  HttpLock lock;
  int32_t n = 0;
  for (HTTP_REQ_CONTEXT* r = s_head; r; r = r->m_pNext) n++;
  return n;
}
