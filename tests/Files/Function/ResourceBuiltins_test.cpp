// The resource family as scripts call it: the registered rows of both room
// models, the asset lookup, and the rows of each asset kind over the real
// asset tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Files/Background/Background_Main.h"
#include "Files/Code/Array.h"
#include "Files/Code/Constants.h"
#include "Files/Code/Error.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_Families.h"
#include "Files/Graphics/Bitmap.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/IO/FileAccess.h"
#include "Files/Tags/TagManager.h"
#include "Files/Function/Function_Resource.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Platform/EngineSettings.h"
#include "support/CaptureConsole.h"
#include "support/CompiledGameFixture.h"
#include "support/TempFolder.h"
#include "tests/Files/Function/BuiltinTestUtil.h"

namespace {

// Runs the resource built-ins by name against the live sprite, background, object, room and path
// tables. SetUp empties the function table, registers the family in layer mode and resets those
// tables, so the first asset a test adds has index 0. Tests then make assets directly or through
// the built-ins, call rows with CallBuiltinNamed, and compare the result, the reported error or
// the captured console text with the table's state. The derived fixtures add folders or a chain of
// objects and call this SetUp first. Layer mode and the tables are global, so TearDown puts them
// back.
class ResourceBuiltins : public BuiltinTest {
 protected:
  void SetUp() override {
    fixture::ResetEngine();
    fixture::Attach();
    // Set before registering, because the mode decides which rows enter the table.
    g_LayerMode = true;
    Function_Free();
    Function_Resource_Register();
    Sprite_Clear();
    Background_Clear();
    ObjectRegistry_Init();
    Room_Init();
    Path_Init();
  }
  void TearDown() override {
    BuiltinTest::TearDown();
    Sprite_Clear();
    Background_Clear();
    ObjectRegistry_Free();
    Room_Clear();
    Path_Free();
    fixture::ResetEngine();
    // Other tests share this global, so layer mode does not outlast the test that set it.
    g_LayerMode = false;
  }

