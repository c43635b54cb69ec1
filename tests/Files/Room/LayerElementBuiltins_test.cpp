// The layer element built-ins: kinds, layers and moves of any element, and
// the create, exists, find, set and get families of backgrounds, sprites,
// tiles and tilemaps, with their defaults and value conversions.
#include "Files/TimeLine/Sequence_Main.h"
#include "tests/Files/Room/LayerBuiltinTest.h"

namespace {

// Fixture with two layers in the current room: id 1 "Ground" at depth 0 and id 2 "Sky" at depth
// 10. The tests reach them by id or by name through the script built-ins, and use the pointers
// below to look at the engine's own lists behind those calls.
class LayerElementBuiltins : public LayerBuiltinTest {
 protected:
  void SetUp() override {
    LayerBuiltinTest::SetUp();
    m_layer = m_room->AddLayer(1, 0, "Ground");
    m_other = m_room->AddLayer(2, 10, "Sky");
  }
  // Makes a background on layer 1 and returns its element id, which the getters and setters take
  // as their first argument.
  int32_t Background(double sprite = 3) { return Int(Call("layer_background_create", {N(1), N(sprite)})); }
  // The arguments are layer 1, x 10, y 20 and the sprite. The defaults test reads these numbers
  // back, so changing them here breaks it.
  int32_t Sprite(double sprite = 4) { return Int(Call("layer_sprite_create", {N(1), N(10), N(20), N(sprite)})); }
  int32_t Tile() {
    // Layer 1, x 5, y 6, sprite 7, then the region 8, 9, 10, 11. The numbers after the layer all
    // differ, so two swapped arguments would show in the getters.
    return Int(Call("layer_tile_create", {N(1), N(5), N(6), N(7), N(8), N(9), N(10), N(11)}));
  }
  // Built-ins hand ids back as script numbers; the cast makes them int32_t for the engine's own
  // look-ups.
  static int32_t Int(const Value& v) { return static_cast<int32_t>(Num(v)); }
  CLayer* m_layer = nullptr;
  CLayer* m_other = nullptr;
};

// Each element is made with the fewest arguments and then read through its getters, so the tables
// pin what a script sees when it sets nothing else.
TEST_F(LayerElementBuiltins, MadeElementsTakeTheirKindsDefaults) {
  const int32_t bg = Background();
  const struct {
    const char* getter;
    double value;
  } backgroundDefaults[] = {
      {"layer_background_get_visible", 1}, {"layer_background_get_sprite", 3}, {"layer_background_get_htiled", 0},
      {"layer_background_get_vtiled", 0},  {"layer_background_get_xscale", 1}, {"layer_background_get_yscale", 1},
      {"layer_background_get_stretch", 0}, {"layer_background_get_blend", -1}, {"layer_background_get_alpha", 1},
      {"layer_background_get_index", 0},   {"layer_background_get_speed", 1},
  };
  // The getter's name is streamed into the failure message, because a failing row of the table
  // would otherwise show just two numbers.
  for (const auto& d : backgroundDefaults) EXPECT_EQ(CallNum(d.getter, {N(bg)}), d.value) << d.getter;
  const int32_t sp = Sprite();
  // The blend of 4294967295 is 0xFFFFFFFF read as unsigned. The background table above expects -1,
  // which is the same 32 bits read as signed.
  const struct {
    const char* getter;
    double value;
  } spriteDefaults[] = {
      {"layer_sprite_get_sprite", 4}, {"layer_sprite_get_index", 0},  {"layer_sprite_get_speed", 1},
      {"layer_sprite_get_xscale", 1}, {"layer_sprite_get_yscale", 1}, {"layer_sprite_get_angle", 0},
      {"layer_sprite_get_blend", 4294967295.0}, {"layer_sprite_get_alpha", 1}, {"layer_sprite_get_x", 10},
      {"layer_sprite_get_y", 20},
  };
  for (const auto& d : spriteDefaults) EXPECT_EQ(CallNum(d.getter, {N(sp)}), d.value) << d.getter;
  const int32_t tile = Tile();
  EXPECT_EQ(CallNum("layer_tile_get_sprite", {N(tile)}), 7);
  // The region comes back as one array, in the order the four numbers were given to
  // layer_tile_create.
  EXPECT_EQ(Reals(Call("layer_tile_get_region", {N(tile)})), (std::vector<double>{8, 9, 10, 11}));
  EXPECT_EQ(CallNum("layer_tile_get_visible", {N(tile)}), 1);
  EXPECT_EQ(CallNum("layer_tile_get_x", {N(tile)}), 5);
  EXPECT_EQ(CallNum("layer_tile_get_y", {N(tile)}), 6);
  EXPECT_EQ(CallNum("layer_tile_get_blend", {N(tile)}), 4294967295.0);
  // Made in the current room, their run-time parts are built at once.
  EXPECT_EQ(m_layer->m_elementCount, 3);
  // The three elements counted above are walked from the head, so one left unbuilt fails whichever
  // kind it is.
  for (CLayerElementBase* e = m_layer->m_elementsHead; e; e = e->m_next) EXPECT_TRUE(e->m_built);
  // "nope" names neither layer. The texts are compared whole: the background's message ends
  // without a newline, while those of the sprite and the tile end with one.
  EXPECT_EQ(Report("layer_background_create", {S("nope"), N(0)}),
            "layer_background_create() - could not find specified layer in current room");
  EXPECT_EQ(Report("layer_sprite_create", {S("nope"), N(0), N(0), N(0)}),
            "layer_sprite_create() - could not find specified layer in current room\n");
  EXPECT_EQ(Printed("layer_tile_create", {S("nope"), N(0), N(0), N(0), N(0), N(0), N(0), N(0)}),
            "layer_tile_create() - could not find specified layer in current room\n");
}

// A getter given a wrong id does not fail; it returns a fixed value of its own. These values need
// not match the defaults of a made element: a background's sprite is -1 here, and its blend is 0
// instead of -1.
TEST_F(LayerElementBuiltins, GettersOfMissingOrOtherKindsGiveTheirDefaults) {
  const int32_t tile = Tile();
  const struct {
    const char* getter;
    double value;
  } defaults[] = {
      {"layer_background_get_visible", 1}, {"layer_background_get_sprite", -1}, {"layer_background_get_htiled", 0},
      {"layer_background_get_xscale", 1},  {"layer_background_get_blend", 0},   {"layer_background_get_index", -1},
      {"layer_sprite_get_sprite", -1},     {"layer_sprite_get_index", -1},      {"layer_sprite_get_speed", 0},
      {"layer_sprite_get_xscale", 1},      {"layer_sprite_get_yscale", 1},      {"layer_sprite_get_blend", 0},
      {"layer_sprite_get_x", 0},           {"layer_instance_get_instance", -4}, {"tilemap_get_x", -1},
  };
  // Two wrong ids go through each row: the tile, which exists but is of another kind than the
  // getters listed, and 999, which names no element. Both must give the same answer.
  for (const auto& d : defaults)
    for (double id : {double(tile), 999.0}) EXPECT_EQ(CallNum(d.getter, {N(id)}), d.value) << d.getter;
  // The tile getters need an element of another kind too, so they are asked about a sprite.
  const int32_t sp = Sprite();
  EXPECT_EQ(CallNum("layer_tile_get_sprite", {N(sp)}), -1);
  EXPECT_EQ(CallNum("layer_tile_get_xscale", {N(sp)}), 1);
  // The fallback is the plain number -1, not an array, so it is read with CallNum where a real
  // region is read with Reals.
  EXPECT_EQ(CallNum("layer_tile_get_region", {N(sp)}), -1);
  // A tile that is not found counts as hidden, whereas the table above has a background that is
  // not found count as visible.
  EXPECT_EQ(CallNum("layer_tile_get_visible", {N(sp)}), 0);
  // A background element without its record.
  auto* bare = static_cast<CLayerBackgroundElement*>(Layer_NewElement(LAYER_ELEMENT_BACKGROUND));
  // Added directly instead of through layer_background_create, so that m_background is not filled
  // in.
  const int32_t id = Layer_AddElement(m_room, m_layer, bare, false);
  EXPECT_EQ(CallNum("layer_background_get_visible", {N(id)}), 1);
  // With no record there is nowhere to store 0.5; the call must leave the element alone and not
  // follow the null pointer.
  Call("layer_background_alpha", {N(id), N(0.5)});
  // The answer is 0: neither the 0.5 just passed nor the 1 that a made background starts with.
  EXPECT_EQ(CallNum("layer_background_get_alpha", {N(id)}), 0);
}

// Values are written and read back through the script functions. The special conversions come
// first, then a table of plain round trips whose results the last check relies on.
TEST_F(LayerElementBuiltins, SettersReadTheirValuesByTheirOwnRules) {
  const int32_t bg = Background();
  const int32_t sp = Sprite();
  const int32_t tile = Tile();
  // Blends: the background reads back signed, sprites and tiles unsigned.
  Call("layer_sprite_blend", {N(sp), N(4294967295.0)});
  EXPECT_EQ(CallNum("layer_sprite_get_blend", {N(sp)}), 4294967295.0);
  // 0xFF0000 is 16711680, which fits a signed 32-bit number, so the signed getter returns it
  // unchanged.
  Call("layer_background_blend", {N(bg), N(0xFF0000)});
  EXPECT_EQ(CallNum("layer_background_get_blend", {N(bg)}), 0xFF0000);
  // The fraction is cut off: 255.7 is stored as 255, where rounding would give 256.
  Call("layer_tile_blend", {N(tile), N(255.7)});
  EXPECT_EQ(CallNum("layer_tile_get_blend", {N(tile)}), 255);
  // -1 is stored as 0xFFFFFFFF, and the tile's unsigned getter returns that as 4294967295.
  Call("layer_tile_blend", {N(tile), N(-1)});
  EXPECT_EQ(CallNum("layer_tile_get_blend", {N(tile)}), 4294967295.0);
  // A tile shows for any value that is not 0; a background only above one half.
  Call("layer_tile_visible", {N(tile), N(0)});
  EXPECT_EQ(CallNum("layer_tile_get_visible", {N(tile)}), 0);
  Call("layer_tile_visible", {N(tile), N(0.25)});
  EXPECT_EQ(CallNum("layer_tile_get_visible", {N(tile)}), 1);
  // The same 0.25 that showed the tile hides the background. A new background is visible, so
  // reading 0 also proves that the setter wrote something.
  Call("layer_background_visible", {N(bg), N(0.25)});
  EXPECT_EQ(CallNum("layer_background_get_visible", {N(bg)}), 0);
  // One routine under two names.
  Call("layer_background_change", {N(bg), N(11)});
  EXPECT_EQ(CallNum("layer_background_get_sprite", {N(bg)}), 11);
  // A second number, 12, is used because a name that did nothing would leave the 11 from the call
  // before.
  Call("layer_background_sprite", {N(bg), N(12)});
  EXPECT_EQ(CallNum("layer_background_get_sprite", {N(bg)}), 12);
  // For backgrounds and sprites the values differ from the defaults, so a setter that does nothing
  // fails its row. The fractions are halves and quarters, which a float holds exactly, so the
  // results can be compared with EXPECT_EQ.
  const struct {
    const char* setter;
    const char* getter;
    int32_t id;
    double value;
  } roundTrips[] = {
      {"layer_background_htiled", "layer_background_get_htiled", bg, 1},
      {"layer_background_vtiled", "layer_background_get_vtiled", bg, 1},
      {"layer_background_stretch", "layer_background_get_stretch", bg, 1},
      {"layer_background_xscale", "layer_background_get_xscale", bg, 2.5},
      {"layer_background_yscale", "layer_background_get_yscale", bg, -1},
      {"layer_background_alpha", "layer_background_get_alpha", bg, 0.25},
      {"layer_background_index", "layer_background_get_index", bg, 3.5},
      {"layer_background_speed", "layer_background_get_speed", bg, 0.5},
      {"layer_sprite_change", "layer_sprite_get_sprite", sp, 9},
      {"layer_sprite_index", "layer_sprite_get_index", sp, 1.5},
      {"layer_sprite_speed", "layer_sprite_get_speed", sp, 2},
      {"layer_sprite_xscale", "layer_sprite_get_xscale", sp, 3},
      {"layer_sprite_yscale", "layer_sprite_get_yscale", sp, 4},
      {"layer_sprite_angle", "layer_sprite_get_angle", sp, 90},
      {"layer_sprite_alpha", "layer_sprite_get_alpha", sp, 0.5},
      {"layer_sprite_x", "layer_sprite_get_x", sp, -7},
      {"layer_sprite_y", "layer_sprite_get_y", sp, 8.5},
      {"layer_tile_change", "layer_tile_get_sprite", tile, 2},
      {"layer_tile_x", "layer_tile_get_x", tile, 1.5},
      {"layer_tile_y", "layer_tile_get_y", tile, 2.5},
      {"layer_tile_xscale", "layer_tile_get_xscale", tile, 2},
      {"layer_tile_yscale", "layer_tile_get_yscale", tile, 3},
      {"layer_tile_alpha", "layer_tile_get_alpha", tile, 0.75},
  };
  for (const auto& r : roundTrips) {
    // These setters return -1 even when they succeed, so a script cannot take -1 from them as a
    // sign of failure.
    EXPECT_EQ(CallNum(r.setter, {N(r.id), N(r.value)}), -1) << r.setter;
    EXPECT_EQ(CallNum(r.getter, {N(r.id)}), r.value) << r.setter;
  }
  // The region is set in one call, the four numbers following the element id.
  Call("layer_tile_region", {N(tile), N(1), N(2), N(3), N(4)});
  EXPECT_EQ(Reals(Call("layer_tile_get_region", {N(tile)})), (std::vector<double>{1, 2, 3, 4}));
  // A setter of another kind touches nothing.
  Call("layer_sprite_x", {N(tile), N(99)});
  // 1.5 is what the layer_tile_x row of the table left behind; changing that row changes this
  // number too.
  EXPECT_EQ(CallNum("layer_tile_get_x", {N(tile)}), 1.5);
}

// The first half asks whether an id exists with a given kind on a given layer. The second half
// goes the other way, from a layer to an element's id, which works through element names.
TEST_F(LayerElementBuiltins, ExistsAndFindByKindAndLayer) {
  const int32_t bg = Background();
  const int32_t sp = Sprite();
  // The layer argument may be a name or an id, and a name matches without regard to case: "ground"
  // finds "Ground".
  EXPECT_EQ(CallNum("layer_background_exists", {S("ground"), N(bg)}), 1);
  // The sprite is on this layer, but the kind must match as well.
  EXPECT_EQ(CallNum("layer_background_exists", {S("ground"), N(sp)}), 0);
  EXPECT_EQ(CallNum("layer_sprite_exists", {N(1), N(sp)}), 1);
  // Right kind, wrong layer: the sprite is on layer 1.
  EXPECT_EQ(CallNum("layer_sprite_exists", {N(2), N(sp)}), 0);
  // A layer that does not exist gives 0, just like an element that is not there.
  EXPECT_EQ(CallNum("layer_sprite_exists", {N(99), N(sp)}), 0);
  EXPECT_EQ(Printed("layer_tilemap_exists", {N(99), N(sp)}), "layer_tilemap_exists() - specified tilemap not found\n");
  // The tile family: one argument asks the whole room about any kind.
  EXPECT_EQ(CallNum("layer_tile_exists", {N(sp)}), 1);
  // With a layer as first argument the element has to be a tile, so the sprite that was accepted
  // above is refused.
  EXPECT_EQ(CallNum("layer_tile_exists", {N(1), N(sp)}), 0);
  const int32_t tile = Tile();
  EXPECT_EQ(CallNum("layer_tile_exists", {N(1), N(tile)}), 1);
  // The form with one argument still needs a real element id.
  EXPECT_EQ(CallNum("layer_tile_exists", {N(999)}), 0);
  // Elements named after their layer, as room data names them.
  auto* fromData = static_cast<CLayerTilemapElement*>(Layer_NewElement(LAYER_ELEMENT_TILEMAP));
  // The layer is called "Sky" too, and that equality is what layer_tilemap_get_id searches for.
  // Without the name the element would not be found.
  fromData->m_name = "Sky";
  const int32_t mapId = Layer_AddElement(m_room, m_other, fromData, false);
  EXPECT_EQ(CallNum("layer_tilemap_get_id", {S("sky")}), mapId);
  TileSet(0, 8, 8, 1);
  // Layer 1 now holds a tilemap, but one made by script does not carry the layer's name, so the
  // look-up below gives -1.
  Call("layer_tilemap_create", {N(1), N(0), N(0), N(0), N(1), N(1)});
  EXPECT_EQ(CallNum("layer_tilemap_get_id", {N(1)}), -1);
  EXPECT_EQ(Printed("layer_tilemap_get_id", {N(99)}), "layer_tilemap_get_id() - specified tilemap not found\n");
  auto* named = static_cast<CLayerBackgroundElement*>(Layer_NewElement(LAYER_ELEMENT_BACKGROUND));
  named->m_name = "Ground";
  const int32_t namedId = Layer_AddElement(m_room, m_layer, named, false);
  // Layer 1 holds two backgrounds, and the answer is the one named after the layer, not the one
  // Background() made.
  EXPECT_EQ(CallNum("layer_background_get_id", {N(1)}), namedId);
  EXPECT_EQ(CallNum("layer_background_get_id", {N(2)}), -1);  // the Sky element is a tilemap
  auto* sprite = static_cast<CLayerSpriteElement*>(Layer_NewElement(LAYER_ELEMENT_SPRITE));
  // The sprite look-up takes an element name of its own, so this name need not equal the layer's.
  sprite->m_name = "Sun";
  const int32_t sunId = Layer_AddElement(m_room, m_other, sprite, false);
  // "sun" finds "Sun": element names ignore case as layer names do.
  EXPECT_EQ(CallNum("layer_sprite_get_id", {S("Sky"), S("sun")}), sunId);
  // Layer 2 does have an element called "Sky", but it is the tilemap, and the look-up wants a
  // sprite.
  EXPECT_EQ(CallNum("layer_sprite_get_id", {S("Sky"), S("Sky")}), -1);
}

// The destroy functions go by element id and do not check the kind. What happens to the emptied
// layer depends on whether it was made dynamically.
TEST_F(LayerElementBuiltins, DestroyRemovesAnyKindAndAnEmptiedRuntimeLayer) {
  const int32_t sp = Sprite();
  // A sprite is destroyed through the background's function on purpose.
  Call("layer_background_destroy", {N(sp)});
  EXPECT_EQ(Layer_FindElement(m_room, sp, nullptr), nullptr);
  EXPECT_EQ(m_layer->m_elementCount, 0);
  EXPECT_EQ(m_room->m_layers.layerMap.count(1), 1u);  // a room layer stays
  CLayer* dyn = Layer_CreateDynamic(m_room, 500);
  // The id is saved now because the layer goes away with its last element, after which dyn must
  // not be read.
  const int32_t dynId = dyn->m_id;
  const int32_t tile = Layer_AddElement(m_room, dyn, Layer_NewElement(LAYER_ELEMENT_TILE), false);
  Call("layer_tile_destroy", {N(tile)});
  // The tile was its only element, so the dynamic layer was dropped with it.
  EXPECT_EQ(Layer_FindById(m_room, dynId), nullptr);
  Call("layer_tilemap_destroy", {N(12345)});  // nothing there: nothing happens
}

TEST_F(LayerElementBuiltins, KindLayerAndMoves) {
  const int32_t bg = Background();
  const int32_t sp = Sprite();
  EXPECT_EQ(CallNum("layer_get_element_type", {N(bg)}), LAYER_ELEMENT_BACKGROUND);
  EXPECT_EQ(CallNum("layer_get_element_type", {N(sp)}), LAYER_ELEMENT_SPRITE);
  EXPECT_EQ(CallNum("layer_get_element_layer", {N(sp)}), 1);
  // -4 is the answer for an element that holds no instance, the same as for an unknown id.
  EXPECT_EQ(CallNum("layer_instance_get_instance", {N(bg)}), -4);
  // Moving to the layer it is on changes nothing and prints nothing.
  const std::vector<int32_t> order = ElementIds(m_layer);
  EXPECT_EQ(Printed("layer_element_move", {N(sp), N(1)}), "");
  EXPECT_EQ(ElementIds(m_layer), order);
  Call("layer_element_move", {N(sp), N(2)});
  EXPECT_EQ(CallNum("layer_get_element_layer", {N(sp)}), 2);
  // The Sky layer was empty before, so the moved sprite is its only element.
  EXPECT_EQ(ElementIds(m_other), std::vector<int32_t>{sp});
  // A missing target and a missing element have messages of their own, so both ids are tried
  // separately.
  EXPECT_EQ(Printed("layer_element_move", {N(sp), N(99)}), "layer_element_move() - can't find target layer\n");
  EXPECT_EQ(Printed("layer_element_move", {N(999), N(1)}), "layer_element_move() - can't find specified element\n");
  EXPECT_EQ(Printed("layer_get_element_type", {N(999)}), "layer_get_element_type() - can't find specified element\n");
  EXPECT_EQ(Printed("layer_get_element_layer", {N(999)}),
            "layer_get_element_layer() - can't find specified element\n");
  // An instance element moved takes its instance along.
  AddObject(0, "obj");
  Link();
  CInstance* inst = m_room->CreateInstanceLayer(0, 0, m_layer, 0);
  // An instance's element is put at the head of its layer, in front of the background left there,
  // so the head is the one just made.
  const int32_t ie = m_layer->m_elementsHead->m_id;
  EXPECT_EQ(CallNum("layer_instance_get_instance", {N(ie)}), inst->m_id);
  Call("layer_element_move", {N(ie), N(2)});
  // The instance stores its layer id itself, apart from the element, so the move has to update
  // both.
  EXPECT_EQ(inst->m_layerId, 2);
  // In the new layer it again goes to the head, in front of the sprite moved there earlier.
  EXPECT_EQ(m_other->m_elementsHead->m_id, ie);
  // No room at all.
  g_RunRoom = nullptr;
  EXPECT_EQ(Printed("layer_get_element_type", {N(bg)}), "layer_get_element_type() - room is invalid\n");
  EXPECT_EQ(Printed("layer_get_element_layer", {N(bg)}), "layer_get_element_layer() - room is invalid\n");
  EXPECT_EQ(Printed("layer_element_move", {N(bg), N(1)}), "layer_element_move() - room is invalid\n");
  EXPECT_EQ(CallNum("layer_tile_exists", {N(bg)}), 0);
  // Put back before TearDown runs.
  g_RunRoom = m_room;
}

// With a target room set, the layer functions work on that room instead of the current one, for
// creating as well as for reading.
TEST_F(LayerElementBuiltins, ElementsMadeInAnotherRoomWaitForItToBeEntered) {
  CRoom* other = OtherRoom();
  CLayer* there = other->AddLayer(7, 0, "There");
  Call("layer_set_target_room", {N(1)});
  // "there" is a layer of the other room alone, so getting a valid id shows that the name was
  // looked up in the target room.
  const int32_t sp = Int(Call("layer_sprite_create", {S("there"), N(1), N(2), N(3)}));
  EXPECT_GE(sp, 0);
  // ASSERT, because the next line reads the head element and would crash on an empty layer.
  ASSERT_EQ(there->m_elementCount, 1);
  EXPECT_FALSE(there->m_elementsHead->m_built);
  // The getter follows the target room too and finds the y of 2 given above.
  EXPECT_EQ(CallNum("layer_sprite_get_y", {N(sp)}), 2);
  Call("layer_reset_target_room");
  // Back in the current room the id is unknown, so the getter falls back to its 0.
  EXPECT_EQ(CallNum("layer_sprite_get_y", {N(sp)}), 0);
}

// A sequence element refers to an instance kept by g_SequenceManager. The test steers that
// instance through the element's id and also looks at it directly.
TEST_F(LayerElementBuiltins, SequenceElementsSteerTheirInstances) {
  // The manager is global, so it is emptied here and again at the end to keep sequences from
  // leaking between tests.
  g_SequenceManager.Clear();
  CSequence* seq = g_SequenceManager.AddSequence();
  // The length is the upper limit for the head position and the start for playing backwards below.
  seq->length = 60;
  const int32_t e = Int(Call("layer_sequence_create", {N(1), N(100), N(50), N(seq->index)}));
  ASSERT_GE(e, 0);
  EXPECT_EQ(CallNum("layer_sequence_exists", {N(1), N(e)}), 1);
  EXPECT_EQ(CallNum("layer_sequence_get_x", {N(e)}), 100);
  // This query is given the sequence's index, not the element id; the next index up has no
  // instance.
  EXPECT_EQ(CallNum("sequence_instance_exists", {N(seq->index)}), 1);
  EXPECT_EQ(CallNum("sequence_instance_exists", {N(seq->index + 1)}), 0);
  EXPECT_EQ(CallNum("layer_sequence_get_length", {N(e)}), 60);
  // Head positions are clamped to the range 0 to 60: -1 becomes 0, 1000 becomes 60, and 12.5 is
  // kept with its fraction.
  const struct {
    double set, want;
  } heads[] = {{-1, 0}, {1000, 60}, {12.5, 12.5}};
  for (const auto& h : heads) {
    Call("layer_sequence_headpos", {N(e), N(h.set)});
    EXPECT_EQ(CallNum("layer_sequence_get_headpos", {N(e)}), h.want) << h.set;
  }
  // Only the sign is kept, as -1 or 1, and 0 leaves the direction as it was. The rows therefore
  // depend on their order: 0 reads back -1 after -3, but 1 after 0.5.
  const struct {
    double set, want;
  } dirs[] = {{-3, -1}, {0, -1}, {0.5, 1}, {0, 1}};
  for (const auto& d : dirs) {
    Call("layer_sequence_headdir", {N(e), N(d.set)});
    EXPECT_EQ(CallNum("layer_sequence_get_headdir", {N(e)}), d.want) << d.set;
  }
  // A missing element: the direction's default is 1, the others -1.
  EXPECT_EQ(CallNum("layer_sequence_get_headdir", {N(9999)}), 1);
  EXPECT_EQ(CallNum("layer_sequence_get_headpos", {N(9999)}), -1);
  // The element exists but is a sprite; the setter reports this, unlike the sprite setter tried on
  // a tile above.
  EXPECT_EQ(Printed("layer_sequence_x", {N(Sprite()), N(5)}),
            "layer_sequence_x() - invalid sequence element specified\n");

  Call("layer_sequence_pause", {N(e)});
  EXPECT_EQ(CallNum("layer_sequence_is_paused", {N(e)}), 1);
  Call("layer_sequence_play", {N(e)});
  EXPECT_EQ(CallNum("layer_sequence_is_paused", {N(e)}), 0);
  // Playing a finished instance that runs backwards starts it at its length minus 1.
  auto* element = static_cast<CLayerSequenceElement*>(Layer_FindElement(m_room, e, nullptr));
  // The element stores an id, not a pointer, so the instance is fetched from the manager.
  CSequenceInstance* inst = g_SequenceManager.GetInstance(element->m_instanceId);
  ASSERT_NE(inst, nullptr);
  // The finished state is set by hand, which saves running the sequence to its end.
  inst->finished = true;
  inst->headDirection = -1;
  Call("layer_sequence_play", {N(e)});
  EXPECT_FALSE(inst->finished);
  // Length 60 minus 1 is 59.
  EXPECT_EQ(inst->headPosition, 59.0f);
  const Value got = Call("layer_sequence_get_sequence", {N(e)});
  // The sequence comes back to the script as an object, not as its index.
  EXPECT_EQ(got.v.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  Call("layer_sequence_destroy", {N(e)});
  EXPECT_EQ(CallNum("layer_sequence_exists", {N(1), N(e)}), 0);
  g_SequenceManager.Clear();
}

}  // namespace
