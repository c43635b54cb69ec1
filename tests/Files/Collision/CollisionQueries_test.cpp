// Placement and collision queries, through their built-ins.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "CollisionFixture.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Collision/CollisionBuiltins.h"
#include "Files/Collision/CollisionQueries.h"
#include "Platform/GameData.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/BuiltinCall.h"

namespace {

using ::testing::ElementsAre;

// Runs the placement and collision built-ins by name, as game code would, and checks what they
// return. SetUp clears the function table and registers the collision functions after the base
// fixture is up; TearDown clears the table before the base goes down. In a typical test, Obj
// defines objects, Make places instances of them, Real calls a built-in, and Id turns an instance
// into the number a hit returns, with -4 standing for no hit. An instance at 100 has a box of
// 84..115, edges included, and most coordinates are picked from that.
class CollisionQueriesTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    Function_Free();
    Collision_RegisterFunctions();
  }
  void TearDown() override {
    Function_Free();
    CollisionFixture::TearDown();
  }
  // Also checks that the result is a plain real, so a built-in that answers with a boolean has to
  // be called through CallBuiltinWithReals instead. A wrong kind is reported under the built-in's
  // name, but the test goes on with the value.
  double Real(const char* name, CInstance* self, std::vector<double> args, CInstance* other = nullptr) {
    RValue r = CallBuiltinWithReals(name, self, other, std::move(args));
    EXPECT_EQ(r.Kind(), VALUE_REAL) << name;
    return r.val;
  }
  static double Id(const CInstance* i) { return static_cast<double>(i->m_id); }
  // Reads items until GetItem gives null past the end. The list must exist, because the looked-up
  // pointer is used unchecked.
  static std::vector<double> ListIds(int32_t list) {
    std::vector<double> ids;
    for (int32_t i = 0; const RValue* v = DS_List(list)->GetItem(i); i++) ids.push_back(v->val);
    return ids;
  }
};

TEST_F(CollisionQueriesTest, PlaceMeeting) {
  Obj(0, "player");
  Obj(1, "wall");
  CInstance* me = Make(0, 100, 100);
  CInstance* twin = Make(0, 110, 100);
  CInstance* wall = Make(1, 200, 100);
  // The twin's box, 94..125, overlaps the caller here, yet the target -4 matches no instance.
  EXPECT_EQ(Real("place_meeting", me, {100, 100, -4}), 0.0);
  // At 180 the caller's box is 164..195, which reaches into the wall's 184..215.
  EXPECT_EQ(Real("place_meeting", me, {180, 100, 1}), 1.0);
  EXPECT_EQ(Real("place_meeting", me, {100, 100, 1}), 0.0);
  // Its own object: the other instance, never itself.
  EXPECT_EQ(Real("place_meeting", me, {100, 100, 0}), 1.0);
  EXPECT_EQ(Real("instance_place", me, {100, 100, 0}), Id(twin));
  EXPECT_EQ(Real("instance_place", me, {400, 100, 0}), -4.0);
  // -1 is self's id (never a hit), -2 the other's.
  EXPECT_EQ(Real("place_meeting", me, {100, 100, -1}), 0.0);
  EXPECT_EQ(Real("place_meeting", me, {180, 100, -2}, wall), 1.0);
  // Touching at one pixel meets; one pixel further does not.
  EXPECT_EQ(Real("place_meeting", me, {169, 100, 1}), 1.0);  // 153..184 against 184..215
  EXPECT_EQ(Real("place_meeting", me, {168, 100, 1}), 0.0);
  // The caller is back where it was.
  EXPECT_EQ(me->m_x, 100.0f);
  // The box is checked besides the position: had only m_x been put back, the left edge would still
  // be 152 from the query at 168.
  EXPECT_EQ(me->m_bboxLeft, 84);
}