  // The text of the error the call reports ("(no error)" when none).
  std::string ErrorOf(const char* name, std::vector<RValue> args) {
    // The flag is cleared before the call, so an error from an earlier call cannot be taken for
    // this one. Suppression is switched off again before the text is read.
    g_ErrorSuppress = true;
    g_ErrorRaised = false;
    RValue r = CallBuiltinNamed(name, std::move(args));
    // The result is released here even when the call failed, since the caller sees only the text.
    RValue_Clear(&r);
    g_ErrorSuppress = false;
    return g_ErrorRaised ? Error_LastReportText() : "(no error)";
  }
  // An array value kept until the end of the test.
  RValue Array(const std::vector<RValue>& items) {
    // The returned value and the one kept in m_keep refer to the same array, so a test passes it
    // on without releasing it. The store is sized before the items are copied in, because they are
    // written by index.
    RValue v;
    RValue_Init(&v);
    RefDynamicArrayOfRValue* a = Array_MakeIn(&v, nullptr);
    Array_Resize(a, static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) RValue_Copy(&a->m_items[i], &items[i]);
    m_keep.push_back(v);
    return v;
  }
  // A sprite whose frames are owned images of the given sizes.
  static int32_t SpriteWithFrames(const std::vector<std::pair<int, int>>& sizes, int32_t width, int32_t height) {
    // The frame sizes and the sprite's own size are separate arguments, so a test can build a
    // sprite whose frames are larger or smaller than it is. Frame i is created with the value
    // 0x0000FF00 + i, which keeps the images distinct.
    const int32_t index = Sprite_AddEmpty();
    CSprite* s = Sprite_Data(index);
    for (size_t i = 0; i < sizes.size(); ++i)
      s->m_frameImages.push_back(new CBitmap32(sizes[i].first, sizes[i].second, 0x0000FF00u + uint32_t(i)));
    s->m_frameCount = static_cast<int32_t>(sizes.size());
    s->m_width = width;
    s->m_height = height;
    return index;
  }
};

// ---------------------------------------------------------------------------
// Registration.

TEST_F(ResourceBuiltins, RowsOfBothRoomModelsWithTheirArgumentCounts) {
  // name/count; a trailing L is registered only in layer mode, G only outside it.
  const char* const kRows[] = {
      "sprite_name/1", "sprite_get_name/1", "sprite_exists/1", "sprite_get_number/1", "sprite_get_width/1",
      "sprite_get_height/1", "sprite_get_transparent/1", "sprite_get_smooth/1", "sprite_get_preload/1",
      "sprite_get_xoffset/1", "sprite_get_yoffset/1", "sprite_get_bbox_mode/1", "sprite_get_bbox_left/1",
      "sprite_get_bbox_right/1", "sprite_get_bbox_top/1", "sprite_get_bbox_bottom/1", "sprite_get_precise/1",
      "sprite_collision_mask/9", "sprite_set_cache_size/2", "sprite_set_cache_size_ext/3", "font_set_cache_size/2",
      "sprite_get_tpe/2", "sprite_set_offset/3", "sprite_set_bbox_mode/2", "sprite_set_bbox/5",
      "sprite_set_precise/2", "sprite_set_alpha_from_sprite/2", "sprite_add/6", "sprite_create_from_screen/8",
      "sprite_add_from_screen/7", "sprite_create_from_surface/9", "sprite_add_from_surface/8", "sprite_replace/7",
      "sprite_add_sprite/1", "sprite_replace_sprite/2", "sprite_save_strip/2", "sprite_delete/1",
      "sprite_duplicate/1", "sprite_assign/2", "sprite_merge/2", "sprite_save/3", "sprite_prefetch/1",
      "sprite_prefetch_multi/1", "sprite_flush/1", "sprite_flush_multi/1", "sprite_set_speed/3L",
      "sprite_get_speed_type/1L", "sprite_get_speed/1L",
      "background_name/1", "background_get_name/1", "background_exists/1", "background_get_width/1",
      "background_get_height/1", "background_get_transparent/1", "background_get_smooth/1",
      "background_get_preload/1", "background_set_alpha_from_background/2", "background_create_color/3",
      "background_create_colour/3", "background_replace/4", "background_create_from_screen/6",
      "background_create_from_surface/7", "background_create_gradient/5", "background_add/3",
      "background_add_background/1", "background_replace_background/2", "background_delete/1",
      "background_duplicate/1", "background_assign/2", "background_save/2", "background_prefetch/1",
      "background_prefetch_multi/1", "background_flush/1", "background_flush_multi/1",
      "font_name/1", "font_get_name/1", "font_exists/1", "font_get_fontname/1", "font_get_size/1",
      "font_get_bold/1", "font_get_italic/1", "font_get_first/1", "font_get_last/1", "font_add_enable_aa/1",
      "font_add_get_enable_aa/0", "font_add/6", "font_add_sprite/4", "font_add_sprite_ext/4",
      "font_replace_sprite/5", "font_replace_sprite_ext/5", "font_delete/1", "font_set_dynamic_texture_size/1",
      "font_get_dynamic_texture_size/0",
      "object_name/1", "object_get_name/1", "object_exists/1", "object_get_sprite/1", "object_get_solid/1",
      "object_get_visible/1", "object_get_depth/1G", "object_set_depth/2G", "object_get_persistent/1",
      "object_get_mask/1", "object_get_parent/1", "object_get_physics/1", "object_is_ancestor/2",
      "object_set_sprite/2", "object_set_solid/2", "object_set_visible/2", "object_set_persistent/2",
      "object_set_mask/2", "object_set_parent/2", "object_set_collisions/2", "object_add/0", "object_delete/1",
      "object_event_clear/3", "object_event_add/4",
      "script_exists/1", "script_get_name/1", "script_get_text/1", "script_execute/-1",
      "timeline_name/1", "timeline_max_moment/1",
      "sound_name/1", "sound_get_name/1", "sound_exists/1", "sound_get_kind/1", "sound_get_preload/1",
      "sound_discard/1", "sound_restore/1", "sound_add/3", "sound_replace/4", "sound_delete/1", "audio_delete/1",
      "path_name/1", "path_shift/3",
      "room_name/1", "room_get_name/1", "room_exists/1", "room_set_width/2", "room_set_height/2",
      "room_set_caption/2", "room_set_persistent/2", "room_set_code/2", "room_set_background_color/3",
      "room_set_background_colour/3", "room_set_background/12", "room_set_view/16G", "room_set_viewport/7L",
      "room_get_viewport/2L", "room_set_view_enabled/2", "room_add/0", "room_duplicate/1", "room_assign/2",
      "room_instance_add/4", "room_instance_clear/1", "room_tile_add/9", "room_tile_add_ext/12",
      "room_tile_clear/1", "room_get_camera/2L", "room_set_camera/3L",
      "asset_get_index/1", "asset_get_type/1", "asset_get_tags/1", "asset_has_tags/2", "asset_has_any_tag/2",
      "asset_remove_tags/2", "tag_get_asset_ids/2", "tag_get_assets/1", "asset_add_tags/2", "asset_clear_tags/1",
      "texture_is_ready/1L", "texture_prefetch/1L", "texture_flush/1L", "texturegroup_get_textures/1L",
      "texturegroup_get_sprites/1L", "texturegroup_get_fonts/1L", "texturegroup_get_tilesets/1L",
      "texture_debug_messages/1L",
  };
  // The table is rebuilt for each mode after the flag is set, because registration reads the flag
  // and existing rows do not change with it.
  for (const bool layer : {true, false}) {
    SCOPED_TRACE(layer ? "layer mode" : "legacy");
    g_LayerMode = layer;
    Function_Free();
    Function_Resource_Register();
    std::map<std::string, int32_t> rows;
    for (int32_t i = 0; i < Function_GetCount(); ++i) {
      const BuiltinFunction* row = Function_GetRow(i);
      // emplace reports false for a name already in the map, which is how a row registered twice
      // shows up.
      EXPECT_TRUE(rows.emplace(row->name, row->argCount).second) << "registered twice: " << row->name;
    }
    int32_t previous = -1;
    for (const char* text : kRows) {
      // A row such as "sprite_set_speed/3L" loses its L and splits at the slash into the name
      // sprite_set_speed and the count 3. A row without a letter ends in a digit, which matches
      // neither mode, so it is expected in both.
      std::string entry = text;
      const char mode = entry.back();
      if (mode == 'L' || mode == 'G') entry.pop_back();
      const size_t slash = entry.rfind('/');
      const std::string name = entry.substr(0, slash);
      const bool expected = mode == 'L' ? layer : mode == 'G' ? !layer : true;
      int32_t id = -1;
      // The lookup must agree in both directions: a row that belongs to the other mode has to be
      // absent, not merely unused. The assert stops the test, since a failed lookup leaves no id
      // to compare.
      ASSERT_EQ(Code_Function_Find(name.c_str(), &id), expected) << name;
      if (!expected) continue;
      EXPECT_EQ(rows[name], std::stoi(entry.substr(slash + 1))) << name;
      // Rows with these four prefixes are checked for name and count but left out of the order
      // test. The remaining names must have strictly rising ids in the order listed above.
      if (name.rfind("timeline_", 0) != 0 && name.rfind("path_", 0) != 0 && name.rfind("asset_", 0) != 0 &&
          name.rfind("tag_", 0) != 0) {
        EXPECT_GT(id, previous) << name << " out of the family's order";
        // Updated only for rows that take part in the order test, so a skipped row cannot move the
        // mark.
        previous = id;
      }
    }
  }
}

TEST_F(ResourceBuiltins, StartUpRegistersTheFamily) {
  // Starts from an empty table and goes through the start-up call, so a family left out of it is
  // noticed even though SetUp registers it directly.
  Function_Free();
  InitTSLFunctions();
  int32_t id = -1;
  for (const char* name : {"sprite_get_width", "background_exists", "font_get_size", "object_is_ancestor",
                           "script_execute", "sound_exists", "room_tile_add_ext", "asset_get_index"})
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
}

// ---------------------------------------------------------------------------
// Asset lookup and tags.

TEST_F(ResourceBuiltins, AssetLookupByNameFollowsTheKindOrder) {
  // The names made for new assets are predictable, which lets the scripts below be given the same
  // ones to set up collisions.
  Sprite_AddEmpty();                     // "__newsprite0"
  Room_Add();                            // "__newroom0"
  ASSERT_TRUE(fixture::LoadScripts({
      {true, "tsl_Script_mover", fixture::kScriptFoo},
      {true, "__newsprite0", fixture::kScriptBar},  // shares the sprite's name
      {true, "__newroom0", fixture::kScriptBar},    // shares the room's name
  }));
  // A script's index is 100000 plus its place in the loaded list, so the third one, __newroom0, is
  // 100002. Its second script would be 100001, but that name belongs to a sprite too and answers 0
  // with type 1. Index and type must come from the same match.
  struct Case {
    const char* name;
    double index, type;
  } cases[] = {
      {"mover", 100000, 6},        // a script by its name without the prefix
      {"__newsprite0", 0, 1},      // sprites come before scripts
      {"__newroom0", 100002, 6},   // scripts before rooms
      {"nothing here", -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Num(CallBuiltinNamed("asset_get_index", {S(c.name)})), c.index) << c.name;
    EXPECT_EQ(Num(CallBuiltinNamed("asset_get_type", {S(c.name)})), c.type) << c.name;
  }
  // A name that is only a constant gives the constant's value.
  Code_Constant_Init();
  RValue expected{};
  ASSERT_TRUE(Code_Constant_GetValue("bm_add", &expected));
  // The expected number is read from the constant table, so this checks the lookup path and not
  // one particular value.
  EXPECT_EQ(Num(CallBuiltinNamed("asset_get_index", {S("bm_add")})), expected.val);
  // The type lookup does not take a constant for an asset: the same name that has an index above
  // has no type here.
  EXPECT_EQ(Num(CallBuiltinNamed("asset_get_type", {S("bm_add")})), -1);
  Code_Constant_Free();
  EXPECT_STREQ(Resource_GetAssetName(100000, ASSET_SCRIPT), "mover");
  EXPECT_STREQ(Resource_GetAssetName(0, ASSET_ROOM), "__newroom0");
  // Both ways of missing give null: an index with no sprite, and a type number that is no known
  // kind, even with index 0.
  EXPECT_EQ(Resource_GetAssetName(3, ASSET_SPRITE), nullptr);
  EXPECT_EQ(Resource_GetAssetName(0, 9), nullptr);
}

TEST_F(ResourceBuiltins, AssetIndexPrefersAnAssetToAConstantOfTheSameName) {
  // The constants are loaded first, so the name c_red exists twice by the time the object with
  // index 7 is inserted.
  Code_Constant_Init();
  auto* object = new CObject(7);
  object->SetName("c_red");
  ObjectRegistry_Insert(object);
  EXPECT_EQ(Num(CallBuiltinNamed("asset_get_index", {S("c_red")})), 7);
  // c_blue belongs to no asset, so the lookup goes on to the constants and returns the colour's
  // value.
  EXPECT_EQ(Num(CallBuiltinNamed("asset_get_index", {S("c_blue")})), 0xFF0000);
  Code_Constant_Free();
}

TEST_F(ResourceBuiltins, TagRowsCheckTheirArguments) {
  Sprite_AddEmpty();
  CaptureConsole release(&g_ReleaseConsole);
  RValue empty;
  RValue_Init(&empty);
  Array_MakeIn(&empty, nullptr);  // no element store
  // Kept like the arrays made by Array(), because the call does not take over its arguments.
  m_keep.push_back(empty);
  EXPECT_EQ(Num(CallBuiltinNamed("asset_has_tags", {S("__newsprite0"), empty})), 0);
  // An array without elements is a console message and the answer 0, not a raised error, unlike
  // the argument errors below.
  EXPECT_EQ(release.text, "asset_has_tag: array parameter 2 invalid\n");
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* error;
  };
  // An asset given by number needs its type as a third argument, since index 3 could belong to
  // several kinds, while a name finds its type by lookup. The argument lists reach the built-ins
  // as written, so these counts are checked by the built-ins themselves. The messages are compared
  // whole, including the spelling asset_has_tag.
  const std::vector<Case> cases = {
      {"asset_has_tags", {R(3), S("tag")}, "asset_has_tag() - asset type argument is required"},
      {"asset_has_tags", {R(3)}, "asset_has_tag() - wrong number of arguments"},
      {"asset_has_any_tag", {R(3), S("tag")}, "asset_has_any_tag() - asset type argument is required"},
      {"asset_remove_tags", {R(3), S("a"), R(1), R(2)}, "asset_remove_tags() - wrong number of arguments"},
      {"asset_get_tags", {}, "asset_get_tags() - wrong number of arguments"},
      {"asset_get_tags", {R(3)}, "asset_get_tags() - asset type argument is required"},
      {"tag_get_asset_ids", {S("a")}, "tag_get_asset_ids() - wrong number of arguments"},
      {"tag_get_assets", {S("a"), R(1)}, "tag_get_assets() - wrong number of arguments"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.name, c.args), c.error) << c.name;
  // Tags added by name are found by name, by index and by tag.
  EXPECT_EQ(Num(CallBuiltinNamed("asset_add_tags", {S("__newsprite0"), S("hero")})), 1);
  // Index 0 with type 1 is the same sprite that was tagged by name, and the tag may come in an
  // array as well as alone.
  EXPECT_EQ(Num(CallBuiltinNamed("asset_has_tags", {R(0), Array({S("hero")}), R(1)})), 1);
  EXPECT_EQ(Reals(CallBuiltinNamed("tag_get_asset_ids", {S("hero"), R(1)})), std::vector<double>{0});
  RValue names = CallBuiltinNamed("tag_get_assets", {S("hero")});
  ASSERT_EQ(names.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
  // Asserted before the first item is read, because an empty array would have none.
  ASSERT_EQ(names.pArray->m_length, 1);
  EXPECT_STREQ(RValue_GetString(&names.pArray->m_items[0]), "__newsprite0");
  // The array was handed to the test as a result, so the test releases it.
  RValue_Clear(&names);
  EXPECT_EQ(Num(CallBuiltinNamed("asset_remove_tags", {S("__newsprite0"), S("hero")})), 1);
  EXPECT_EQ(Num(CallBuiltinNamed("asset_has_any_tag", {S("__newsprite0"), S("hero")})), 0);
  // Tags sit in a table that the fixture's TearDown does not reset itself, so they are cleared
  // here for the next test.
  Tag_Reset();
}

TEST_F(ResourceBuiltins, TextureGroupsByName) {
  CaptureConsole release(&g_ReleaseConsole);
  // An unknown group is not a raised error: readiness answers 0 with a message, and a listing
  // answers an empty array. Leaving the name out altogether does raise one.
  EXPECT_EQ(Num(CallBuiltinNamed("texture_is_ready", {S("missing")})), 0);
  EXPECT_EQ(release.text, "texture_is_ready(): Texture group missing not found\n");
  EXPECT_EQ(Reals(CallBuiltinNamed("texturegroup_get_sprites", {S("missing")})), std::vector<double>{});
  EXPECT_EQ(ErrorOf("texturegroup_get_fonts", {}), "texturegroup_get_fonts() - needs the name of the texture group");
  // A slot answers from its device copy's resident flag.
  const uint32_t px = 0xFFFFFFFFu;
  const int slot = GR_Texture_CreateFromPixels(1, 1, reinterpret_cast<const uint8_t*>(&px), 4);
  ASSERT_GE(slot, 0);
  // The flag is changed on the texture entry directly, so both answers can be tested without
  // depending on when an upload happens.
  GR_D3DTexture* texture = GR_Texture_GetEntry(slot)->texture;
  ASSERT_NE(texture, nullptr);
  texture->flags &= ~GR_TEXF_UNPACKED;
  EXPECT_EQ(Num(CallBuiltinNamed("texture_is_ready", {R(slot)})), 0);
  texture->flags |= GR_TEXF_UNPACKED;
  EXPECT_EQ(Num(CallBuiltinNamed("texture_is_ready", {R(slot)})), 1);
  // A number that is no slot answers 0, the same as a texture that is not ready.
  EXPECT_EQ(Num(CallBuiltinNamed("texture_is_ready", {R(slot + 50)})), 0);
  GR_Texture_Free(slot);
  // The level is stored in the global while the call itself answers -1, so the result says nothing
  // about the level set.
  EXPECT_EQ(Num(CallBuiltinNamed("texture_debug_messages", {R(2)})), -1);
  EXPECT_EQ(g_TextureDebugMessages, 2);
  // The level is global and would otherwise carry over into later tests.
  g_TextureDebugMessages = 0;
}

// ---------------------------------------------------------------------------
// Sprites.

TEST_F(ResourceBuiltins, SpriteGettersOfMissingSpritesAnswerMinusOne) {
  // The sprite is made and then deleted, so the getters are asked about an index that was valid a
  // moment ago and not one that never existed.
  const int32_t s = SpriteWithFrames({{4, 4}}, 4, 4);
  EXPECT_EQ(Num(CallBuiltinNamed("sprite_get_precise", {R(s)})), 1);
  EXPECT_EQ(Num(CallBuiltinNamed("sprite_delete", {R(s)})), 1);
  for (const char* name : {"sprite_get_precise", "sprite_get_number", "sprite_get_width", "sprite_get_transparent",
                           "sprite_get_bbox_bottom", "sprite_delete", "sprite_duplicate"})
    EXPECT_EQ(Num(CallBuiltinNamed(name, {R(s)})), -1) << name;
  // The name and the existence test do not follow the -1 rule: one answers a marker text, the
  // other 0.
  EXPECT_EQ(Text(CallBuiltinNamed("sprite_get_name", {R(s)})), "<undefined>");
  EXPECT_EQ(Num(CallBuiltinNamed("sprite_exists", {R(s)})), 0);
}

TEST_F(ResourceBuiltins, SpriteReplaceAndAddTakeOnlyTheirForms) {
  const int32_t s = SpriteWithFrames({{4, 4}}, 4, 4);
  // The row is listed with seven arguments, so eight fit no accepted form. The call must fail
  // before it touches the sprite, which the unchanged width shows.
  std::vector<RValue> eight = {R(s), S("x.png"), R(1), R(0), R(0), R(0), R(0), R(0)};
  EXPECT_EQ(Num(CallBuiltinNamed("sprite_replace", eight)), -1);
  EXPECT_EQ(Num(CallBuiltinNamed("sprite_get_width", {R(s)})), 4);  // untouched
  // Seven arguments of the add form are neither the short nor the long form.
  EXPECT_EQ(Num(CallBuiltinNamed("sprite_add", {S("x.png"), R(1), R(0), R(0), R(0), R(0), R(0)})), -1);
  // A refused sprite_add must not leave an empty entry behind, so the count stays at the one
  // sprite made above.
  EXPECT_EQ(Sprite_Count(), 1);
}

TEST_F(ResourceBuiltins, SpriteBoxAndPreciseSetters) {
  const int32_t s = SpriteWithFrames({{4, 4}}, 4, 4);
  CallBuiltinNamed("sprite_set_bbox", {R(s), R(1), R(1), R(2), R(2)});  // mode 0: the box stays
  EXPECT_EQ(Num(CallBuiltinNamed("sprite_get_bbox_right", {R(s)})), Sprite_Data(s)->m_bboxRight);
  // Guards the comparison before it, which would also hold if the setter had written 2 into the
  // sprite.
  EXPECT_NE(Sprite_Data(s)->m_bboxRight, 2);
  // Mode 2 lets the box be set by hand. The same setter that had no effect in mode 0 now stores
  // its values, the last argument being the bottom, 3.
  CallBuiltinNamed("sprite_set_bbox_mode", {R(s), R(2)});
  CallBuiltinNamed("sprite_set_bbox", {R(s), R(1), R(1), R(2), R(3)});
  EXPECT_EQ(Num(CallBuiltinNamed("sprite_get_bbox_bottom", {R(s)})), 3);
  CallBuiltinNamed("sprite_set_offset", {R(s), R(2), R(1)});
  EXPECT_EQ(Num(CallBuiltinNamed("sprite_get_xoffset", {R(s)})), 2);
  // The kind is switched by hand on a sprite that has no collision masks. That combination blocks
  // turning precise collision on, but turning it off is still allowed.
  Sprite_Data(s)->m_kind = SPRITE_KIND_VECTOR;
  EXPECT_EQ(ErrorOf("sprite_set_precise", {R(s), R(1)}),
            "sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated");
  EXPECT_EQ(ErrorOf("sprite_set_precise", {R(s), R(0)}), "(no error)");
  EXPECT_EQ(Num(CallBuiltinNamed("sprite_get_precise", {R(s)})), 0);
}

TEST_F(ResourceBuiltins, SpriteCopiesRefuseOtherKinds) {
  const int32_t a = SpriteWithFrames({{2, 2}}, 2, 2), b = SpriteWithFrames({{2, 2}}, 2, 2);
  // Both calls are given index 9, which does not exist: once as the source and once as the
  // destination. Either end missing gives the same message.
  EXPECT_EQ(ErrorOf("sprite_assign", {R(a), R(9)}), "Cannot assign to or from non-existing sprite");
  EXPECT_EQ(ErrorOf("sprite_merge", {R(9), R(a)}), "Cannot merge to or from non-existing sprite");
  Sprite_Data(b)->m_kind = SPRITE_KIND_SKELETON;
  EXPECT_EQ(ErrorOf("sprite_merge", {R(a), R(b)}),
            "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite");
  // Now the destination is a vector sprite and the source still a skeleton one. Both are
  // unsupported, and the message names the vector destination, so that check is the one that
  // answers.
  Sprite_Data(a)->m_kind = SPRITE_KIND_VECTOR;
  EXPECT_EQ(ErrorOf("sprite_assign", {R(a), R(b)}),
            "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite");
  EXPECT_EQ(ErrorOf("sprite_duplicate", {R(a)}), "sprite_duplicate: not supported for vector sprites");
  // The kinds were changed only on paper, so they go back to bitmap before TearDown clears the
  // sprites.
  Sprite_Data(a)->m_kind = Sprite_Data(b)->m_kind = SPRITE_KIND_BITMAP;
}

TEST_F(ResourceBuiltins, SpriteFlushMultiSkipsMissingSprites) {
  const int32_t a = SpriteWithFrames({{2, 2}}, 2, 2), b = SpriteWithFrames({{2, 2}}, 2, 2);
  CaptureConsole release(&g_ReleaseConsole);
  // The missing 77 is reported and passed over, and the call still answers 0 after going through
  // the rest of the array.
  EXPECT_EQ(Num(CallBuiltinNamed("sprite_flush_multi", {Array({R(a), R(77), R(b)})})), 0);
  EXPECT_EQ(release.text, "sprite_flush_multi: Sprite id 77 not found\n");
  release.text.clear();
  // A wrong type inside the array is reported with its position, and the call still answers 0. A
  // parameter that is no array at all, as in the next call, answers -1.
  EXPECT_EQ(Num(CallBuiltinNamed("sprite_prefetch_multi", {Array({S("x")})})), 0);
  EXPECT_EQ(release.text, "sprite_prefetch_multi: array entry 0 has wrong type\n");
  release.text.clear();
  EXPECT_EQ(Num(CallBuiltinNamed("sprite_flush_multi", {R(a)})), -1);
  EXPECT_EQ(release.text, "sprite_flush_multi: parameter should be array of sprite indices\n");
  release.text.clear();
  Sprite_Data(b)->m_kind = SPRITE_KIND_VECTOR;  // ends the call: later entries are not reached
  EXPECT_EQ(Num(CallBuiltinNamed("sprite_flush_multi", {Array({R(b), R(77)})})), -1);
  // The id in the message is 1 because b was the second sprite added. No line about 77 follows,
  // which shows that the loop ended at the vector sprite.
  EXPECT_EQ(release.text, "sprite_flush_multi: not supported for vector sprites (sprite id 1)\n");
  release.text.clear();
  EXPECT_EQ(Num(CallBuiltinNamed("sprite_flush", {R(77)})), 0);
  EXPECT_EQ(release.text, "sprite_flush: Sprite id 77 not found\n");
  // Put back so that TearDown clears the sprite as the bitmap sprite it was made as.
  Sprite_Data(b)->m_kind = SPRITE_KIND_BITMAP;
}

// Adds a temporary folder to the resource tests, with program and save folders under it and the
// folder itself as the working one. Files written by the built-ins are then checked on disk,
// either by size through PngSize or by existence. The folder settings are global, so the earlier
// ones are kept in m_folders and restored afterwards.
class ResourceSaves : public ResourceBuiltins {
 protected:
  void SetUp() override {
    ResourceBuiltins::SetUp();
    // Read before File_SetFolders replaces them, in the order in which TearDown passes them back.
    m_folders[0] = File_ProgramFolder();
    m_folders[1] = File_SaveFolder();
    m_folders[2] = File_WorkingDirectory();
    File_SetFolders(root.Text() + "program/", root.Text() + "save/", root.Text());
  }
  void TearDown() override {
    File_SetFolders(m_folders[0], m_folders[1], m_folders[2]);
    ResourceBuiltins::TearDown();
  }
  // The size of a PNG written into the save area; 0 x 0 when there is none.
  std::pair<int, int> PngSize(const std::string& name) const {
    if (!root.Exists("save/" + name)) return {0, 0};
    const std::string png = root.ReadFile("save/" + name);
    // PNG stores numbers with the highest byte first, so the bytes 0, 0, 0, 9 read as 9. The cast
    // to uint8_t keeps bytes above 127 from being sign-extended.
    auto word = [&](size_t at) {
      return int(uint8_t(png[at]) << 24 | uint8_t(png[at + 1]) << 16 | uint8_t(png[at + 2]) << 8 | uint8_t(png[at + 3]));
    };
    // The width sits at byte 16 and the height at 20, after the 8-byte signature and the header
    // chunk's length and type. A file too short to hold them gives -1 x -1, which keeps it apart
    // from a missing file's 0 x 0.
    return png.size() > 24 ? std::pair<int, int>{word(16), word(20)} : std::pair<int, int>{-1, -1};
  }
  TempFolder root;
  std::string m_folders[3];
};

TEST_F(ResourceSaves, FramesAreSavedAtTheirOwnSize) {
  // A merged frame larger than the sprite, and one smaller.
  const int32_t s = SpriteWithFrames({{4, 3}, {9, 7}, {2, 1}}, 4, 3);
  // Frame 1 is 9 x 7 in a 4 x 3 sprite and is written at 9 x 7, so a single save follows the frame
  // and not the sprite.
  CallBuiltinNamed("sprite_save", {R(s), R(1), S("one.png")});
  EXPECT_EQ(PngSize("one.png"), (std::pair<int, int>{9, 7}));
  CallBuiltinNamed("sprite_save_strip", {R(s), S("strip.png")});
  // A strip gives each of the three frames a cell of the sprite's size, so it is 3 * 4 = 12 wide
  // and 3 high, whatever the frames measure.
  EXPECT_EQ(PngSize("strip.png"), (std::pair<int, int>{12, 3}));
  // Names outside the save area are refused.
  CallBuiltinNamed("sprite_save_strip", {R(s), S("../out.png")});
  // From the save folder, ../out.png would land directly in root, so that is where the file must
  // not appear.
  EXPECT_FALSE(root.Exists("out.png"));
}

// A tile set (or sprite) added from an absolute path gets one answer: read
// from the program folder silently, even for a game without a save area, or
// refused with the message when no place allows the path.
TEST_F(ResourceSaves, ImagesFromAbsolutePathsLoadOrAreRefusedNotBoth) {
  // The saved strip serves as a real picture of 4 x 3 that can be copied to both places.
  const int32_t s = SpriteWithFrames({{4, 3}}, 4, 3);
  CallBuiltinNamed("sprite_save_strip", {R(s), S("strip.png")});
  // File_SetFolders only names the program folder, so it is created before a file is copied into
  // it.
  std::filesystem::create_directories(root.Path() / "program");
  std::filesystem::copy_file(root.Path() / "save" / "strip.png", root.Path() / "program" / "tiles.png");
  TempFolder outside;
  std::filesystem::copy_file(root.Path() / "save" / "strip.png", outside.Path() / "tiles.png");
  // The same picture is reached by two absolute paths, one inside the program folder and one in an
  // unrelated folder, so the place is the only difference.
  struct Case {
    std::string path;
    bool loads;
  } cases[] = {{root.Text() + "program/tiles.png", true}, {outside.Text() + "tiles.png", false}};
  // No save area (a game without a name), the program folder the working one.
  File_SetFolders(root.Text() + "program/", "", root.Text() + "program/");
  for (const Case& c : cases) {
    // A new capture for each path keeps the refusal message of one case out of the other's text.
    CaptureConsole release(&g_ReleaseConsole);
    const double background = Num(CallBuiltinNamed("background_add", {S(c.path), R(0), R(0)}));
    const double sprite = Num(CallBuiltinNamed("sprite_add", {S(c.path), R(1), R(0), R(0), R(0), R(0)}));
    EXPECT_EQ(background >= 0, c.loads) << c.path;
    EXPECT_EQ(sprite >= 0, c.loads) << c.path;
    if (c.loads) {
      EXPECT_EQ(Num(CallBuiltinNamed("background_get_width", {R(background)})), 4) << c.path;
    }
    // One comparison covers both outcomes: a path that loads must leave no refusal message, and a
    // path that is refused must leave one.
    EXPECT_EQ(release.text.find("not allowing file operation") == std::string::npos, c.loads) << release.text;
  }
}

TEST_F(ResourceSaves, SpritesAddedFromSavedStrips) {
  const int32_t s = SpriteWithFrames({{4, 3}, {4, 3}}, 4, 3);
  CallBuiltinNamed("sprite_save_strip", {R(s), S("strip.png")});
  // Two frames of 4 x 3 make a strip of 8 x 3. The frame counts below divide this width, so the
  // test stops if it is wrong.
  ASSERT_EQ(PngSize("strip.png"), (std::pair<int, int>{8, 3}));
  // Two frames split the 8 pixels into 4 each, and one frame keeps all 8. The counts 0, -3 and
  // 100000 cannot be taken as given, yet they still produce a sprite with at least one frame.
  struct Case {
    double frames;
    double width;  // -1: no sprite
  } cases[] = {{2, 4}, {1, 8}, {0, 8}, {-3, 8}, {100000, 1}};
  for (const Case& c : cases) {
    const double added = Num(CallBuiltinNamed("sprite_add", {S("strip.png"), R(c.frames), R(0), R(0), R(0), R(0)}));
    ASSERT_GE(added, 0) << c.frames;
    EXPECT_GE(Num(CallBuiltinNamed("sprite_get_number", {R(added)})), 1) << c.frames;
    // The width column is compared for the counts 2 and 1; the other rows check that a sprite with
    // a frame results.
    if (c.frames == 2 || c.frames == 1) {
      EXPECT_EQ(Num(CallBuiltinNamed("sprite_get_width", {R(added)})), c.width) << c.frames;
    }
  }
  // A name that leaves the folders, an absolute path outside them, a missing file and an empty
  // name all give -1 and no sprite.
  for (const char* name : {"../strip.png", "/etc/passwd", "missing.png", ""})
    EXPECT_EQ(Num(CallBuiltinNamed("sprite_add", {S(name), R(1), R(0), R(0), R(0), R(0)})), -1) << name;
}

TEST_F(ResourceSaves, SpritesWithoutFrameImagesWriteNothing) {
  const int32_t s = Sprite_AddEmpty();
  Sprite_Data(s)->m_frameCount = 2;  // frames on texture pages only, as the data file's
  CaptureConsole release(&g_ReleaseConsole);
  CallBuiltinNamed("sprite_save_strip", {R(s), S("strip.png")});
  EXPECT_EQ(release.text, "sprite_save_strip() failed - Missing bitmap data\n");
  release.text.clear();
  // Frame 5 is beyond the count of 2, but the missing image data is what gets reported.
  CallBuiltinNamed("sprite_save", {R(s), R(5), S("one.png")});
  EXPECT_EQ(release.text, "sprite_save() failed - no bitmap data available\n");
  // The check comes before the file is opened, so a failed save does not leave an empty file
  // behind.
  EXPECT_FALSE(root.Exists("save/strip.png"));
  EXPECT_FALSE(root.Exists("save/one.png"));
}

// ---------------------------------------------------------------------------
// Backgrounds and fonts.

TEST_F(ResourceBuiltins, BackgroundRows) {
  // The first background gets index 0, and its size comes from the first two arguments, as the
  // width of 64 below confirms.
  const double b = Num(CallBuiltinNamed("background_create_gradient", {R(64), R(32), R(0xFF), R(0xFF00), R(0)}));
  EXPECT_EQ(b, 0);
  EXPECT_EQ(Background_Count(), 1);
  EXPECT_EQ(Num(CallBuiltinNamed("background_get_width", {R(b)})), 64);
  EXPECT_EQ(Num(CallBuiltinNamed("background_get_transparent", {R(5)})), -1);
  CaptureConsole release(&g_ReleaseConsole);
  // Entry 0 is valid, entry 1 is a string and entry 2 names no background. The last two are each
  // reported and skipped, and the call still answers 0.
  EXPECT_EQ(Num(CallBuiltinNamed("background_flush_multi", {Array({R(0), S("x"), R(99)})})), 0);
  EXPECT_EQ(release.text,
            "background_flush_multi: array entry 1 has wrong type\n"
            "background_flush_multi: Background id 99 not found\n");
  // The changing rows raise an error for a missing background, whereas the getter above just
  // answers -1.
  EXPECT_EQ(ErrorOf("background_delete", {R(7)}), "Trying to delete non-existing background.");
  EXPECT_EQ(ErrorOf("background_duplicate", {R(7)}), "Trying to duplicate non-existing background.");
  EXPECT_EQ(ErrorOf("background_replace", {R(7), S("a.png"), R(0), R(0)}),
            "Trying to replace non-existing background.");
  // A size no picture can have leaves the new background empty.
  release.text.clear();
  // 100000 x 100000 is 10,000,000,000 pixels, more than 32 bits can count. The background is added
  // all the same and its index 1 returned, but it has no picture, so its width is 0.
  const double huge = Num(CallBuiltinNamed("background_create_colour", {R(100000), R(100000), R(0xFF)}));
  EXPECT_EQ(huge, 1);
  EXPECT_EQ(release.text, "background_create_colour: size 100000 x 100000 is too large\n");
  EXPECT_EQ(Num(CallBuiltinNamed("background_get_width", {R(huge)})), 0);
}

TEST_F(ResourceBuiltins, FontRowsOfMissingFonts) {
  // 1024 is the size in force before a script sets one.
  EXPECT_EQ(Num(CallBuiltinNamed("font_get_dynamic_texture_size")), 1024);
  // The getters do not agree on one value for a missing font: bold and size answer 0, the first
  // character answers -1.
  EXPECT_EQ(Num(CallBuiltinNamed("font_get_bold", {R(40)})), 0);
  EXPECT_EQ(Num(CallBuiltinNamed("font_get_size", {R(40)})), 0);
  EXPECT_EQ(Num(CallBuiltinNamed("font_get_first", {R(40)})), -1);
  EXPECT_EQ(ErrorOf("font_delete", {R(40)}), "Trying to delete non-existing font.");
  EXPECT_EQ(ErrorOf("font_add_sprite", {R(3), R(32), R(1), R(0)}), "Trying to create font from non-existing sprite.");
  // Neither font 40 nor sprite 3 exists, and the message is about the font, so the font is looked
  // up first.
  EXPECT_EQ(ErrorOf("font_replace_sprite", {R(40), R(3), R(32), R(1), R(0)}), "Trying to replace non-existing font.");
}

TEST_F(ResourceBuiltins, SpriteFontsAreMadeAndReplaced) {
  // The fixture does not set up or free fonts, so this test does both itself.
  Font_Init();
  const int32_t letters = SpriteWithFrames({{4, 6}, {4, 6}, {4, 6}}, 4, 6);
  const int32_t digits = SpriteWithFrames({{5, 7}, {5, 7}}, 5, 7);
  // The frames are assigned to characters counting up from the first one: three frames from 'A'
  // cover A, B and C.
  const double f = Num(CallBuiltinNamed("font_add_sprite", {R(letters), R('A'), R(1), R(0)}));
  ASSERT_GE(f, 0);
  // The pointer is kept across the replacements below. It stays usable because a replacement
  // refills the same font object and does not put a new one in its place.
  CFontTQ* font = Font_Data(int32_t(f));
  EXPECT_NE(font->GetGlyph('C'), nullptr);
  // The font exists this time, so the missing sprite 40 is what the message names.
  EXPECT_EQ(ErrorOf("font_replace_sprite", {R(f), R(40), R('0'), R(1), R(0)}),
            "Trying to replace font from non-existing sprite.");
  EXPECT_EQ(Num(CallBuiltinNamed("font_replace_sprite", {R(f), R(digits), R('0'), R(1), R(0)})), 1);
  EXPECT_NE(font->GetGlyph('1'), nullptr);
  // The glyphs are replaced, not added to: after the two digit frames give 0 and 1, the earlier C
  // is gone.
  EXPECT_EQ(font->GetGlyph('C'), nullptr);
  // The _ext form takes the characters from a string, so the three frames become x, y and z in
  // that order.
  EXPECT_EQ(Num(CallBuiltinNamed("font_replace_sprite_ext", {R(f), R(letters), S("xyz"), R(1), R(0)})), 1);
  EXPECT_NE(font->GetGlyph('z'), nullptr);
  EXPECT_EQ(font->GetGlyph('1'), nullptr);
  EXPECT_EQ(Num(CallBuiltinNamed("font_delete", {R(f)})), 1);
  Font_FreeAll();
}

// ---------------------------------------------------------------------------
// Objects and scripts.

class ResourceObjects : public ResourceBuiltins {
 protected:
  // Builds three objects, obj0 to obj2, each standing at its own index, with obj2 below obj1 and
  // obj1 below obj0.
  void SetUp() override {
    ResourceBuiltins::SetUp();
    for (int32_t i = 0; i < 3; ++i) {
      auto* o = new CObject(i);
      o->SetName(("obj" + std::to_string(i)).c_str());
      ObjectRegistry_Insert(o);
    }
    Object_Get(2)->m_parentIndex = 1;  // c -> b -> a
    Object_Get(1)->m_parentIndex = 0;
    // Linking turns the parent indices into parent pointers, so it has to follow both the inserts
    // and the index assignments.
    Object_LinkParents();
  }
};

TEST_F(ResourceObjects, AncestorsAndParents) {
  // An object is not its own ancestor. The relation reaches through the chain, so 0 is an ancestor
  // of 2, but it does not hold the other way round, and a missing object has no ancestors.
  EXPECT_EQ(Num(CallBuiltinNamed("object_is_ancestor", {R(1), R(1)})), 0);
  EXPECT_EQ(Num(CallBuiltinNamed("object_is_ancestor", {R(2), R(0)})), 1);
  EXPECT_EQ(Num(CallBuiltinNamed("object_is_ancestor", {R(0), R(2)})), 0);
  EXPECT_EQ(Num(CallBuiltinNamed("object_is_ancestor", {R(9), R(0)})), 0);
  // Object 2 already leads to 0 through 1, so making it the parent of 0 would close a ring and a
  // walk up the chain would never end. The next check shows that 0 still has no parent.
  EXPECT_EQ(ErrorOf("object_set_parent", {R(0), R(2)}), "Creating a cycle in the parent relation.");
  EXPECT_EQ(Num(CallBuiltinNamed("object_get_parent", {R(0)})), -1);
  EXPECT_EQ(ErrorOf("object_set_parent", {R(0), R(50)}), "Setting a non-existing parent.");
  CallBuiltinNamed("object_set_parent", {R(2), R(0)});
  EXPECT_EQ(Num(CallBuiltinNamed("object_get_parent", {R(2)})), 0);
  // The index and the pointer hold the same fact and must change together, so both are checked
  // after a set and after a removal.
  EXPECT_EQ(Object_Get(2)->m_pParent, Object_Get(0));
  EXPECT_EQ(Num(CallBuiltinNamed("object_is_ancestor", {R(2), R(1)})), 0);
  // A negative index removes the parent: -4 is not stored as given but reads back as -1.
  CallBuiltinNamed("object_set_parent", {R(2), R(-4)});
  EXPECT_EQ(Num(CallBuiltinNamed("object_get_parent", {R(2)})), -1);
  EXPECT_EQ(Object_Get(2)->m_pParent, nullptr);
}

TEST_F(ResourceObjects, InstancesFollowTheNewParentChain) {
  auto* instance = new CInstance(0, 0, 100001, 2, false);
  // Adding the instance to object 2 also enters it in the m_instancesAll lists of its ancestors,
  // which the assert on object 1 confirms before the parents are changed.
  Object_Get(2)->AddInstance(instance);
  ASSERT_EQ(Object_Get(1)->m_instancesAll.count, 1);
  CallBuiltinNamed("object_set_parent", {R(2), R(0)});
  // Moving 2 directly under 0 takes its instance out of object 1's list. Object 0 was an ancestor
  // before and still is, so its count stays 1 and must not become 2.
  EXPECT_EQ(Object_Get(1)->m_instancesAll.count, 0);
  EXPECT_EQ(Object_Get(0)->m_instancesAll.count, 1);
  CallBuiltinNamed("object_set_parent", {R(2), R(-1)});
  EXPECT_EQ(Object_Get(0)->m_instancesAll.count, 0);
  // With 1 as the parent again, the instance has to climb two levels to reach object 0's list.
  CallBuiltinNamed("object_set_parent", {R(2), R(1)});
  EXPECT_EQ(Object_Get(0)->m_instancesAll.count, 1);
  // Leaving through the chain empties every list: nothing is left pointing at it.
  Object_Get(2)->RemoveInstance(instance);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Object_Get(i)->m_instancesAll.count, 0) << i;
  // The test made the instance and deletes it, once no object's list refers to it any more.
  delete instance;
}

