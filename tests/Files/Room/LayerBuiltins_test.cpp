// The layer built-ins: the family's registration and argument-count texts,
// creation and naming, enumeration, depth, instance membership, activation by
// layer, scripts, the target room and the forced draw depth.
#include <cmath>
#include <map>
#include <set>

#include "Files/Function/Function_Families.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/Event.h"
#include "tests/Files/Room/LayerBuiltinTest.h"

namespace {

// One expected row of the function table. The registration test checks the name and count against
// the live table, and the argument-count test derives its calls from the same rows, so a built-in
// added to the family needs a row here.
struct Registered {
  const char* name;
  // The count the table row must hold, which is not necessarily what the routine enforces:
  // layer_create is registered with 2 yet accepts 1, and six names do not check their count.
  int32_t args;
};

// Every name of the family with its argument count.
const Registered kFamily[] = {
    {"layer_get_id", 1}, {"layer_get_id_at_depth", 1}, {"layer_get_depth", 1}, {"layer_create", 2},
    {"layer_destroy", 1}, {"layer_destroy_instances", 1}, {"layer_add_instance", 2}, {"layer_has_instance", 2},
    {"layer_set_visible", 2}, {"layer_get_visible", 1}, {"layer_exists", 1}, {"layer_x", 2}, {"layer_y", 2},
    {"layer_get_x", 1}, {"layer_get_y", 1}, {"layer_hspeed", 2}, {"layer_vspeed", 2}, {"layer_get_hspeed", 1},
    {"layer_get_vspeed", 1}, {"layer_script_begin", 2}, {"layer_script_end", 2}, {"layer_shader", 2},
    {"layer_get_script_begin", 1}, {"layer_get_script_end", 1}, {"layer_get_shader", 1},
    {"layer_set_target_room", 1}, {"layer_get_target_room", 0}, {"layer_reset_target_room", 0},
    {"layer_get_all", 0}, {"layer_get_all_elements", 1}, {"layer_get_name", 1}, {"layer_depth", 2},
    {"instance_activate_layer", 1}, {"instance_deactivate_layer", 1}, {"layer_force_draw_depth", 2},
    {"layer_is_draw_depth_forced", 0}, {"layer_get_forced_depth", 0},
    // Elements.
    {"layer_get_element_type", 1}, {"layer_get_element_layer", 1}, {"layer_element_move", 2},
    {"layer_instance_get_instance", 1}, {"layer_background_get_id", 1}, {"layer_background_exists", 2},
    {"layer_background_create", 2}, {"layer_background_destroy", 1}, {"layer_background_visible", 2},
    {"layer_background_change", 2}, {"layer_background_sprite", 2}, {"layer_background_htiled", 2},
    {"layer_background_vtiled", 2}, {"layer_background_stretch", 2}, {"layer_background_yscale", 2},
    {"layer_background_xscale", 2}, {"layer_background_blend", 2}, {"layer_background_alpha", 2},
    {"layer_background_index", 2}, {"layer_background_speed", 2}, {"layer_background_get_visible", 1},
    {"layer_background_get_sprite", 1}, {"layer_background_get_htiled", 1}, {"layer_background_get_vtiled", 1},
    {"layer_background_get_stretch", 1}, {"layer_background_get_yscale", 1}, {"layer_background_get_xscale", 1},
    {"layer_background_get_blend", 1}, {"layer_background_get_alpha", 1}, {"layer_background_get_index", 1},
    {"layer_background_get_speed", 1}, {"layer_sprite_get_id", 2}, {"layer_sprite_exists", 2},
    {"layer_sprite_create", 4}, {"layer_sprite_destroy", 1}, {"layer_sprite_change", 2}, {"layer_sprite_index", 2},
    {"layer_sprite_speed", 2}, {"layer_sprite_xscale", 2}, {"layer_sprite_yscale", 2}, {"layer_sprite_angle", 2},
    {"layer_sprite_blend", 2}, {"layer_sprite_alpha", 2}, {"layer_sprite_x", 2}, {"layer_sprite_y", 2},
    {"layer_sprite_get_sprite", 1}, {"layer_sprite_get_index", 1}, {"layer_sprite_get_speed", 1},
    {"layer_sprite_get_xscale", 1}, {"layer_sprite_get_yscale", 1}, {"layer_sprite_get_angle", 1},
    {"layer_sprite_get_blend", 1}, {"layer_sprite_get_alpha", 1}, {"layer_sprite_get_x", 1},
    {"layer_sprite_get_y", 1}, {"layer_tile_exists", 2}, {"layer_tile_create", 8}, {"layer_tile_destroy", 1},
    {"layer_tile_change", 2}, {"layer_tile_xscale", 2}, {"layer_tile_yscale", 2}, {"layer_tile_blend", 2},
    {"layer_tile_alpha", 2}, {"layer_tile_x", 2}, {"layer_tile_y", 2}, {"layer_tile_region", 5},
    {"layer_tile_visible", 2}, {"layer_tile_get_sprite", 1}, {"layer_tile_get_xscale", 1},
    {"layer_tile_get_yscale", 1}, {"layer_tile_get_blend", 1}, {"layer_tile_get_alpha", 1}, {"layer_tile_get_x", 1},
    {"layer_tile_get_y", 1}, {"layer_tile_get_region", 1}, {"layer_tile_get_visible", 1},
    {"layer_tilemap_get_id", 1}, {"layer_tilemap_exists", 2}, {"layer_tilemap_create", 6},
    {"layer_tilemap_destroy", 1},
    // Tilemaps and tile words.
    {"tilemap_get_x", 1}, {"tilemap_get_y", 1}, {"tilemap_x", 2}, {"tilemap_y", 2}, {"tilemap_get_width", 1},
    {"tilemap_get_height", 1}, {"tilemap_set_width", 2}, {"tilemap_set_height", 2}, {"tilemap_get_tileset", 1},
    {"tilemap_tileset", 2}, {"tilemap_get_tile_width", 1}, {"tilemap_get_tile_height", 1}, {"tilemap_get_frame", 1},
    {"tilemap_get", 3}, {"tilemap_set", 4}, {"tilemap_get_at_pixel", 3}, {"tilemap_set_at_pixel", 4},
    {"tilemap_get_cell_x_at_pixel", 3}, {"tilemap_get_cell_y_at_pixel", 3}, {"tilemap_clear", 2},
    {"tilemap_get_mask", 1}, {"tilemap_set_mask", 2}, {"tilemap_get_global_mask", 0},
    {"tilemap_set_global_mask", 1}, {"draw_tilemap", 3}, {"draw_tile", 5}, {"tile_get_empty", 1},
    {"tile_get_index", 1}, {"tile_get_flip", 1}, {"tile_get_mirror", 1}, {"tile_get_rotate", 1},
    {"tile_set_empty", 1}, {"tile_set_index", 2}, {"tile_set_flip", 2}, {"tile_set_mirror", 2},
    {"tile_set_rotate", 2},
    {"layer_sequence_create", 4}, {"layer_sequence_destroy", 1}, {"layer_sequence_exists", 2},
    {"layer_sequence_x", 2}, {"layer_sequence_y", 2}, {"layer_sequence_get_x", 1}, {"layer_sequence_get_y", 1},
    {"layer_sequence_headpos", 2}, {"layer_sequence_get_headpos", 1}, {"layer_sequence_headdir", 2},
    {"layer_sequence_get_headdir", 1}, {"layer_sequence_speedscale", 2}, {"layer_sequence_get_speedscale", 1},
    {"layer_sequence_get_length", 1}, {"layer_sequence_get_sequence", 1}, {"layer_sequence_get_instance", 1},
    {"layer_sequence_pause", 1}, {"layer_sequence_play", 1}, {"layer_sequence_is_paused", 1},
    {"layer_sequence_is_finished", 1}, {"sequence_instance_exists", 1},
};

// The argument-count text of a built-in by the family's rules.
std::string CountText(const std::string& name) {
  // Texts that follow no pattern. They are looked up first so that they win over the prefix rules
  // below: layer_tile_exists would otherwise get the quoted layer_tile_ form. The
  // layer_background_change entry names layer_background_sprite because both names run one
  // routine, and that routine has one text. An empty text means that the call is accepted with a
  // wrong count.
  static const std::map<std::string, std::string> kOwn = {
      {"tilemap_set", "tilemap_set() - wrong number of arguments\n"},
      {"layer_create", "layer_create() - must have at least 1 argument"},
      {"layer_depth", "layer_depth() - wrong number of parameters"},
      {"layer_destroy_instances", "layer_destroy_instances() - takes one argument"},
      {"layer_get_all_elements", "layer_get_all_elements() - takes one argument"},
      {"layer_element_move", "layer_element_move() - takes two parameters"},
      {"layer_force_draw_depth", "layer_force_draw_depth() - takes two parameters"},
      {"layer_get_all", "layer_get_all() - doesn't take any arguments"},
      {"layer_get_id_at_depth", "layer_get_id_at_depth() - takes a single argument"},
      {"layer_get_name", "layer_get_name() - takes a layer name or ID"},
      {"layer_get_element_layer", "layer_get_element_layer() - takes a single parameter"},
      {"layer_get_element_type", "layer_get_element_type() - takes a single parameter"},
      {"layer_tile_exists", "layer_tile_exists() - takes one or two parameters"},
      {"layer_background_change", "layer_background_sprite() - wrong number of arguments"},
      // No argument check at all.
      {"layer_set_target_room", ""}, {"layer_get_target_room", ""}, {"layer_reset_target_room", ""},
      {"layer_is_draw_depth_forced", ""}, {"layer_get_forced_depth", ""}, {"tilemap_get_global_mask", ""},
  };
  // An empty string found here is a real answer, not a miss, so the test is on the iterator and
  // not on the text.
  if (auto it = kOwn.find(name); it != kOwn.end()) return it->second;
  // rfind with position 0 is a starts-with test. tile_get_index gives "tilemap_tile_get_index() -
  // wrong number of arguments", while tile_set_index does not match and takes the plain form at
  // the end.
  if (name.rfind("tile_get_", 0) == 0) return "tilemap_" + name + "() - wrong number of arguments";
  // The layer_tile_ names whose text carries no quotes around the name. The rest of that prefix is
  // quoted, apart from layer_tile_exists, which was answered from kOwn.
  static const std::set<std::string> kPlainTiles = {"layer_tile_create", "layer_tile_destroy", "layer_tile_region",
                                                    "layer_tile_get_region"};
  // layer_tile_alpha gives "layer_tile_alpha" in double quotes followed by (), while
  // layer_tile_create drops through to the unquoted line below.
  if (name.rfind("layer_tile_", 0) == 0 && !kPlainTiles.count(name))
    return "\"" + name + "\"() - wrong number of arguments";
  // The default form, for instance "layer_x() - wrong number of arguments", with no line break at
  // its end. A name that lands here needs no entry in the tables above.
  return name + "() - wrong number of arguments";
}

// The result before the argument check.
double StartValue(const std::string& name) {
  // Names whose result starts at 0. They are mostly yes/no questions and position or speed
  // getters, so a refused call reads as "no" or as zero. Other names start at -1, apart from the
  // one special case below.
  static const std::set<std::string> kZero = {
      "layer_exists", "layer_get_visible", "layer_get_x", "layer_get_y", "layer_get_hspeed", "layer_get_vspeed",
      "instance_activate_layer", "instance_deactivate_layer", "layer_background_exists", "layer_sprite_exists",
      "layer_tilemap_exists", "layer_tile_exists", "tilemap_set", "tilemap_set_at_pixel", "layer_sequence_exists",
      "sequence_instance_exists"};
  if (name == "layer_instance_get_instance") return -4;
  return kZero.count(name) ? 0 : -1;
}

using LayerBuiltins = LayerBuiltinTest;

// Checks the registration from both sides: the total leaves no room for an unlisted name, and the
// lookups below show that each listed name is there with its count.
TEST_F(LayerBuiltins, EveryNameIsRegisteredOnceWithItsArgumentCount) {
  // The family's own names plus the three tile-set names served by the background routines.
  EXPECT_EQ(Function_GetCount(), static_cast<int32_t>(std::size(kFamily)) + 3);
  // insert() returns false in its second member when the name is already in the set, so a name
  // registered twice fails here with its text.
  std::set<std::string> seen;
  for (int32_t i = 0; i < Function_GetCount(); ++i) {
    const char* name = nullptr;
    BuiltinRoutine routine = nullptr;
    int32_t args = -2;
    Function_GetInfo(i, &name, &routine, &args);
    EXPECT_TRUE(seen.insert(name).second) << name;
  }
  for (const Registered& r : kFamily) {
    int32_t id = -1;
    // ASSERT and not EXPECT, because the id is used on the next line to fetch a row and would
    // still be -1 if the lookup failed.
    ASSERT_TRUE(Code_Function_Find(r.name, &id)) << r.name;
    EXPECT_EQ(Function_GetRow(id)->argCount, r.args) << r.name;
  }
  // Two names of one routine.
  int32_t a = -1, b = -1;
  // The shared routine is why a wrong count given to layer_background_change is reported under the
  // name layer_background_sprite.
  Code_Function_Find("layer_background_change", &a);
  Code_Function_Find("layer_background_sprite", &b);
  EXPECT_EQ(Function_GetRow(a)->routine, Function_GetRow(b)->routine);
  for (const char* tileset : {"tileset_get_texture", "tileset_get_uvs", "tileset_get_name"}) {
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find(tileset, &id)) << tileset;
    EXPECT_EQ(Function_GetRow(id)->argCount, 1) << tileset;
  }
}