// A precise sprite whose left half is solid meets a wall only where that
// half reaches it, pixel for pixel; turned by 180 degrees the other way.
TEST_F(CollisionQueriesTest, PlaceMeetingIsPixelExactForPreciseSprites) {
  SpriteFixture_SetSize(kSquare, 32, 32);
  SpriteFixture_SetSize(kPrecise1, 32, 32);
  std::vector<uint8_t> runs;
  // Each row appends two bytes, so the 32 rows give 64, the length passed on in counts.
  for (int row = 0; row < 32; ++row) runs.insert(runs.end(), {0x8F, 0x0F});  // 16 solid, 16 clear
  const uint8_t* data[1] = {runs.data()};
  const int32_t counts[1] = {static_cast<int32_t>(runs.size())};
  Sprite_Data(kPrecise1)->BuildMasksFromRuns(data, counts, 1);
  Obj(0, "player", 0, kPrecise1);
  Obj(1, "wall");
  CInstance* me = Make(0, 100, 100);
  Make(1, 200, 100);  // box 184..215
  // Box 153..184 touches the wall, but the touching column is clear.
  EXPECT_EQ(Real("place_meeting", me, {169, 100, 1}), 0.0);
  EXPECT_EQ(Real("place_meeting", me, {184, 100, 1}), 0.0);  // solid columns 168..183
  // One step further right the solid columns are 169..184, and the last one meets the wall's
  // first.
  EXPECT_EQ(Real("place_meeting", me, {185, 100, 1}), 1.0);
  me->SetImageAngle(180);
  // The solid half now faces the wall, so the position that missed before the turn hits.
  EXPECT_EQ(Real("place_meeting", me, {169, 100, 1}), 1.0);
}

// The first query of an object puts its instances into the tree and finds
// the hit in the same call.
TEST_F(CollisionQueriesTest, InstancePlaceInsertsTheTargetOnFirstUse) {
  Obj(0, "player");
  Obj(1, "coin");
  CInstance* me = Make(0, 0, 0);
  CInstance* coin = Make(1, 300, 0);
  // The coin's object has neither collision events nor solidity, so creating the instance did not
  // put it into the tree.
  EXPECT_FALSE(coin->m_instFlags & INSTANCE_FLAG_IN_COLLISION_TREE);
  EXPECT_EQ(Real("instance_place", me, {290, 0, 1}), Id(coin));
  EXPECT_TRUE(coin->m_instFlags & INSTANCE_FLAG_IN_COLLISION_TREE);
  // The mark is on the object, not only on the instance that was hit.
  EXPECT_TRUE(Object_Get(1)->m_flags & OBJECT_FLAG_KEEP_IN_TREE);
  // An instance id target is tested directly.
  EXPECT_EQ(Real("instance_place", me, {290, 0, Id(coin)}), Id(coin));
}

// Moving the caller for a query at another position queues it for the tree
// update and, with collision events, for the collision phase.
TEST_F(CollisionQueriesTest, TemporaryMovesQueueTheCaller) {
  Obj(0, "player", OBJECT_FLAG_COLLISIONS);
  Obj(1, "wall", OBJECT_FLAG_SOLID);
  CInstance* me = Make(0, 0, 0);
  Make(1, 100, 0);
  // Creating an instance with collision events queues it, so both queues are emptied first;
  // otherwise the checks below could not tell an entry made by the query from one made by Make.
  Collision_ProcessEvents();  // empties the collision queue
  CollisionTree_Flush();
  ASSERT_FALSE(InstanceQueue_Contains(g_CollisionQueue, me));
  // The queried position is the current one, so nothing moves and nothing is queued.
  EXPECT_EQ(Real("place_free", me, {0, 0}), 1.0);
  EXPECT_FALSE(InstanceQueue_Contains(g_CollisionQueue, me));
  // At 90 the box is 74..105 and overlaps the wall's 84..115.
  EXPECT_EQ(Real("place_free", me, {90, 0}), 0.0);
  EXPECT_TRUE(InstanceQueue_Contains(g_TreeUpdateQueue, me));
  EXPECT_TRUE(InstanceQueue_Contains(g_CollisionQueue, me));
  // The caller is back in place, but its queue entries stay.
  EXPECT_EQ(me->m_x, 0.0f);
}