TEST_F(ResourceObjects, FlagsAndMissingObjects) {
  CallBuiltinNamed("object_set_solid", {R(1), R(1)});
  CallBuiltinNamed("object_set_collisions", {R(1), R(1)});
  EXPECT_EQ(Num(CallBuiltinNamed("object_get_solid", {R(1)})), 1);
  // The flags share one field, so this checks that setting one leaves the other in place.
  EXPECT_EQ(Object_Get(1)->m_flags & (OBJECT_FLAG_SOLID | OBJECT_FLAG_COLLISIONS_ENABLED),
            OBJECT_FLAG_SOLID | OBJECT_FLAG_COLLISIONS_ENABLED);
  // Clears the flag set above, so a setter that could only switch it on would fail here.
  CallBuiltinNamed("object_set_solid", {R(1), R(0)});
  EXPECT_EQ(Num(CallBuiltinNamed("object_get_solid", {R(1)})), 0);
  // A missing object answers the getters quietly, with 0 for solid and -1 for the sprite, while
  // deleting it raises an error.
  EXPECT_EQ(Num(CallBuiltinNamed("object_get_solid", {R(9)})), 0);
  EXPECT_EQ(Num(CallBuiltinNamed("object_get_sprite", {R(9)})), -1);
  EXPECT_EQ(Text(CallBuiltinNamed("object_get_name", {R(2)})), "obj2");
  EXPECT_EQ(ErrorOf("object_delete", {R(9)}), "Trying to delete non-existing object.");
}

