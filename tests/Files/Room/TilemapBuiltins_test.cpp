// The tile data word built-ins and the tilemap built-ins: flags and index,
// storing under the masks and the tile set's range, the room-pixel-to-cell
// mapping, resizing, clearing, and the size checks of made tilemaps.
#include <cmath>
#include <limits>

#include "tests/Files/Room/LayerBuiltinTest.h"

namespace {

// Drives the tile word and tilemap functions by name on a room with one layer, whose id 1 is what
// Map passes on. Most tests define a tile set, make a tilemap over it with Map, then write cells
// and read them back through the getters. A tile word holds its index in bits 0 to 18 and mirror,
// flip and rotate in bits 28, 29 and 30. Where a getter does not show enough, Element gives the
// tilemap object itself. The checks tell apart text that is printed, errors that are reported and
// calls that fail silently.
class TilemapBuiltins : public LayerBuiltinTest {
 protected:
  void SetUp() override {
    LayerBuiltinTest::SetUp();
    m_layer = m_room->AddLayer(1, 0, "tiles");
  }
  // A tilemap of (w, h) cells over tile set `tileset` at (x, y) on the layer.
  int32_t Map(int32_t tileset, int32_t w, int32_t h, float x = 0, float y = 0) {
    return static_cast<int32_t>(CallNum("layer_tilemap_create", {N(1), N(x), N(y), N(tileset), N(w), N(h)}));
  }
  CLayerTilemapElement* Element(int32_t id) {
    // The cast does not check the element's kind, so the id must be that of a tilemap; a null
    // result stays null.
    return static_cast<CLayerTilemapElement*>(Layer_FindElement(m_room, id, nullptr));
  }
  // Set anew for each test and used to move the layer's offset and to count its elements.
  CLayer* m_layer = nullptr;
};

TEST_F(TilemapBuiltins, TileWordsKeepTheirFlagsAndIndex) {
  const double flipped = CallNum("tile_set_flip", {N(0), N(1)});
  const double word = CallNum("tile_set_index", {N(flipped), N(5)});
  // Flip gives 0x20000000 and setting index 5 keeps that bit, which makes 0x20000005.
  EXPECT_EQ(word, 0x20000005);
  EXPECT_EQ(CallNum("tile_get_flip", {N(word)}), 1);
  EXPECT_EQ(CallNum("tile_get_index", {N(word)}), 5);
  EXPECT_EQ(CallNum("tile_get_mirror", {N(word)}), 0);
  // The flag test is strictly above one half.
  EXPECT_EQ(CallNum("tile_set_mirror", {N(0x10000000), N(0.5)}), 0);
  EXPECT_EQ(CallNum("tile_set_mirror", {N(0), N(0.51)}), 0x10000000);
  // Empty looks at bits 0-18 only and emptying keeps bits 19-31.
  EXPECT_EQ(CallNum("tile_get_empty", {N(0x0FF80000)}), 1);
  // 0x00040000 is bit 18 alone, the highest bit that still counts as index.
  EXPECT_EQ(CallNum("tile_get_empty", {N(0x00040000)}), 0);
  // Only the low part 0x123 is cleared; the upper bits 0x7FF80000 stay.
  EXPECT_EQ(CallNum("tile_set_empty", {N(0x7FF80123)}), 0x7FF80000);
  // The index is not masked: its high bits land in the flags.
  EXPECT_EQ(CallNum("tile_set_index", {N(0), N(0x80001)}), 0x80001);
  // A word with bit 31 comes back negative from the setters.
  EXPECT_EQ(CallNum("tile_set_rotate", {N(2147483653.0), N(1)}), static_cast<int32_t>(0xC0000005u));
  EXPECT_EQ(CallNum("tile_get_rotate", {N(0x40000000)}), 1);
}

TEST_F(TilemapBuiltins, SetStoresWholeWordsWithinTheTileSet) {
  // Four tiles, so indices 0 to 3 are accepted.
  TileSet(0, 16, 16, 4);
  const int32_t id = Map(0, 3, 2);
  EXPECT_EQ(CallNum("tilemap_get", {N(id), N(2), N(1)}), 0);
  // 2147483651 is 0x80000003: index 3 with bit 31 set. It passes the range check and the cell
  // reads back as a positive number, unlike the results of the tile word setters.
  Value ok = Call("tilemap_set", {N(id), N(2147483651.0), N(2), N(1)});
  EXPECT_EQ(ok.v.Kind(), static_cast<uint32_t>(VALUE_BOOL));
  EXPECT_EQ(ok.v.val, 1);
  EXPECT_EQ(CallNum("tilemap_get", {N(id), N(2), N(1)}), 2147483651.0);
  // Out of range cells: -1 and false, quietly.
  EXPECT_EQ(CallNum("tilemap_get", {N(id), N(3), N(0)}), -1);
  EXPECT_EQ(CallNum("tilemap_get", {N(id), N(0), N(-1)}), -1);
  EXPECT_EQ(Printed("tilemap_set", {N(id), N(1), N(0), N(2)}), "");
  // Called a second time because Printed checks the text and CallNum the answer.
  EXPECT_EQ(CallNum("tilemap_set", {N(id), N(1), N(0), N(2)}), 0);
  // An index past the tile set is refused.
  EXPECT_EQ(Printed("tilemap_set", {N(id), N(4), N(0), N(0)}), "tilemap_set() - tile index outside tile set size\n");
  // The refused word left the cell as it was.
  EXPECT_EQ(CallNum("tilemap_get", {N(id), N(0), N(0)}), 0);
  // The global mask hides flags from the check but the stored word keeps them.
  Call("tilemap_set_global_mask", {N(0x7FFFF)});
  EXPECT_EQ(CallNum("tilemap_get_global_mask"), 0x7FFFF);
  // 0x70000003 under the mask 0x7FFFF is 3, which is below the 4 tiles.
  EXPECT_EQ(CallNum("tilemap_set", {N(id), N(0x70000003), N(1), N(0)}), 1);
  EXPECT_EQ(CallNum("tilemap_get", {N(id), N(1), N(0)}), 0x70000003);
  // So does the tilemap's own mask: a masked index always passes.
  Call("tilemap_set_mask", {N(id), N(0)});
  EXPECT_EQ(CallNum("tilemap_get_mask", {N(id)}), 0);
  // 1000 under a mask of 0 is index 0, so the tile set's size no longer matters.
  EXPECT_EQ(CallNum("tilemap_set", {N(id), N(1000), N(1), N(1)}), 1);
}

TEST_F(TilemapBuiltins, IndexZeroAlwaysStoresAndAMissingTileSetSkipsTheCheck) {
  TileSet(0, 8, 8, 0);
  const int32_t id = Map(0, 2, 2);
  // The tile set has no tiles, yet a word with only the mirror bit has index 0 and is stored;
  // index 1 on the next line is refused.
  EXPECT_EQ(CallNum("tilemap_set", {N(id), N(0x10000000), N(0), N(0)}), 1);
  EXPECT_EQ(CallNum("tilemap_set", {N(id), N(1), N(0), N(0)}), 0);
  // A tile set changed to a smaller one: later words are checked against it.
  TileSet(1, 8, 8, 10);
  Call("tilemap_tileset", {N(id), N(1)});
  EXPECT_EQ(CallNum("tilemap_get_tileset", {N(id)}), 1);
  EXPECT_EQ(CallNum("tilemap_set", {N(id), N(9), N(1), N(1)}), 1);
  // Ten tiles allow indices 0 to 9, so 10 is the first one refused.
  EXPECT_EQ(CallNum("tilemap_set", {N(id), N(10), N(1), N(1)}), 0);
  Call("tilemap_tileset", {N(id), N(50)});  // no such tile set: stored unchecked
  EXPECT_EQ(CallNum("tilemap_set", {N(id), N(70000), N(1), N(1)}), 1);
  EXPECT_EQ(Report("tilemap_get_tile_width", {N(id)}), "tilemap_get_tile_width() - could not find tileset for this map");
  // A present tile set is chosen again because the tile size is read from it.
  Call("tilemap_tileset", {N(id), N(1)});
  EXPECT_EQ(CallNum("tilemap_get_tile_height", {N(id)}), 8);
}

TEST_F(TilemapBuiltins, RoomPixelsMapToCellsFromTheTilemapsOrigin) {
  TileSet(0, 16, 8, 8);
  // Four by three cells of 16 by 8 pixels cover x 10 to 74 and y 20 to 44 in the room.
  const int32_t id = Map(0, 4, 3, 10, 20);
  Call("tilemap_set", {N(id), N(5), N(0), N(0)});
  Call("tilemap_set", {N(id), N(6), N(3), N(2)});
  EXPECT_EQ(CallNum("tilemap_get_at_pixel", {N(id), N(10), N(20)}), 5);
  // 63.9 / 16 is 3.99 and 23.9 / 8 is 2.98, so the point is still in the last cell (3, 2).
  EXPECT_EQ(CallNum("tilemap_get_at_pixel", {N(id), N(10 + 63.9), N(20 + 23.9)}), 6);
  // The right and bottom edges are outside.
  EXPECT_EQ(CallNum("tilemap_get_at_pixel", {N(id), N(10 + 64), N(20)}), -1);
  EXPECT_EQ(CallNum("tilemap_get_cell_y_at_pixel", {N(id), N(10), N(20 + 24)}), -1);
  // Half a pixel left of the origin is -0.03 cells. Truncation alone would turn that into column
  // 0, so a negative position has to be caught separately.
  EXPECT_EQ(CallNum("tilemap_get_cell_x_at_pixel", {N(id), N(9.5), N(20)}), -1);
  // 47.5 / 16 is 2.97, which is column 2.
  EXPECT_EQ(CallNum("tilemap_get_cell_x_at_pixel", {N(id), N(10 + 3 * 16 - 0.5), N(20)}), 2);
  EXPECT_EQ(CallNum("tilemap_get_cell_y_at_pixel", {N(id), N(10), N(20 + 2 * 8 - 0.5)}), 1);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN fails every ordered comparison and has no defined conversion to an integer, so it must end
  // as -1 and not as a cell.
  EXPECT_EQ(CallNum("tilemap_get_cell_x_at_pixel", {N(id), N(nan), N(20)}), -1);
  // The layer's offset moves the mapping.
  m_layer->m_xOffset = 100;
  // The origin is now 10 + 100, so x 110 is the first column and the old x 10 lies outside.
  EXPECT_EQ(CallNum("tilemap_get_at_pixel", {N(id), N(110), N(20)}), 5);
  EXPECT_EQ(CallNum("tilemap_get_at_pixel", {N(id), N(10), N(20)}), -1);
  // Setting at a pixel: the index check, then the cell under it.
  EXPECT_EQ(CallNum("tilemap_set_at_pixel", {N(id), N(7), N(110 + 16), N(20 + 8)}), 1);
  // Pixel (126, 28) is 16 right of and 8 below the origin (110, 20), which is cell (1, 1).
  EXPECT_EQ(CallNum("tilemap_get", {N(id), N(1), N(1)}), 7);
  EXPECT_EQ(Printed("tilemap_set_at_pixel", {N(id), N(8), N(110), N(20)}),
            "tilemap_set_at_pixel() - tile index outside tile set count\n");
  // Index 1 is valid, but the pixel is outside the tilemap, so the answer is 0.
  EXPECT_EQ(CallNum("tilemap_set_at_pixel", {N(id), N(1), N(0), N(0)}), 0);
}

TEST_F(TilemapBuiltins, MissingCorruptedAndWrongKindsAreReported) {
  // A real element of another kind must be treated just like an id that does not exist.
  const int32_t sprite = Layer_AddElement(m_room, m_layer, Layer_NewElement(LAYER_ELEMENT_SPRITE), false);
  // args counts the id too, and an empty text means the function fails without printing.
  const struct {
    const char* name;
    int args;
    const char* text;
  } notFound[] = {
      {"tilemap_get", 3, "tilemap_get() - couldn't find specified tilemap\n"},
      {"tilemap_set", 4, "tilemap_set() - couldn't find specified tilemap\n"},
      {"tilemap_get_at_pixel", 3, "tilemap_get_at_pixel() - couldn't find specified tilemap\n"},
      {"tilemap_set_at_pixel", 4, "tilemap_set_at_pixel() - couldn't find specified tilemap\n"},
      {"tilemap_get_cell_x_at_pixel", 3, "tilemap_get_cell_x_at_pixel() - couldn't find specified tilemap\n"},
      {"tilemap_get_cell_y_at_pixel", 3, "tilemap_get_cell_y_at_pixel() - couldn't find specified tilemap\n"},
      {"tilemap_get_frame", 1, "tilemap_get_frame() - couldn't find specified tilemap\n"},
      {"tilemap_get_mask", 1, "tilemap_get_mask() - couldn't find specified tilemap\n"},
      {"tilemap_set_mask", 2, "tilemap_set_mask() - couldn't find specified tilemap\n"},
      {"draw_tilemap", 3, "draw_tilemap() - couldn't find specified tilemap\n"},
      {"tilemap_clear", 2, ""},
      {"tilemap_get_width", 1, ""},
      {"tilemap_set_width", 2, ""},
      {"tilemap_get_tile_width", 1, ""},
  };
  for (const auto& c : notFound)
    for (double id : {double(sprite), 999.0}) {
      std::vector<Value> args{N(id)};
      // Starts at 1 because the id already fills the first argument.
      for (int i = 1; i < c.args; ++i) args.push_back(N(0));
      EXPECT_EQ(Printed(c.name, args), c.text) << c.name;
      // A missing tilemap is at most printed; it never raises an error report, unlike the
      // corrupted ones below.
      EXPECT_EQ(Report(c.name, args), "") << c.name;
    }
  EXPECT_EQ(CallNum("tilemap_get_width", {N(sprite)}), -1);

  // A tilemap of no cells.
  TileSet(0, 8, 8, 4);
  // A width of 0 is accepted when the tilemap is made, but leaves it without cells.
  const int32_t empty = Map(0, 0, 5);
  EXPECT_EQ(Report("tilemap_get", {N(empty), N(0), N(0)}), "tilemap_get() - tilemap element corrupted");
  EXPECT_EQ(Report("tilemap_clear", {N(empty), N(0)}), "tilemap_clear() - tilemap element corrupted");
  EXPECT_EQ(Report("tilemap_get_at_pixel", {N(empty), N(0), N(0)}), "tilemap_get_at_pixel() - tilemap element corrupted");
  // The texts are compared exactly, and this one ends in a newline while the ones above do not.
  EXPECT_EQ(Report("tilemap_set_at_pixel", {N(empty), N(0), N(0), N(0)}),
            "tilemap_set_at_pixel() - tilemap element corrupted\n");
  EXPECT_EQ(Report("draw_tilemap", {N(empty), N(0), N(0)}), "draw_tilemap() - tilemap element corrupted");
  EXPECT_EQ(Printed("tilemap_set", {N(empty), N(0), N(0), N(0)}),
            "tilemap_set() - tilemap is 0 by 0, not setting anything\n");
  // A tilemap whose tile set is gone.
  const int32_t orphan = Map(9, 2, 2);
  // This tilemap has cells, so it gets past the corruption check and fails only when the tile size
  // is needed.
  EXPECT_EQ(Report("tilemap_get_cell_x_at_pixel", {N(orphan), N(0), N(0)}),
            "tilemap_get_cell_x_at_pixel() - could not find tileset for this map");
  EXPECT_EQ(Report("tilemap_set_at_pixel", {N(orphan), N(0), N(0), N(0)}),
            "tilemap_set_at_pixel() - could not find tileset for this map\n");
  // draw_tile checks its tile set and index before drawing anything.
  EXPECT_EQ(Printed("draw_tile", {N(9), N(1), N(0), N(0), N(0)}), "draw_tile() - couldn't find specified tilemap\n");
  // Without its mirror bit the word is index 4, one past the last of the four tiles.
  EXPECT_EQ(Printed("draw_tile", {N(0), N(0x10000004), N(0), N(0), N(0)}),
            "draw_tile() - tile index outside tile set count\n");
}

TEST_F(TilemapBuiltins, ResizeKeepsTheTopLeftAndClearFillsEveryCell) {
  TileSet(0, 8, 8, 100);
  const int32_t id = Map(0, 3, 2);
  // Numbers the cells 1 to 6 row by row, so cell (2, 1) holds 1 + 3 + 2 = 6.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) Call("tilemap_set", {N(id), N(1 + r * 3 + c), N(c), N(r)});
  Call("tilemap_set_width", {N(id), N(5)});
  EXPECT_EQ(CallNum("tilemap_get_width", {N(id)}), 5);
  // Each row has to be carried over by itself: one run copied into the wider grid would put 6 in
  // another cell.
  EXPECT_EQ(CallNum("tilemap_get", {N(id), N(2), N(1)}), 6);
  EXPECT_EQ(CallNum("tilemap_get", {N(id), N(4), N(1)}), 0);
  Call("tilemap_set_height", {N(id), N(0)});
  // A height of 0 is raised to 1, which drops the second row and keeps the first.
  EXPECT_EQ(CallNum("tilemap_get_height", {N(id)}), 1);
  EXPECT_EQ(CallNum("tilemap_get", {N(id), N(1), N(0)}), 2);
  Call("tilemap_set_width", {N(id), N(-3)});
  EXPECT_EQ(CallNum("tilemap_get_width", {N(id)}), 1);
  // Sizes past the cap are refused and change nothing.
  EXPECT_EQ(Report("tilemap_set_width", {N(id), N(2147483647)}), "tilemap_set_width() - tilemap size out of range");
  EXPECT_EQ(CallNum("tilemap_get_width", {N(id)}), 1);
  CLayerTilemapElement one;
  one.m_width = one.m_height = 2;
  // Called directly to show that the resize itself raises both sizes to 1, without a built-in in
  // front.
  Tilemap_Resize(&one, 0, 0);
  EXPECT_EQ(one.m_width, 1);
  EXPECT_EQ(one.m_height, 1);
  // The element belongs to no layer, so the test frees its cells.
  delete[] one.m_cells;

  Call("tilemap_set_width", {N(id), N(3)});
  Call("tilemap_clear", {N(id), N(0x90000002u)});
  // Column 2 was only just added by widening from 1 to 3, and the fill reaches it too. The word
  // keeps bits 31 and 28 and reads back unsigned.
  EXPECT_EQ(CallNum("tilemap_get", {N(id), N(2), N(0)}), 0x90000002u);
  EXPECT_EQ(CallNum("tilemap_get", {N(id), N(0), N(0)}), 0x90000002u);
}

TEST_F(TilemapBuiltins, MadeTilemapsStartEmptyAndRefuseBadSizes) {
  TileSet(0, 8, 8, 4);
  const int32_t id = Map(0, 2, 3, 4.5f, -2);
  CLayerTilemapElement* t = Element(id);
  // Stops the test here, since the pointer is dereferenced from now on.
  ASSERT_NE(t, nullptr);
  // A new tilemap's mask passes every bit except 31.
  EXPECT_EQ(t->m_mask, 0x7FFFFFFFu);
  EXPECT_TRUE(t->m_cellsOwned);
  EXPECT_EQ(CallNum("tilemap_get_x", {N(id)}), 4.5);
  EXPECT_EQ(CallNum("tilemap_get_y", {N(id)}), -2);
  Call("tilemap_x", {N(id), N(7)});
  Call("tilemap_y", {N(id), N(8)});
  EXPECT_EQ(t->m_x, 7.0f);
  EXPECT_EQ(t->m_y, 8.0f);
  // Written straight into the element; 2.5 is exact as a float, so the comparison holds.
  t->m_frame = 2.5f;
  EXPECT_EQ(CallNum("tilemap_get_frame", {N(id)}), 2.5);
  EXPECT_EQ(CallNum("tilemap_get_tile_width", {N(id)}), 8);
  const int32_t before = m_layer->m_elementCount;
  // The last two pairs have sides that fit 32 bits but products that do not: 65536 times 65536
  // wraps to 0, and 2147483647 times 2 becomes -2 as a signed number.
  for (auto size : {std::pair<double, double>{-1, 4}, {4, -1}, {65536, 65536}, {2147483647, 2}}) {
    EXPECT_EQ(Report("layer_tilemap_create", {N(1), N(0), N(0), N(0), N(size.first), N(size.second)}),
              "layer_tilemap_create() - tilemap size out of range")
        << size.first << " x " << size.second;
  }
  // A refused size leaves no element behind on the layer.
  EXPECT_EQ(m_layer->m_elementCount, before);
  // The size 1 by 1 is valid, so only the unknown layer name can cause this report.
  EXPECT_EQ(Report("layer_tilemap_create", {S("nope"), N(0), N(0), N(0), N(1), N(1)}),
            "layer_tilemap_create() - could not find specified layer in current room\n");
}

}  // namespace
