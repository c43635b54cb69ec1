// Asynchronous events: posting from other threads, delivery in the frame
// walk with async_load, the destruction of maps and owned buffers, progress
// events, requests completed during the walk, and the end of a game.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "DsTestUtil.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Object/Event.h"
#include "Files/Run/Run_AsyncPhase.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Variable/Variable_OwnerServices.h"
#include "support/InstanceFixture.h"

namespace {

// Runs asynchronous requests through their whole life: a test registers handlers, calls Build,
// posts events or creates requests, and then walks the list with Run_HttpRequests or a frame step.
// During delivery g_AsyncLoad holds the index of the event's map, and the handlers log what they
// find there. The tests then check that delivered requests, maps and owned buffers are gone.
class AsyncTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    Buffer_FreeAll();
    AddObject(0, "listener");
  }
  void TearDown() override {
    // Requests go first, since undelivered ones still refer to maps and buffers that the calls
    // below free.
    Async_FreeAll();
    DS_FreeAll();
    Object_FreeEventLists();
    Buffer_FreeAll();
    InstanceFixture::TearDown();
  }
  // Must come after the On and LogTag calls, because the event lists are rebuilt here from the
  // handlers registered so far.
  void Build() {
    Link();
    Object_RebuildEventLists();
    m_room->CreateInstance(0, 0, 0);
  }
  // An event of the subtype that logs the "tag" entry of async_load.
  void LogTag(int32_t subtype) {
    On(0, EVENT_OTHER, subtype, "", [this](CInstance*, CInstance*) {
      CDS_Map* map = DS_Map(g_AsyncLoad);
      const DsMapEntry* e = map ? map->FindText("tag") : nullptr;
      // "<no map>" is also logged when the map exists but has no "tag" entry.
      m_log.push_back(e ? TextOf(&e->value) : "<no map>");
    });
  }
  static int32_t TaggedMap(const char* tag) {
    return DsMap_CreateWithPairs(1, "tag", 0.0, tag);
  }
};

TEST_F(AsyncTest, EventsPostedFromAnotherThreadArriveInOrderInOneWalk) {
  LogTag(62);
  int32_t seen = -1;
  On(0, EVENT_OTHER, 68, "", [&](CInstance*, CInstance*) { seen = g_AsyncLoad; });
  Build();
  int32_t mapA = -1, mapB = -1, mapC = -1;
  std::thread worker([&] {
    mapA = TaggedMap("A");
    Async_PostEvent(mapA, 62);
    mapB = TaggedMap("B");
    Async_PostEvent(mapB, 62);
    mapC = TaggedMap("C");
    Async_PostEvent(mapC, 68);
  });
  // Joining before the walk makes all three posts visible to it and settles their order.
  worker.join();
  EXPECT_EQ(Async_RequestCount(), 3);
  Run_HttpRequests();
  // C is missing here because it was posted with subtype 68, whose handler stores the map index
  // instead of logging.
  EXPECT_EQ(Log(), "A B");
  EXPECT_EQ(seen, mapC);
  EXPECT_EQ(g_AsyncLoad, -1);
  EXPECT_EQ(DS_Map(mapA), nullptr);
  EXPECT_EQ(DS_Map(mapB), nullptr);
  EXPECT_EQ(DS_Map(mapC), nullptr);
  EXPECT_EQ(Async_RequestCount(), 0);
  // Every request made its own map too, and freed it: nothing is left.
  EXPECT_EQ(DS_CountMaps(), 0);
  // The second walk shows that a delivered event does not come again.
  ClearLog();
  Run_HttpRequests();
  EXPECT_EQ(Log(), "");
}

TEST_F(AsyncTest, TheFrameStepDeliversAfterTheStepAndBeforeTheEndStep) {
  On(0, EVENT_STEP, 0, "step");
  LogTag(62);
  On(0, EVENT_STEP, 2, "endstep");
  Build();
  Async_PostEvent(TaggedMap("async"), 62);
  // No global object roots the fixture's instances: the frame's collection stays off.
  const bool autoCollect = g_GCAutoCollect;
  g_GCAutoCollect = false;
  Run_FrameStep();
  EXPECT_EQ(Log(), "step async endstep");
  ClearLog();
  Run_FrameStep();
  EXPECT_EQ(Log(), "step endstep");
  g_GCAutoCollect = autoCollect;
}