TEST_F(ResourceBuiltins, ScriptNamesAndExecution) {
  ASSERT_TRUE(fixture::LoadScripts({{true, "tsl_Script_foo", fixture::kScriptFoo}}));
  ASSERT_TRUE(Script_Prepare());
  // The prefix tsl_Script_ is dropped from the name. Scripts start at 100000, so 99999 falls just
  // short of them and is unknown, as a negative index is.
  EXPECT_EQ(Text(CallBuiltinNamed("script_get_name", {R(100000)})), "foo");
  EXPECT_EQ(Text(CallBuiltinNamed("script_get_name", {R(-5)})), "<unknown>");
  EXPECT_EQ(Text(CallBuiltinNamed("script_get_name", {R(99999)})), "<unknown>");
  int32_t id = -1;
  ASSERT_TRUE(Code_Function_Find("sprite_exists", &id));
  // A number that belongs to a built-in gives that built-in's name, so script_get_name covers both
  // number ranges.
  EXPECT_EQ(Text(CallBuiltinNamed("script_get_name", {R(id)})), "sprite_exists");
  // A built-in by its id, with exactly its own argument count.
  Sprite_AddEmpty();
  // The first argument picks what to run and the rest are passed on: sprite_exists receives 0, the
  // sprite just added, and answers 1.
  EXPECT_EQ(Num(CallBuiltinNamed("script_execute", {R(id), R(0)})), 1);
  EXPECT_EQ(ErrorOf("script_execute", {R(id)}), "script_execute: sprite_exists takes 1 arguments, 0 given");
  EXPECT_EQ(ErrorOf("script_execute", {R(id), R(0), R(1)}), "script_execute: sprite_exists takes 1 arguments, 2 given");
  // A script gets the remaining arguments; its result becomes the result.
  fixture::g_Bodies[fixture::kScriptFoo] = [](StackTraceFrame&, CInstance*, CInstance*, RValue* result, int32_t argc,
                                              RValue** args) {
    // The count leaves out the script's own index, so the call below arrives as two arguments with
    // 5 in second place. Any other count or order gives "other".
    RValue_SetString(result, argc == 2 && args[1]->val == 5 ? "two" : "other");
  };
  EXPECT_EQ(Text(CallBuiltinNamed("script_execute", {R(100000), S("x"), R(5)})), "two");
  // One script is loaded, at 100000, so 100004 is in the script range but past the end.
  EXPECT_EQ(ErrorOf("script_execute", {R(100004)}), "Trying to execute non-existing script.");
}