// The fixture registers the layer family alone, where the background names do not exist to compare
// with. This test therefore empties the table and fills it with everything, and the fixture's
// TearDown frees it again.
TEST_F(LayerBuiltins, InTheWholeTableTheTileSetRowsRunTheBackgroundRoutines) {
  Function_Free();
  InitTSLFunctions();
  const std::pair<const char*, const char*> kShared[] = {{"tileset_get_texture", "background_get_texture"},
                                                         {"tileset_get_uvs", "background_get_uvs"},
                                                         {"tileset_get_name", "background_get_name"}};
  for (const auto& [tileset, background] : kShared) {
    int32_t t = -1, b = -1;
    ASSERT_TRUE(Code_Function_Find(tileset, &t)) << tileset;
    ASSERT_TRUE(Code_Function_Find(background, &b)) << background;
    // Comparing the routine pointers shows that the two names share one implementation, without
    // needing a background asset or a call.
    EXPECT_EQ(Function_GetRow(t)->routine, Function_GetRow(b)->routine) << tileset;
  }
}

// Runs every row with a wrong count twice: once to catch the reported text, once to look at the
// value left in the result.
TEST_F(LayerBuiltins, WrongArgumentCountsReportTheFamilysTextsAndLeaveTheStartValue) {
  for (const Registered& r : kFamily) {
    // One argument too many (none for layer_create, which takes one or two).
    const size_t count = std::string(r.name) == "layer_create" ? 0 : static_cast<size_t>(r.args) + 1;
    // The zeros are fillers. For a routine that checks its count they are not looked at, since the
    // call is refused first.
    std::vector<Value> args;
    for (size_t i = 0; i < count; ++i) args.push_back(N(0));
    EXPECT_EQ(Report(r.name, args), CountText(r.name)) << r.name;
    // A name with an empty text has no check, so the call really ran and its result is not a start
    // value. There is nothing further to compare.
    if (CountText(r.name).empty()) continue;
    // The second call raises the same error again. The scope keeps it quiet, because the text was
    // already checked and this time the result matters.
    ErrorSuppressScope quiet;
    const Value result = Call(r.name, args);
    // The result keeps the kind it had before the call, so the check is on the kind and there is
    // no number to compare.
    if (std::string(r.name) == "layer_force_draw_depth")  // never writes its result
      EXPECT_EQ(result.v.Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
    else
      EXPECT_EQ(result.v.val, StartValue(r.name)) << r.name;
  }
  // The texts scripts see, exactly.
  EXPECT_EQ(Report("layer_depth", {N(1)}), "layer_depth() - wrong number of parameters");
  // These literals repeat some of what CountText builds, so that a mistake in its rules cannot
  // hide behind an equal mistake in the loop above.
  EXPECT_EQ(Report("layer_tile_alpha", {N(1)}), "\"layer_tile_alpha\"() - wrong number of arguments");
  EXPECT_EQ(Report("tile_get_empty", {}), "tilemap_tile_get_empty() - wrong number of arguments");
  // The line break at the end belongs to the text of this one built-in; its neighbours in the
  // family have none.
  EXPECT_EQ(Report("tilemap_set", {N(1)}), "tilemap_set() - wrong number of arguments\n");
  EXPECT_EQ(Report("layer_tile_exists", {}), "layer_tile_exists() - takes one or two parameters");
  // Three arguments raise no error: the check of layer_create is a lower bound, which is why the
  // loop above had to call it with none.
  EXPECT_EQ(Report("layer_create", {N(0), S("a"), N(1)}), "");
}

// Covers how an unnamed layer gets its name from its id, and that lookups ignore case while the
// stored spelling is kept.
TEST_F(LayerBuiltins, CreatedLayersAreNamedAfterTheirHexIdsAndFoundInAnyCase) {
  // Sets the highest id taken by room data, so the next layers get 26 and 27. In hex these are 1a
  // and 1b (26 = 1 * 16 + 10), which puts a letter in the name and makes the case checks below
  // mean something.
  Layers_SetHighestDataLayerId(25);
  const double a = CallNum("layer_create", {N(100)});
  const double b = CallNum("layer_create", {N(-5)});
  EXPECT_EQ(a, 26);
  EXPECT_EQ(b, 27);
  EXPECT_EQ(CallNum("layer_get_id", {S("_LAYER_1A")}), 26);
  EXPECT_EQ(CallNum("layer_get_id", {S("_layer_1b")}), 27);
  // The generated name is stored in lower case, although the lookup above found it through
  // "_LAYER_1A".
  EXPECT_EQ(CallText("layer_get_name", {N(26)}), "_layer_1a");
  EXPECT_EQ(CallNum("layer_get_depth", {S("_layer_1B")}), -5);
  // A given name keeps its case; a layer is named by name or id everywhere.
  const double named = CallNum("layer_create", {N(0), S("Stickers")});
  EXPECT_EQ(CallText("layer_get_name", {S("stickers")}), "Stickers");
  EXPECT_EQ(CallNum("layer_exists", {S("STICKERS")}), 1);
  EXPECT_EQ(CallNum("layer_exists", {N(named)}), 1);
  EXPECT_EQ(CallNum("layer_get_id", {S("nope")}), -1);
  // A layer made by a script call is not marked dynamic, even though it was made at run time.
  EXPECT_FALSE(Layer_FindById(m_room, static_cast<int32_t>(named))->m_dynamic);
  // A layer with no name reads as the empty string.
  CLayer* unnamed = m_room->AddLayer(3, 0, nullptr);
  EXPECT_EQ(CallText("layer_get_name", {N(unnamed->m_id)}), "");
  // Destroying.
  Call("layer_destroy", {N(a)});
  EXPECT_EQ(CallNum("layer_exists", {N(a)}), 0);
}

// Layers that the engine makes to hold an instance at a depth must stay invisible to scripts that
// list layers, while layers from the room or from layer_create are listed.
TEST_F(LayerBuiltins, EnumerationLeavesOutLayersTheEngineMadeForDepths) {
  AddObject(0, "obj");
  Link();
  CLayer* a = m_room->AddLayer(1, 50, "a");
  CLayer* b = m_room->AddLayer(2, 10, "b");
  m_room->CreateInstanceDepth(0, 0, 50, 0);  // goes to a run-time layer of depth 50
  // No listed layer has depth 70, so this depth exists through the engine's own layer alone.
  m_room->CreateInstanceDepth(0, 0, 70, 0);
  // The order is that of the layer list, lowest depth first: id 2 at depth 10, then id 1 at depth
  // 50. The two layers made for the instances are left out.
  EXPECT_EQ(Reals(Call("layer_get_all")), (std::vector<double>{2, 1}));
  EXPECT_EQ(Reals(Call("layer_get_id_at_depth", {N(50)})), (std::vector<double>{1}));
  // An engine layer does exist at 70, yet the answer equals that for depth 3, which has no layer
  // at all. "Nothing found" is an array holding -1, not an empty array.
  EXPECT_EQ(Reals(Call("layer_get_id_at_depth", {N(70)})), (std::vector<double>{-1}));
  EXPECT_EQ(Reals(Call("layer_get_id_at_depth", {N(3)})), (std::vector<double>{-1}));
  // Elements in list order.
  const int32_t s1 = Layer_AddElement(m_room, a, Layer_NewElement(LAYER_ELEMENT_SPRITE), false);
  const int32_t s2 = Layer_AddElement(m_room, a, Layer_NewElement(LAYER_ELEMENT_TILE), false);
  // The expected ids are read from the layer's own list, so the test does not depend on which end
  // new elements are added to.
  std::vector<double> expected;
  for (int32_t id : ElementIds(a)) expected.push_back(id);
  EXPECT_EQ(expected.size(), 2u);
  EXPECT_EQ(Reals(Call("layer_get_all_elements", {S("a")})), expected);
  EXPECT_NE(s1, s2);
  // A layer that exists but holds nothing gives an empty array, unlike the depth lookup above with
  // its single -1.
  EXPECT_TRUE(Reals(Call("layer_get_all_elements", {N(b->m_id)})).empty());
  // No room at all.
  g_RunRoom = nullptr;
  // Without a room layer_get_all gives the plain number -1 and not an array, while
  // layer_get_id_at_depth still wraps its -1 in one.
  EXPECT_EQ(CallNum("layer_get_all"), -1);
  EXPECT_EQ(Reals(Call("layer_get_id_at_depth", {N(50)})), (std::vector<double>{-1}));
  // The EXPECT checks above do not leave the function on failure, so the room is put back even
  // when one of them fails.
  g_RunRoom = m_room;
}

// Writes each field with one built-in and reads it back with its partner. The layer is addressed
// both as "bg" and as 5, so both ways must reach the same layer.
TEST_F(LayerBuiltins, LayerFieldsRoundTrip) {
  m_room->AddLayer(5, 0, "bg");
  Call("layer_x", {S("bg"), N(12.5)});
  Call("layer_y", {N(5), N(-3)});
  Call("layer_hspeed", {N(5), N(1.5)});
  Call("layer_vspeed", {N(5), N(-2)});
  Call("layer_shader", {N(5), N(7)});
  Call("layer_set_visible", {N(5), N(0)});
  EXPECT_EQ(CallNum("layer_get_x", {N(5)}), 12.5);
  EXPECT_EQ(CallNum("layer_get_y", {N(5)}), -3);
  EXPECT_EQ(CallNum("layer_get_hspeed", {N(5)}), 1.5);
  EXPECT_EQ(CallNum("layer_get_vspeed", {N(5)}), -2);
  EXPECT_EQ(CallNum("layer_get_shader", {N(5)}), 7);
  EXPECT_EQ(CallNum("layer_get_visible", {N(5)}), 0);
  // Missing layers: the quiet ones keep their start values.
  EXPECT_EQ(CallNum("layer_get_x", {N(99)}), 0);
  // The getters differ in what a missing layer gives: 0 for the position, -1 for the shader and
  // the scripts. These are the same values as in StartValue.
  EXPECT_EQ(CallNum("layer_get_shader", {N(99)}), -1);
  EXPECT_EQ(CallNum("layer_get_script_begin", {N(99)}), -1);
}

// These warnings go to the release console and do not raise an error. An empty text in the table
// means that the call must stay silent.
TEST_F(LayerBuiltins, MissingLayersPrintTheirWarnings) {
  const struct {
    const char* name;
    std::vector<Value> args;
    const char* text;
  } cases[] = {
      {"layer_destroy", {N(99)}, "layer_destroy() - layer not found in current room\n"},
      {"layer_get_depth", {N(99)}, "layer_get_depth() - layer not found in current room\n"},
      {"layer_depth", {N(99), N(3)}, "layer_depth() - can't find specified layer\n"},
      {"layer_set_visible", {N(99), N(1)}, "layer_set_visible() - could not find specified layer in current room\n"},
      {"layer_get_visible", {N(99)}, "layer_get_visible() - could not find specified layer in current room\n"},
      {"layer_get_all_elements", {N(99)}, "layer_get_all_elements() - can't find specified layer\n"},
      {"layer_has_instance", {S("x"), N(0)}, "layer_has_instance() - could not find specified layer in current room\n"},
      {"layer_destroy_instances", {N(99)}, "layer_destroy_instances() - can't find specified layer\n"},
      {"layer_get_name", {N(99)}, "layer_get_name() - could not find specified layer in current room\n"},
      {"layer_x", {N(99), N(1)}, ""},
      {"layer_get_id", {S("x")}, ""},
      {"instance_deactivate_layer", {N(99)}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Printed(c.name, c.args), c.text) << c.name;
  // layer_add_instance differs from the cases above: it goes through the error report, and its
  // text has no line break. No instance is created in this test either, and the complaint is about
  // the layer.
  EXPECT_EQ(Report("layer_add_instance", {N(99), N(100001)}),
            "layer_add_instance() - could not find specified layer in current room");
}

// The second argument may be an instance id or an object index, and an object also matches
// instances of its children. "Not there" is -1, not 0.
TEST_F(LayerBuiltins, HasInstanceAnswersOneOrMinusOneAndCountsChildObjects) {
  AddObject(0, "parent");
  AddObject(1, "child", 0);
  AddObject(2, "other");
  Link();
  CLayer* a = m_room->AddLayer(1, 0, "a");
  CLayer* b = m_room->AddLayer(2, 0, "b");
  CInstance* child = m_room->CreateInstanceLayer(0, 0, a, 1);
  CInstance* other = m_room->CreateInstanceLayer(0, 0, b, 2);
  EXPECT_EQ(CallNum("layer_has_instance", {N(1), N(child->m_id)}), 1);
  EXPECT_EQ(CallNum("layer_has_instance", {N(1), N(other->m_id)}), -1);
  // The instance on layer 1 is of object 1, whose parent is object 0, so asking for object 0 finds
  // it.
  EXPECT_EQ(CallNum("layer_has_instance", {N(1), N(0)}), 1);  // the parent object
  EXPECT_EQ(CallNum("layer_has_instance", {N(1), N(1)}), 1);
  // Object 2 has an instance in the room, but on layer 2. The search must stay within the layer
  // that was asked for.
  EXPECT_EQ(CallNum("layer_has_instance", {N(1), N(2)}), -1);
  EXPECT_EQ(CallNum("layer_has_instance", {N(2), N(2)}), 1);
  // An id that matches no instance prints a warning, which tells it apart from an existing
  // instance that is on another layer.
  EXPECT_EQ(Printed("layer_has_instance", {N(1), N(999999)}),
            "layer_has_instance() - could not find specified instance\n");
}

// The layer list is ordered by depth, so changing a depth has to move the layer in the list as
// well as pass the new depth on to its instances.
TEST_F(LayerBuiltins, DepthMovesTheLayerAndItsInstances) {
  AddObject(0, "obj");
  Link();
  CLayer* a = m_room->AddLayer(1, 100, "a");
  m_room->AddLayer(2, 50, "b");
  CInstance* inst = m_room->CreateInstanceLayer(0, 0, a, 0);
  CaptureConsole capture(&g_ReleaseConsole);
  // The layer already has depth 100. The call must do nothing: no depth change is recorded, and
  // layer 2 at depth 50 stays the head.
  Call("layer_depth", {N(1), N(100)});
  EXPECT_EQ(g_DepthChanges.count, 0);
  EXPECT_EQ(m_room->m_layers.head->m_id, 2);
  Call("layer_depth", {S("a"), N(10)});
  EXPECT_EQ(a->m_depth, 10);
  // Depth 10 is now below the 50 of layer 2, so the layer has moved from second place to the head.
  EXPECT_EQ(m_room->m_layers.head, a);
  EXPECT_EQ(inst->m_depth, 10.0f);
  // The new depth is in the instance at once, and the instance is also queued for the deferred
  // step that runs next.
  EXPECT_TRUE(g_DepthChanges.Contains(inst));
  // Handling the queued depth change must not treat it like an instance changing its own depth and
  // move it to another layer.
  Instance_ProcessDeferred();
  EXPECT_EQ(inst->m_layerId, 1);  // it stays on its layer
  EXPECT_EQ(capture.text, "");
}

TEST_F(LayerBuiltins, AddInstanceMovesItBetweenLayersOfTheCurrentRoom) {
  AddObject(0, "obj");
  Link();
  CLayer* a = m_room->AddLayer(1, 0, "a");
  CLayer* b = m_room->AddLayer(2, 20, "b");
  CInstance* inst = m_room->CreateInstanceLayer(0, 0, a, 0);
  Call("layer_add_instance", {S("b"), N(inst->m_id)});
  EXPECT_EQ(inst->m_layerId, 2);
  // The move takes the old element away as well as adding a new one, so the instance is not listed
  // on two layers.
  EXPECT_EQ(a->m_elementCount, 0);
  EXPECT_EQ(b->m_elementCount, 1);
  // Adding it to the layer it is on keeps its run-time layer alive.
  CInstance* alone = m_room->CreateInstanceDepth(0, 0, 300, 0);
  const int32_t own = alone->m_layerId;
  Call("layer_add_instance", {N(own), N(alone->m_id)});
  ASSERT_NE(Layer_FindById(m_room, own), nullptr);
  EXPECT_EQ(Layer_FindById(m_room, own)->m_elementCount, 1);
  EXPECT_EQ(Report("layer_add_instance", {N(1), N(999999)}),
            "layer_add_instance() - could not find specified instance");
}

// While a target room is set, lookups, creation and adding instances work on that room. OtherRoom
// puts it at index 1 of the room table.
TEST_F(LayerBuiltins, TargetRoomSendsTheBuiltinsToAnotherRoom) {
  CRoom* other = OtherRoom();
  CLayer* there = other->AddLayer(9, 0, "there");
  EXPECT_EQ(CallNum("layer_get_target_room"), -1);
  Call("layer_set_target_room", {N(1)});
  EXPECT_EQ(CallNum("layer_get_target_room"), 1);
  EXPECT_EQ(CallNum("layer_exists", {S("there")}), 1);
  // An instance id the current room does not have is accepted there.
  const int32_t before = Layers_PeekNextElementId();
  // No instance has this id. In the current room that would be an error, but for another room the
  // element just records the number.
  Call("layer_add_instance", {N(9), N(123456)});
  ASSERT_EQ(there->m_elementCount, 1);
  // The cast is valid because the element just added for an instance is the single one on this
  // layer.
  auto* e = static_cast<CLayerInstanceElement*>(there->m_elementsHead);
  EXPECT_EQ(e->m_instanceId, 123456);
  EXPECT_EQ(e->m_id, before);
  EXPECT_EQ(Layers_PeekNextElementId(), before + 1);
  // Again onto another layer there: the old element goes.
  CLayer* second = other->AddLayer(10, 5, "second");
  // The element on layer 9 has to be found through the stored instance id, as there is no instance
  // that could tell which layer it is on.
  Call("layer_add_instance", {N(10), N(123456)});
  EXPECT_EQ(there->m_elementCount, 0);
  EXPECT_EQ(second->m_elementCount, 1);
  // A layer made there belongs to that room.
  const double made = CallNum("layer_create", {N(0), S("made")});
  EXPECT_NE(Layer_FindById(other, static_cast<int32_t>(made)), nullptr);
  EXPECT_EQ(Layer_FindById(m_room, static_cast<int32_t>(made)), nullptr);
  // An index naming no room falls back to the current room.
  Call("layer_set_target_room", {N(57)});
  EXPECT_EQ(CallNum("layer_exists", {S("there")}), 0);
  Call("layer_reset_target_room");
  EXPECT_EQ(CallNum("layer_get_target_room"), -1);
}

// The depth is held within -16000 and 16000, and a fraction is dropped.
TEST_F(LayerBuiltins, ForcedDrawDepthIsClamped) {
  EXPECT_EQ(CallNum("layer_is_draw_depth_forced"), 0);
  const Value unchanged = Call("layer_force_draw_depth", {N(1), N(20000)});
  EXPECT_EQ(unchanged.v.Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(CallNum("layer_is_draw_depth_forced"), 1);
  EXPECT_EQ(CallNum("layer_get_forced_depth"), 16000);
  // The depth is stored and clamped even when the force flag is turned off, so the two values are
  // independent.
  Call("layer_force_draw_depth", {N(0), N(-20000)});
  EXPECT_EQ(CallNum("layer_is_draw_depth_forced"), 0);
  EXPECT_EQ(CallNum("layer_get_forced_depth"), -16000);
  Call("layer_force_draw_depth", {N(1), N(-300.7)});
  // The fraction is cut towards zero: -300.7 becomes -300, where rounding down would give -301.
  EXPECT_EQ(Layer_GetForcedDepth(), -300.0f);
}

// One layer with three active instances, shared by the tests of the activation walk. Destroyed or
// missing instances are imitated by elements with an id that belongs to nobody.
class LayerActivation : public LayerBuiltinTest {
 protected:
  // The base runs first because it provides the room and the table. The object must be added and
  // linked before instances of it are created.
  void SetUp() override {
    LayerBuiltinTest::SetUp();
    AddObject(0, "obj");
    Link();
    m_layer = m_room->AddLayer(1, 0, "a");
    for (int i = 0; i < 3; ++i) m_inst[i] = m_room->CreateInstanceLayer(0, 0, m_layer, 0);
  }
  // The record of activation changes is global, so it is emptied before the base fixture's own
  // teardown.
  void TearDown() override {
    g_ActivationChanges.Clear();
    LayerBuiltinTest::TearDown();
  }
  // An instance element whose instance is gone, put first or last.
  void AddEmptyElement(bool atHead) {
    auto* e = static_cast<CLayerInstanceElement*>(Layer_NewElement(LAYER_ELEMENT_INSTANCE));
    e->m_id = Layer_NextElementId();
    // An id that no instance has. m_instance is not set here, so the element has nothing a walk
    // could act on.
    e->m_instanceId = 777777;
    // The last argument chooses the end of the list: true appends at the tail, false inserts at
    // the head.
    Layer_InsertElement(m_room, m_layer, e, !atHead);
  }
  // Counts among the three instances of the fixture by their flag, independently of what the
  // change record says.
  int Deactivated() const {
    int n = 0;
    for (CInstance* i : m_inst) n += (i->m_instFlags & INSTANCE_FLAG_DEACTIVATED) ? 1 : 0;
    return n;
  }
  CLayer* m_layer = nullptr;
  CInstance* m_inst[3] = {};
};

// The empty elements at both ends would be the first thing a walk meets from either side, so it
// must step over them and still reach all three instances.
TEST_F(LayerActivation, DeactivationAndActivationWalkTheLayerAndRecordTheChanges) {
  AddEmptyElement(true);
  AddEmptyElement(false);
  EXPECT_EQ(CallNum("instance_deactivate_layer", {S("a")}), 0);
  EXPECT_EQ(Deactivated(), 3);
  EXPECT_EQ(g_ActivationChanges.count, 3);
  // Cleared so that the second count covers the activation alone and would not read 6.
  g_ActivationChanges.Clear();
  EXPECT_EQ(CallNum("instance_activate_layer", {N(1)}), 0);
  EXPECT_EQ(Deactivated(), 0);
  EXPECT_EQ(g_ActivationChanges.count, 3);
}

// Fixes a behaviour that is easy to break: the walk ends at an instance that needs no change,
// instead of skipping it and going on.
TEST_F(LayerActivation, AWalkStopsAtTheFirstInstanceAlreadyInTheWantedState) {
  // The head of the list is the newest instance.
  CInstance* first = static_cast<CLayerInstanceElement*>(m_layer->m_elementsHead)->m_instance;
  // Set directly on the instance, which leaves the change record empty. The walk then stops at the
  // head, so one instance is deactivated and the count stays 0.
  first->SetDeactivated(true);
  Call("instance_deactivate_layer", {N(1)});
  EXPECT_EQ(Deactivated(), 1);
  EXPECT_EQ(g_ActivationChanges.count, 0);
  // Back to all three being active, so the activation walk below finds nothing to change.
  first->SetDeactivated(false);
  CInstance* last = static_cast<CLayerInstanceElement*>(m_layer->m_elementsTail)->m_instance;
  Call("instance_activate_layer", {N(1)});  // the tail one is active: nothing
  EXPECT_EQ(g_ActivationChanges.count, 0);
  EXPECT_FALSE(last->m_instFlags & INSTANCE_FLAG_DEACTIVATED);
}

// The destroy event of one instance takes the other one with it, so the list changes while the
// layer is being worked through. Each instance must still get its event exactly once.
TEST_F(LayerBuiltins, DestroyInstancesDestroysOnlyTheInstancesOfTheLayer) {
  AddObject(0, "obj");
  CInstance* victims[2] = {};
  // The destroy event of one instance destroys the other one on the layer.
  On(0, EVENT_DESTROY, 0, "destroy", [&](CInstance* self, CInstance*) {
    // The lambda holds the array by reference because it is filled after the object is linked.
    // Empty slots, the instance itself and those already flagged as deleted are skipped, which
    // keeps the two events from calling each other without end.
    for (CInstance* v : victims)
      if (v && v != self && !(v->m_instFlags & INSTANCE_FLAG_DELETED)) Instance_DestroyTargets(v, v, v->m_id, true);
  });
  Link();
  CLayer* a = m_room->AddLayer(1, 0, "a");
  victims[0] = m_room->CreateInstanceLayer(0, 0, a, 0);
  // Added between the two instances to show that clearing the layer leaves other kinds of element
  // in place.
  const int32_t sprite = Layer_AddElement(m_room, a, Layer_NewElement(LAYER_ELEMENT_SPRITE), false);
  victims[1] = m_room->CreateInstanceLayer(0, 0, a, 0);
  Call("layer_destroy_instances", {S("a")});
  EXPECT_EQ(Log(), "destroy destroy");
  EXPECT_TRUE(victims[0]->m_instFlags & INSTANCE_FLAG_DELETED);
  EXPECT_TRUE(victims[1]->m_instFlags & INSTANCE_FLAG_DELETED);
  EXPECT_EQ(ElementIds(a), std::vector<int32_t>{sprite});
}

// The event calls layer_destroy on the layer that is being emptied. The layer has to survive that,
// or the rest of the work would run on freed memory.
TEST_F(LayerBuiltins, ADestroyEventCannotFreeTheLayerWhoseInstancesAreBeingDestroyed) {
  AddObject(0, "obj");
  On(0, EVENT_DESTROY, 0, "destroy", [&](CInstance*, CInstance*) { Call("layer_destroy", {N(1)}); });
  Link();
  CLayer* a = m_room->AddLayer(1, 0, "a");
  m_room->CreateInstanceLayer(0, 0, a, 0);
  // With a second instance the work must go on after the first event has already tried to destroy
  // the layer.
  m_room->CreateInstanceLayer(0, 0, a, 0);
  Call("layer_destroy_instances", {N(1)});
  EXPECT_EQ(Log(), "destroy destroy");
  // The same pointer is still found under id 1, so the layer was kept and not destroyed and made
  // anew.
  EXPECT_EQ(Layer_FindById(m_room, 1), a);
  EXPECT_EQ(a->m_elementCount, 0);
  // The mark must not stay on the layer once the call is over, since the layer lives on.
  EXPECT_FALSE(a->m_deleting);
}

// Scripts that belong to a layer run on one shared instance, which is made when a script that can
// run is set and not before.
TEST_F(LayerBuiltins, ScriptsAreStoredAndARunnableOneMakesTheSharedInstance) {
  m_room->AddLayer(1, 0, "a");
  // Drops an instance left from earlier, so the null check below tells something about this call.
  Layer_DestroyScriptInstance();
  Call("layer_script_begin", {N(1), N(-1)});
  EXPECT_EQ(g_LayerScriptInstance, nullptr);
  // Index 3 counts as a script that can run, where -1 did not, so this call makes the instance.
  Call("layer_script_end", {N(1), N(3)});
  EXPECT_NE(g_LayerScriptInstance, nullptr);
  EXPECT_EQ(CallNum("layer_get_script_end", {N(1)}), 3);
  EXPECT_EQ(CallNum("layer_get_script_begin", {N(1)}), -1);
  // A string that is no number is stored, then raises the type error.
  EXPECT_NE(Report("layer_script_begin", {N(1), S("abc")}), "");
  EXPECT_EQ(CallText("layer_get_script_begin", {N(1)}), "abc");
  // The instance is global, so the test removes the one it made.
  Layer_DestroyScriptInstance();
}

}  // namespace