TEST_F(AsyncTest, OwnedBuffersAreFreedAndSubtypesBelowSixtyOnlyFreeTheirMap) {
  LogTag(62);
  // A handler is registered for 59 as well, so the missing "quiet" in the log shows that the event
  // was not delivered, not that nobody listened.
  LogTag(59);
  Build();
  const int32_t withBuffer = TaggedMap("buffer");
  const int32_t buffer = Buffer_Create(8, BUFFER_GROW, 1);
  const int32_t kept = Buffer_Create(8, BUFFER_GROW, 1);
  Async_PostEventWithBuffer(withBuffer, buffer, 62);
  const int32_t quiet = TaggedMap("quiet");
  Async_PostEvent(quiet, 59);
  Run_HttpRequests();
  EXPECT_EQ(Log(), "buffer");
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
  // This buffer was not attached to a request, so the walk must leave it alone.
  EXPECT_NE(Buffer_Get(kept), nullptr);
  EXPECT_EQ(DS_Map(quiet), nullptr);
  EXPECT_EQ(DS_Map(withBuffer), nullptr);
}

TEST_F(AsyncTest, AMapTheScriptDestroysIsNotDestroyedAgainNorOneThatTookItsSlot) {
  int32_t made = -1;
  On(0, EVENT_OTHER, 62, "", [&](CInstance*, CInstance*) {
    const int32_t delivered = g_AsyncLoad;
    // After this the old index names the new map, so the walk cannot decide by the index alone
    // whether its own map still exists.
    DsMap_Destroy(delivered);
    made = DsMap_Create();
    EXPECT_EQ(made, delivered);  // the freed slot is taken again
  });
  Build();
  Async_PostEvent(TaggedMap("x"), 62);
  Run_HttpRequests();
  EXPECT_NE(DS_Map(made), nullptr);
  EXPECT_EQ(Async_RequestCount(), 0);
  EXPECT_EQ(DS_CountMaps(), 1);
}

// Completion routine: it supplies the map to deliver through the pointer and returns the event
// subtype. The URL becomes the tag, so the final event can be recognised by its text.
int32_t CompleteAsHttp(HTTP_REQ_CONTEXT* r, void*, int32_t* map) {
  *map = DsMap_CreateWithPairs(1, "tag", 0.0, r->m_pURL);
  return ASYNC_SUBTYPE_HTTP;
}

TEST_F(AsyncTest, ProgressEveryFrameThenTheFinalEvent) {
  std::string progress;
  On(0, EVENT_OTHER, 62, "", [&](CInstance*, CInstance*) {
    CDS_Map* map = DS_Map(g_AsyncLoad);
    // Only progress events carry this key, which separates them from the final event built by
    // CompleteAsHttp.
    if (const DsMapEntry* e = map->FindText("sizeDownloaded")) {
      progress += std::to_string(int(e->value.val)) + "/" +
                  std::to_string(int(map->FindText("contentLength")->value.val)) + " " +
                  TextOf(&map->FindText("url")->value) + ";";
      EXPECT_EQ(map->FindText("status")->value.val, 1.0);
    } else {
      progress += "done " + TextOf(&map->FindText("tag")->value) + ";";
    }
  });
  Build();
  auto* request = new HTTP_REQ_CONTEXT("http://h/x", 16, CompleteAsHttp, nullptr, nullptr, false);
  EXPECT_EQ(static_cast<unsigned char>(request->m_pData[15]), 0xFF);
  // With 100 expected, the two walks in the receiving state report 40/100 and 90/100; the third,
  // after completion, gives only the final event.
  request->m_contentLength = 100;
  request->m_dataLength = 40;
  request->m_status = HTTP_STATUS_RECEIVING;
  Run_HttpRequests();
  request->m_dataLength = 90;
  Run_HttpRequests();
  request->m_status = HTTP_STATUS_COMPLETE;
  Run_HttpRequests();
  EXPECT_EQ(progress, "40/100 http://h/x;90/100 http://h/x;done http://h/x;");
  EXPECT_EQ(Async_RequestCount(), 0);
  EXPECT_EQ(DS_CountMaps(), 0);
}

