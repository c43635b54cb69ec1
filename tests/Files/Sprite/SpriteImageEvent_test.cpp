// Sprites and backgrounds added from addresses, as a script sees them: the
// index at once, then one image-loaded event (other, subtype 60) per request
// in the asynchronous phase with its map in async_load. Addresses that cannot
// resolve end as failures: status -1, no bytes, nothing decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Files/Background/Background_Main.h"
#include "Files/Code/RValue.h"
#include "Files/IO/Http.h"
#include "Files/Object/Event.h"
#include "Files/Run/Run_AsyncPhase.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "support/HttpWait.h"
#include "support/InstanceFixture.h"

namespace {

struct Seen {
  std::string filename;
  double id, httpStatus, status;
};

class SpriteImageEvent : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    Sprite_Clear();
    Background_Clear();
    AddObject(0, "listener");
    On(0, EVENT_OTHER, 60, "", [this](CInstance*, CInstance*) {
      const CDS_Map* map = DS_Map(g_AsyncLoad);
      ASSERT_NE(map, nullptr);
      auto real = [map](const char* key) {
        const DsMapEntry* e = map->FindText(key);
        return e ? RValue_ToReal(&e->value) : -99.0;
      };
      const DsMapEntry* name = map->FindText("filename");
      const char* text = name ? RValue_GetString(&name->value) : nullptr;
      seen.push_back({text ? text : "", real("id"), real("http_status"), real("status")});
    });
    Link();
    Object_RebuildEventLists();
    m_room->CreateInstance(0, 0, 0);
  }
  void TearDown() override {
    Async_FreeAll();
    DS_FreeAll();
    Object_FreeEventLists();
    Sprite_Clear();
    Background_Clear();
    g_HttpLogErrors = false;
    InstanceFixture::TearDown();
  }
  std::vector<Seen> seen;
};

}  // namespace

TEST_F(SpriteImageEvent, EveryUnreachableAddressFailsThroughTheEventQueue) {
  const int32_t sprite = Sprite_Add("http://example.invalid/a.png", 3, false, false, false, true, 0, 0);
  const int32_t background = Background_Add("https://example.invalid/bg.png", false, false, true);
  EXPECT_FALSE(Sprite_Replace(sprite, "https://example.invalid/b.png", 1, false, false, false, true, 0, 0));
  ASSERT_EQ(sprite, 0);
  ASSERT_EQ(background, 0);
  EXPECT_TRUE(g_HttpLogErrors);
  // The indices are there at once; the events wait for the asynchronous phase.
  EXPECT_TRUE(Sprite_Exists(sprite));
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(Async_RequestCount(), 3);

  ASSERT_TRUE(RunHttpRequestsUntilDone());
  ASSERT_EQ(seen.size(), 3u);
  // The requests run on worker threads: their events come in the order they end.
  std::vector<std::string> names = {"http://example.invalid/a.png", "https://example.invalid/bg.png",
                                    "https://example.invalid/b.png"};
  std::sort(names.begin(), names.end());
  std::sort(seen.begin(), seen.end(), [](const Seen& x, const Seen& y) { return x.filename < y.filename; });
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].filename, names[i]);
    EXPECT_EQ(seen[i].id, 0);
    EXPECT_EQ(seen[i].status, -1);  // no bytes arrived
  }
  // Nothing was decoded, the requests are gone and their maps with them.
  EXPECT_EQ(Sprite_GetFrameCount(sprite), 0);
  EXPECT_EQ(Background_GetWidth(background), 0);
  EXPECT_EQ(Async_RequestCount(), 0);
  EXPECT_EQ(g_AsyncLoad, -1);
  Run_HttpRequests();
  EXPECT_EQ(seen.size(), 3u);
}