// The ghost has collision events but is not solid: place_free passes over it, while place_empty
// without a target counts it.
TEST_F(CollisionQueriesTest, PlaceFreeSeesOnlySolids) {
  Obj(0, "player");
  Obj(1, "ghost", OBJECT_FLAG_COLLISIONS);
  Obj(2, "wall", OBJECT_FLAG_SOLID);
  CInstance* me = Make(0, 0, 0);
  Make(1, 100, 0);
  Make(2, 300, 0);
  EXPECT_EQ(Real("place_free", me, {100, 0}), 1.0);
  EXPECT_EQ(Real("place_free", me, {300, 0}), 0.0);
  EXPECT_EQ(Real("place_empty", me, {100, 0}), 0.0);  // all instances
  // The third argument limits the search to object 2, so the ghost standing there no longer
  // matters.
  EXPECT_EQ(Real("place_empty", me, {100, 0, 2}), 1.0);
  EXPECT_EQ(Real("place_empty", me, {300, 0, 2}), 0.0);
  EXPECT_EQ(Real("place_empty", me, {0, 0}), 1.0);  // never itself
}

TEST_F(CollisionQueriesTest, CollisionPointWithNotme) {
  Obj(0, "thing");
  CInstance* me = Make(0, 100, 100);
  CInstance* other = Make(0, 110, 100);
  // Both boxes cover this point; the last argument, 1, leaves the caller out, so the answer is
  // certain to be the other instance.
  EXPECT_EQ(Real("collision_point", me, {100, 100, 0, 0, 1}), Id(other));
  EXPECT_EQ(Real("collision_point", me, {90, 100, 0, 0, 1}), -4.0);  // only me there
  EXPECT_EQ(Real("collision_point", me, {90, 100, 0, 0, 0}), Id(me));
  EXPECT_EQ(Real("collision_point", me, {90, 100, Id(me), 0, 1}), -4.0);
  EXPECT_EQ(Real("collision_point", me, {90, 100, -3, 0, 1}), -4.0);
  EXPECT_EQ(Real("collision_point", me, {90, 100, -1, 0, 0}), -4.0);  // self is not resolved here
  // The point right of the box edge misses.
  EXPECT_EQ(Real("collision_point", me, {125.5, 100, 0, 0, 0}), Id(other));
  EXPECT_EQ(Real("collision_point", me, {126, 100, 0, 0, 0}), -4.0);
}

TEST_F(CollisionQueriesTest, PositionMeetingGivesABoolean) {
  Obj(0, "thing");
  Obj(1, "other");
  CInstance* a = Make(0, 100, 100);
  // Called directly because Real insists on VALUE_REAL, and this built-in answers with a boolean.
  RValue hit = CallBuiltinWithReals("position_meeting", a, a, {100, 100, -3});
  EXPECT_EQ(hit.Kind(), VALUE_BOOL);
  EXPECT_EQ(hit.val, 1.0);
  RValue miss = CallBuiltinWithReals("position_meeting", a, a, {300, 100, -3});
  EXPECT_EQ(miss.Kind(), VALUE_BOOL);
  EXPECT_EQ(miss.val, 0.0);
  EXPECT_EQ(CallBuiltinWithReals("position_meeting", a, a, {100, 100, 1}).val, 0.0);  // no instances: false
  // Here -1 does stand for the caller, unlike in collision_point, and the caller counts as a hit.
  EXPECT_EQ(CallBuiltinWithReals("position_meeting", a, a, {100, 100, -1}).val, 1.0);
  EXPECT_EQ(CallBuiltinWithReals("position_meeting", a, a, {100, 100, 0}).val, 1.0);
  EXPECT_EQ(Real("instance_position", a, {100, 100, 0}), Id(a));
  EXPECT_EQ(Real("position_empty", a, {100, 100}), 0.0);
  EXPECT_EQ(Real("position_empty", a, {300, 100}), 1.0);
}