TEST_F(AsyncTest, ARequestCompletedDuringTheWalkIsDeliveredInIt) {
  LogTag(63);
  Build();
  // Pushed at the head: the walk meets it first and its frame routine
  // completes it there.
  const HttpCompletionRoutine asDialog = [](HTTP_REQ_CONTEXT*, void*, int32_t* map) {
    *map = DsMap_CreateWithPairs(1, "tag", 0.0, "dialog");
    return int32_t(63);
  };
  auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, asDialog, nullptr, nullptr, false);
  request->m_frame = [](HTTP_REQ_CONTEXT* r) { r->m_status = HTTP_STATUS_COMPLETE; };
  Run_HttpRequests();
  EXPECT_EQ(Log(), "dialog");

  // Completion by id, as the dialogs do.
  auto* waiting = new HTTP_REQ_CONTEXT(nullptr, 0, asDialog, nullptr, nullptr, false);
  // The request has not been completed yet, so this walk delivers nothing and the log stays at one
  // entry.
  Run_HttpRequests();
  EXPECT_EQ(Log(), "dialog");
  // Two letters and one byte for the terminator, which gives the length of 3 expected below.
  char* text = static_cast<char*>(MemoryManager_Alloc(3, __FILE__, __LINE__, true));
  text[0] = 'o';
  text[1] = 'k';
  Http_CompleteRequest(waiting->m_id, 1, text);
  // Read before the next walk, which delivers the request.
  EXPECT_EQ(waiting->m_dataLength, 3);
  EXPECT_EQ(waiting->m_httpStatus, 1);
  Run_HttpRequests();
  EXPECT_EQ(Log(), "dialog dialog");
}

TEST_F(AsyncTest, AnErrorInAnEventLeavesTheListAndLocksUsable) {
  On(0, EVENT_OTHER, 62, "", [](CInstance*, CInstance*) { Error_Report("broken event"); });
  Build();
  const int32_t map = TaggedMap("x");
  Async_PostEvent(map, 62);
  // The error leaves the walk as an exception, yet the request, its map and g_AsyncLoad must be
  // cleaned up on the way out, as the next checks show.
  EXPECT_THROW(Run_HttpRequests(), QBTSLException);
  EXPECT_EQ(Async_RequestCount(), 0);
  EXPECT_EQ(DS_Map(map), nullptr);
  EXPECT_EQ(g_AsyncLoad, -1);
  // Another thread can still post: the locks were left.
  auto posted = std::async(std::launch::async, [] { return Async_PostEvent(TaggedMap("y"), 62) != nullptr; });
  ASSERT_EQ(posted.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(posted.get());
}

TEST_F(AsyncTest, TheEndOfAGameFreesWhatWasNotDelivered) {
  LogTag(62);
  Build();
  const int32_t map = TaggedMap("late");
  const int32_t buffer = Buffer_Create(8, BUFFER_FIXED, 1);
  Async_PostEventWithBuffer(map, buffer, 62);
  auto* busy = new HTTP_REQ_CONTEXT("http://h/", 0, CompleteAsHttp, nullptr, nullptr, true);
  busy->m_status = HTTP_STATUS_SENDING;  // a worker thread holds it
  Async_FreeAll();
  // The busy request has left the list as well but has not been deleted, which is why the test
  // still owns the pointer and deletes it at the end.
  EXPECT_EQ(Async_RequestCount(), 0);
  EXPECT_EQ(DS_Map(map), nullptr);
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
  Run_HttpRequests();
  EXPECT_EQ(Log(), "");
  delete busy;  // what its worker would do
}

}  // namespace
