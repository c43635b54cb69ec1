// Asynchronous requests and events: the one road by which work that finishes
// outside the script's flow (HTTP on worker threads, dialogs, audio, sockets,
// Steam, buffer groups, extensions) reaches scripts. Every request is a record
// in one global list guarded by "HttpMutex"; the asynchronous phase of the
// frame step (Run_HttpRequests, Files/Run/Run_AsyncPhase.h) walks it through
// Async_DeliverEvents, which delivers the complete ones as events of type 7
// ("other") with the result map in async_load, and frees them.
//
// Lock order: "HttpMutex" before "DsMutex", everywhere.
#pragma once

#include <atomic>
#include <cstdint>

struct HTTP_REQ_CONTEXT;

// Called once on the main thread when the request completes: stores the map
// to hand to the event in *mapIndex and answers the event subtype.
using HttpCompletionRoutine = int32_t (*)(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapIndex);
// Called after the completion routine; releases the user record.
using HttpFreeRoutine = void (*)(HTTP_REQ_CONTEXT* request);
// Called in every walk before the status is looked at (may be null).
using HttpFrameRoutine = void (*)(HTTP_REQ_CONTEXT* request);

enum HttpRequestStatus : int32_t {
  HTTP_STATUS_CREATED = 1,       // not yet started
  HTTP_STATUS_RECEIVING = 3,     // a progress event every frame
  HTTP_STATUS_SENDING = 5,       // opened and being sent
  HTTP_STATUS_SENDING_POST = 6,  // the same, general requests with the verb "POST"
  HTTP_STATUS_COMPLETE = 7,      // delivered and freed in the next walk
  HTTP_STATUS_WAIT_POST = 8,     // waiting for a free worker thread
  HTTP_STATUS_WAIT_GET = 9,
  HTTP_STATUS_WAIT_REQUEST = 10,
};

// The event subtypes that reach scripts (type 7).
constexpr int32_t ASYNC_FIRST_SUBTYPE = 60;
constexpr int32_t ASYNC_SUBTYPE_HTTP = 62;

struct HTTP_REQ_CONTEXT {
  // Under "HttpMutex": data is a new block of dataSize bytes of 0xFF (none for
  // 0); status 1, active; linked at the tail when append is set and the list
  // is not empty, else at the head; a copy of the url; the next request id;
  // HTTP status 200; a new empty ds map of its own (map index).
  HTTP_REQ_CONTEXT(const char* url, int32_t dataSize, HttpCompletionRoutine completion, HttpFreeRoutine free,
                   void* user, bool append);
  // Frees data and url and destroys the request's own map. The request must
  // be unlinked first.
  virtual ~HTTP_REQ_CONTEXT();
  HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
  HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

  HTTP_REQ_CONTEXT* m_pNext = nullptr;
  char* m_pData = nullptr;    // result bytes (memory-manager block)
  void* m_pUserData = nullptr;
  char* m_pURL = nullptr;
  HttpCompletionRoutine m_completion = nullptr;
  HttpFreeRoutine m_free = nullptr;
  HttpFrameRoutine m_frame = nullptr;
  // Written by worker threads while the main thread reads them: one atomic
  // access each.
  std::atomic<int32_t> m_active{1};
  std::atomic<int32_t> m_status{HTTP_STATUS_CREATED};
  int32_t m_id = 0;
  std::atomic<int32_t> m_httpStatus{200};
  int32_t m_mapIndex = -1;
  uint64_t m_mapSerial = 0;  // which map that is (its slot may be taken again)
  int32_t m_dialog = 0;
  std::atomic<int32_t> m_dataCapacity{0};
  std::atomic<int32_t> m_dataLength{0};
  std::atomic<int32_t> m_contentLength{-1};
};

// The user record of a posted event.
struct AsyncEventData {
  int32_t mapIndex;
  int32_t subtype;
  int32_t bufferIndex;  // -1: the event owns no buffer
  uint64_t mapSerial;   // the map at posting time: only that map is destroyed
};

// The map of the asynchronous event being delivered; -1 at every other time.
extern int32_t g_AsyncLoad;

// The request-id counter (from 0): answers the next id. Steam's asynchronous
// ids come from it too.
int32_t Http_TakeRequestId();
// The id the next request will get, without taking it.
int32_t Http_PeekRequestId();

void HttpMutex_Lock();
void HttpMutex_Unlock();

// Queues an event (type 7, subtype) carrying the map; any thread may call it.
// The map is destroyed after the event. Delivered in the next walk, in
// posting order.
HTTP_REQ_CONTEXT* Async_PostEvent(int32_t mapIndex, int32_t subtype);
// The same; the buffer is freed after the event as well.
HTTP_REQ_CONTEXT* Async_PostEventWithBuffer(int32_t mapIndex, int32_t bufferIndex, int32_t subtype);

// Completion by id (dialogs): status 7, HTTP status = value, data = the text
// (taken over; a memory-manager block or null).
void Http_CompleteRequest(int32_t id, int32_t value, char* text);
// Completion by id with a block of length bytes (taken over; when length is
// not 0 the block holds at least length + 1 bytes and block[length] becomes 0).
void Http_CompleteRequestData(int32_t id, int32_t length, char* block);

// Runs the event of one delivered subtype (60 and above) on the instances
// that take it; the run loop's event phases hand theirs in.
using AsyncEventDispatch = void (*)(int32_t subtype);

// One walk of the list (main thread): reaps the finished HTTP worker threads,
// then delivers the progress of receiving requests and the complete ones,
// each through the dispatch while its map is in async_load.
void Async_DeliverEvents(AsyncEventDispatch dispatch);

// At game end: frees every request that no worker thread is busy with (their
// free routines run, no event is delivered) and forgets the list.
void Async_FreeAll();

// Requests in the list (for tests and diagnostics).
int32_t Async_RequestCount();