TEST_F(CollisionQueriesTest, RectangleLineEllipseAndCircle) {
  Obj(0, "thing");
  CInstance* a = Make(0, 100, 100);  // 84..115
  // Both edges are inclusive: the rectangle and the box share just the pixel at 84, 84.
  EXPECT_EQ(Real("collision_rectangle", nullptr, {0, 0, 84, 84, 0, 0, 0}), Id(a));
  EXPECT_EQ(Real("collision_rectangle", nullptr, {0, 0, 83, 83, 0, 0, 0}), -4.0);
  EXPECT_EQ(Real("collision_line", nullptr, {0, 100, 200, 100, 0, 0, 0}), Id(a));
  // The line never gets past x 60, well short of the box's left edge at 84.
  EXPECT_EQ(Real("collision_line", nullptr, {0, 0, 60, 200, 0, 0, 0}), -4.0);
  // The circle's square reaches the box corner, the circle does not.
  EXPECT_EQ(Real("collision_rectangle", nullptr, {60, 60, 84, 84, 0, 0, 0}), Id(a));
  // The corner at 84, 84 is 12 across and 12 down from the centre, about 17 away, beyond the
  // radius of 12.
  EXPECT_EQ(Real("collision_circle", nullptr, {72, 72, 12, 0, 0, 0}), -4.0);
  // Now the corner is 8 and 8 away, about 11.3, which is within 12.
  EXPECT_EQ(Real("collision_circle", nullptr, {76, 76, 12, 0, 0, 0}), Id(a));
  EXPECT_EQ(Real("collision_ellipse", nullptr, {60, 60, 90, 90, 0, 0, 0}), Id(a));
}

TEST_F(CollisionQueriesTest, ListsFollowTreeOrderOrDistance) {
  Obj(0, "thing");
  std::vector<CInstance*> made;
  // The instances stand 40 apart with boxes 32 wide, so no two overlap and a point can hit one at
  // most.
  for (int i = 0; i < 9; i++) made.push_back(Make(0, static_cast<float>(i * 40), 0));
  const double list = DsList_Create();
  EXPECT_EQ(Real("collision_rectangle_list", nullptr, {0, 0, 1000, 10, 0, 0, 0, list, 0}), 9.0);
  // Unordered: the tree's traversal order.
  std::vector<double> treeOrder;
  for (CInstance* i : InTree()) treeOrder.push_back(Id(i));
  EXPECT_EQ(ListIds(list), treeOrder);

  // Ordered: nearest to the centre first; appended to what is there.
  const double near = DsList_Create();
  // The circle spans 130..210 and reaches the boxes around 120, 160 and 200. Those centres are 50,
  // 10 and 30 away from 170, which gives the order 4, 5, 3.
  EXPECT_EQ(Real("collision_circle_list", nullptr, {170, 0, 40, 0, 0, 0, near, 1}), 3.0);
  EXPECT_EQ(ListIds(near), (std::vector<double>{Id(made[4]), Id(made[5]), Id(made[3])}));
  // made[4] is already in the list and is added again; the return value counts the hits of this
  // call alone, not the list's length.
  EXPECT_EQ(Real("instance_position_list", nullptr, {160, 0, 0, near, 0}), 1.0);
  EXPECT_EQ(ListIds(near).size(), 4u);
  EXPECT_EQ(Real("collision_point_list", nullptr, {5000, 0, 0, 0, 0, near, 0}), 0.0);
  EXPECT_EQ(ListIds(near).size(), 4u);
}