// ---------------------------------------------------------------------------
// Rooms.

TEST_F(ResourceBuiltins, RoomRows) {
  const double r = Num(CallBuiltinNamed("room_add"));
  // Views are numbered 0 to 7. For 8 the call still gives an array of five values, all 0, so a
  // script can read it without checking its length.
  EXPECT_EQ(Reals(CallBuiltinNamed("room_get_viewport", {R(r), R(8)})), std::vector<double>(5, 0.0));
  CallBuiltinNamed("room_set_viewport", {R(r), R(1), R(1), R(10), R(20), R(300), R(200)});
  // The values come back in the order in which they were set: visible, x, y, width, height.
  EXPECT_EQ(Reals(CallBuiltinNamed("room_get_viewport", {R(r), R(1)})), (std::vector<double>{1, 10, 20, 300, 200}));
  Background_AddEmpty();
  // Alpha is held to the range 0 to 1 and becomes the top byte of the colour: 1.5 gives FF and -1
  // gives 00. 0.5 * 255 is 127.5, cut down to 127, which is 7F. The lower three bytes stay white.
  struct Case {
    double alpha;
    uint32_t colour;
  } cases[] = {{1.5, 0xFFFFFFFFu}, {-1, 0x00FFFFFFu}, {0.5, 0x7FFFFFFFu}};
  for (const Case& c : cases) {
    const double tile =
        Num(CallBuiltinNamed("room_tile_add_ext", {R(r), R(0), R(0), R(0), R(8), R(8), R(1), R(2), R(3), R(2), R(2), R(c.alpha)}));
    // Fetched again on each turn, after the new tile has been added, so the last record is the one
    // just made.
    const auto& records = *Room_Data(int32_t(r))->m_tileRecords;
    ASSERT_FALSE(records.empty());
    // The built-in answers the new tile's id, not its position in the list.
    EXPECT_EQ(records.back().id, tile);
    EXPECT_EQ(records.back().colour, c.colour) << c.alpha;
    EXPECT_EQ(records.back().xscale, 2.0f);
  }
  EXPECT_EQ(ErrorOf("room_tile_add", {R(r), R(5), R(0), R(0), R(8), R(8), R(1), R(2), R(3)}),
            "Background does not exist.");
  // A missing room answers -1, while a missing background in an existing room raises an error.
  EXPECT_EQ(Num(CallBuiltinNamed("room_tile_add", {R(40), R(0), R(0), R(0), R(8), R(8), R(1), R(2), R(3)})), -1);
  std::vector<RValue> background = {R(r), R(8), R(1), R(1), R(0), R(5), R(5), R(1), R(1), R(0), R(0), R(1)};
  CallBuiltinNamed("room_set_background", background);  // index 8: nothing
  // 7 is the last of the room's background slots, so the same arguments that had no effect with 8
  // are stored now.
  background[1] = R(7);
  CallBuiltinNamed("room_set_background", background);
  EXPECT_TRUE(Room_Data(int32_t(r))->m_backgrounds[7]->visible);
  EXPECT_EQ(Room_Data(int32_t(r))->m_backgrounds[7]->x, 5.0f);
  CallBuiltinNamed("room_set_caption", {R(r), S("Hello")});
  EXPECT_STREQ(Room_Data(int32_t(r))->m_caption, "Hello");
  // View 9 is outside the range and gives -1, not the zeros that room_get_viewport returns.
  EXPECT_EQ(Num(CallBuiltinNamed("room_get_camera", {R(r), R(9)})), -1);
  EXPECT_EQ(Num(CallBuiltinNamed("room_instance_add", {R(40), R(0), R(0), R(0)})), -1);
}

}  // namespace
