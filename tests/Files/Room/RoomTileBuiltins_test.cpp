// The legacy tile built-ins over the running room's tiles: adding, the
// getters and setters by id with their reports, the id arrays and the
// per-depth operations, and the answers without a room.
#include "Files/Room/Room_TileFunctions.h"
#include "tests/Files/Room/LayerBuiltinTest.h"

namespace {

// Calls the legacy tile functions by their registered names, as a game script would, and checks
// the effect through other getters or in g_RunRoom's tile list. The set-up replaces the function
// table, leaves layer mode off and puts one 64 by 64 background in slot 0, which Add uses for its
// tiles. Add returns the new tile's id, and the tests pass that id on to the setters, the queries
// and the deletion. The depth operations need no id: they pick tiles by depth, some also by a
// point.
class RoomTileBuiltins : public LayerBuiltinTest {
 protected:
  void SetUp() override {
    LayerBuiltinTest::SetUp();
    // Set after the base set-up so that the legacy tile path is in force whatever mode the base
    // chose.
    g_LayerMode = false;
    Function_Free();
    Room_RegisterTileFunctions();
    BackgroundFixture_Set(0, 64, 64);
  }
  double Add(double x, double y, double depth) {
    // Left 1, top 2, width 16 and height 8 all differ, so swapped arguments would show in the
    // getters.
    return CallNum("tile_add", {N(0), N(1), N(2), N(16), N(8), N(x), N(y), N(depth)});
  }
};

TEST_F(RoomTileBuiltins, AddedTilesReadBackAndSettersWriteTheirFields) {
  const double id = Add(10, 20, 5);
  EXPECT_GE(id, 0);
  EXPECT_EQ(CallNum("tile_get_count"), 1);
  // The argument here is a position in the tile list, not an id; position 1 is past the single
  // tile and gives -1.
  EXPECT_EQ(CallNum("tile_get_id", {N(0)}), id);
  EXPECT_EQ(CallNum("tile_get_id", {N(1)}), -1);
  EXPECT_EQ(CallNum("tile_exists", {N(id)}), 1);
  const struct {
    const char* name;
    double want;
  } reads[] = {{"tile_get_x", 10},     {"tile_get_y", 20},      {"tile_get_left", 1},         {"tile_get_top", 2},
               {"tile_get_width", 16}, {"tile_get_height", 8},  {"tile_get_depth", 5},        {"tile_get_background", 0},
               {"tile_get_xscale", 1}, {"tile_get_yscale", 1},  {"tile_get_blend", 0xFFFFFF}, {"tile_get_alpha", 1},
               {"tile_get_visible", 1}};
  for (const auto& r : reads) EXPECT_EQ(CallNum(r.name, {N(id)}), r.want) << r.name;
  Call("tile_set_position", {N(id), N(3), N(4)});
  Call("tile_set_region", {N(id), N(5), N(6), N(7), N(8)});
  Call("tile_set_scale", {N(id), N(2), N(-1)});
  Call("tile_set_blend", {N(id), N(255)});
  Call("tile_set_alpha", {N(id), N(0.5)});
  Call("tile_set_visible", {N(id), N(0)});
  Call("tile_set_background", {N(id), N(77)});  // not looked up
  Call("tile_set_depth", {N(id), N(-3)});
  // The reference points into the room's list, so it is read only before tile_delete changes that
  // list.
  const RoomTile& t = g_RunRoom->m_tiles[0];
  EXPECT_EQ(t.x, 3);
  EXPECT_EQ(t.y, 4);
  EXPECT_EQ(t.srcLeft + t.srcTop + t.width + t.height, 5 + 6 + 7 + 8);
  EXPECT_EQ(t.xscale, 2);
  EXPECT_EQ(t.yscale, -1);
  EXPECT_EQ(t.blend, 255);
  EXPECT_EQ(t.alpha, 0.5f);
  EXPECT_FALSE(t.visible);
  EXPECT_EQ(t.background, 77);
  EXPECT_EQ(t.depth, -3);
  Call("tile_delete", {N(id)});
  EXPECT_EQ(CallNum("tile_exists", {N(id)}), 0);
}

TEST_F(RoomTileBuiltins, UnknownTilesAndBackgroundsAreReported) {
  EXPECT_EQ(Report("tile_get_alpha", {N(12345)}), "Tile does not exist.");
  g_ErrorSuppress = true;  // the getter's answer once the report returns
  // An unknown tile answers 0 here, while a missing room answers -1 below.
  EXPECT_EQ(CallNum("tile_get_alpha", {N(12345)}), 0);
  EXPECT_EQ(CallNum("tile_add", {N(9), N(0), N(0), N(1), N(1), N(0), N(0), N(0)}), -1);
  g_ErrorSuppress = false;
  EXPECT_EQ(Report("tile_set_alpha", {N(12345), N(1)}), "Tile does not exist.");
  EXPECT_EQ(Report("tile_add", {N(9), N(0), N(0), N(1), N(1), N(0), N(0), N(0)}), "Background does not exist.");
  // The refused tile_add calls left no tile behind.
  EXPECT_EQ(CallNum("tile_get_count"), 0);
  // Without a room the getters answer -1 and nothing is reported.
  CRoom* room = g_RunRoom;
  g_RunRoom = nullptr;
  EXPECT_EQ(Report("tile_get_alpha", {N(12345)}), "");
  EXPECT_EQ(CallNum("tile_get_alpha", {N(12345)}), -1);
  EXPECT_EQ(CallNum("tile_exists", {N(1)}), -1);
  EXPECT_EQ(CallNum("tile_add", {N(0), N(0), N(0), N(1), N(1), N(0), N(0), N(0)}), -1);
  // EXPECT failures do not leave the test, so the room is put back even when a check above fails.
  g_RunRoom = room;
}

TEST_F(RoomTileBuiltins, IdArraysAndDepthOperations) {
  EXPECT_EQ(Call("tile_get_ids").v.Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));  // no tiles yet
  // Tile a covers x 0 to 16 and b covers x 32 to 48, both at depth 0; c lies over a but at depth
  // 7.
  const double a = Add(0, 0, 0), b = Add(32, 0, 0), c = Add(0, 0, 7);
  EXPECT_EQ(Reals(Call("tile_get_ids")), (std::vector<double>{a, b, c}));
  EXPECT_EQ(Reals(Call("tile_get_ids_at_depth", {N(0)})), (std::vector<double>{a, b}));
  // A depth without tiles gives an array holding a single 0, unlike tile_get_ids, which gives
  // undefined for a room without tiles.
  EXPECT_EQ(Reals(Call("tile_get_ids_at_depth", {N(1000)})), (std::vector<double>{0}));
  EXPECT_EQ(Report("tile_get_ids", {N(5)}), "Incorrect argument count");
  // The point (40, 4) falls in b, which spans x 32 to 48 and y 0 to 8.
  EXPECT_EQ(CallNum("tile_layer_find", {N(0), N(40), N(4)}), b);
  EXPECT_EQ(CallNum("tile_layer_find", {N(0), N(100), N(100)}), -1);
  Call("tile_layer_hide", {N(0)});
  EXPECT_EQ(CallNum("tile_get_visible", {N(a)}), 0);
  EXPECT_EQ(CallNum("tile_get_visible", {N(c)}), 1);
  Call("tile_layer_show", {N(0)});
  Call("tile_layer_shift", {N(7), N(3), N(4)});
  EXPECT_EQ(CallNum("tile_get_x", {N(c)}), 3);
  Call("tile_layer_depth", {N(7), N(9)});
  EXPECT_EQ(CallNum("tile_get_depth", {N(c)}), 9);
  // Only the tile under the point goes, so a is still at depth 0 for the next deletion.
  Call("tile_layer_delete_at", {N(0), N(40), N(4)});
  EXPECT_EQ(CallNum("tile_exists", {N(b)}), 0);
  Call("tile_layer_delete", {N(0)});
  EXPECT_EQ(Reals(Call("tile_get_ids")), (std::vector<double>{c}));
}

}  // namespace