TEST_F(CollisionQueriesTest, ListFormsCheckTheListFirst) {
  Obj(0, "thing");
  Make(0, 0, 0);
  g_ErrorSuppress = true;
  g_ErrorRaised = false;
  // No list 7 was created. With errors suppressed the call records the error and returns 0,
  // although an instance lies under the point.
  EXPECT_EQ(Real("collision_point_list", nullptr, {0, 0, 0, 0, 0, 7, 0}), 0.0);
  EXPECT_TRUE(g_ErrorRaised);
  EXPECT_STREQ(Error_LastReportText(), "Data structure with index does not exist.");
  g_ErrorRaised = false;
  // With suppression off, the same mistake throws instead of returning.
  g_ErrorSuppress = false;
  EXPECT_THROW(CallBuiltinWithReals("instance_place_list", nullptr, nullptr, {0, 0, 0, 7, 0}), QBTSLException);
}

TEST_F(CollisionQueriesTest, Distances) {
  Obj(0, "me");
  Obj(1, "target");
  Obj(2, "nobody");
  CInstance* me = Make(0, 100, 100);  // 84..115
  Make(1, 132, 100);                  // 116..147: touching, 1 apart
  EXPECT_EQ(Real("distance_to_object", me, {1}), 1.0);
  EXPECT_EQ(Real("distance_to_object", me, {2}), 1000000.0);
  EXPECT_EQ(Real("distance_to_object", me, {0}), 1000000.0);  // only itself
  Make(1, 120, 100);
  // The first target is still 1 away, but the new one's box, 104..135, overlaps the caller, and
  // the nearest counts.
  EXPECT_EQ(Real("distance_to_object", me, {1}), 0.0);
  // The point is 3 right of and 4 below the box's corner at 115, 115, hence 5.
  EXPECT_EQ(Real("distance_to_point", me, {118, 119}), 5.0);
  EXPECT_EQ(Real("distance_to_point", me, {100, 100}), 0.0);
  EXPECT_EQ(Instance_BBoxDistance(me, me), 1000000.0f);
  EXPECT_EQ(Instance_BBoxDistance(nullptr, me), 1000000.0f);
}

// With the flag set, a hit is returned as the instance itself rather than its id, while a miss
// remains the real -4.
TEST_F(CollisionQueriesTest, ScriptObjectLibraryGivesInstances) {
  Obj(0, "thing");
  CInstance* a = Make(0, 100, 100);
  g_ScriptObjectLibrary = true;
  RValue r = CallBuiltinWithReals("collision_point", nullptr, nullptr, {100, 100, 0, 0, 0});
  RValue none = CallBuiltinWithReals("collision_point", nullptr, nullptr, {500, 100, 0, 0, 0});
  g_ScriptObjectLibrary = false;
  EXPECT_EQ(r.Kind(), VALUE_OBJECT);
  EXPECT_EQ(r.pObj, a);
  EXPECT_EQ(none.Kind(), VALUE_REAL);
  EXPECT_EQ(none.val, -4.0);
}

TEST_F(CollisionQueriesTest, NoRoomGivesEmptyResults) {
  Obj(0, "thing");
  CInstance* a = Make(0, 100, 100);
  // Kept so the global can be restored at the end of the test.
  CRoom* room = g_RunRoom;
  g_RunRoom = nullptr;
  EXPECT_EQ(Real("collision_rectangle", a, {0, 0, 200, 200, 0, 0, 0}), -4.0);
  EXPECT_EQ(Real("collision_point", a, {100, 100, 0, 0, 0}), -4.0);
  EXPECT_EQ(Real("place_meeting", a, {100, 100, 0}), 0.0);
  EXPECT_EQ(Real("place_empty", a, {100, 100}), 1.0);
  // Nothing solid is here, yet without a room the answer is 0, while place_empty answers 1.
  EXPECT_EQ(Real("place_free", a, {100, 100}), 0.0);
  g_RunRoom = room;
}

}  // namespace
