// The graphics family of built-ins: the registered names with their argument
// counts, colours and draw state, the errors they report, texture handles
// that name nothing, surfaces and the application surface's size request,
// save names confined to the save area; sprite draws on the null device; and
// surface copies, pixel reads and screen saves on OpenGL.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Collision/CollisionGeometry.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/Graphics_API/GR_FramePacing.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Graphics_API/ImageCodecs.h"
#include "Files/Instance/Instance.h"
#include "Files/IO/FileAccess.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run_Main.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"
#include "support/BuiltinCall.h"
#include "tests/Files/Sprite/SpriteTestSupport.h"

namespace {

// Every name of the family with the argument count it is registered with.
struct CountRow {
  int args;
  // Names are separated by spaces. Each literal ends in one because neighbouring literals are
  // joined, and without it the last name of one line would merge with the first of the next.
  const char* names;
};
// The same count may head several rows, as the tile, drawing and skeleton names are listed apart.
// A name may appear just once in the whole table; the first test checks that while splitting the
// rows.
constexpr CountRow kExpected[] = {
    // The legacy tile family.
    {0, "tile_get_count tile_get_ids "},
    {1, "tile_delete tile_exists tile_get_id tile_get_ids_at_depth tile_get_x tile_get_y tile_get_left "
        "tile_get_top tile_get_width tile_get_height tile_get_depth tile_get_background tile_get_xscale "
        "tile_get_yscale tile_get_blend tile_get_alpha tile_get_visible tile_layer_delete tile_layer_hide "
        "tile_layer_show "},
    {2, "tile_set_depth tile_set_background tile_set_blend tile_set_alpha tile_set_visible tile_layer_depth "},
    {3, "tile_set_position tile_set_scale tile_layer_find tile_layer_delete_at tile_layer_shift "},
    {5, "tile_set_region "},
    {8, "tile_add "},
    {0, "draw_get_colour draw_get_color draw_get_alpha draw_get_font draw_get_halign draw_get_valign "
         "draw_get_circle_precision draw_get_alpha_test draw_get_alpha_test_ref_value "
         "draw_get_swf_aa_level draw_get_enable_skeleton_blendmodes draw_primitive_end draw_self "
         "display_get_width display_get_height display_get_colordepth display_get_frequency "
         "display_get_orientation display_mouse_get_x display_mouse_get_y display_get_sleep_margin "
         "display_get_timing_method display_get_windows_alternate_sync "
         "display_get_windows_vertex_buffer_method window_center window_default window_get_caption "
         "window_get_colour window_get_color window_get_cursor window_get_fullscreen window_get_width "
         "window_get_height window_get_x window_get_y window_get_visible window_get_showborder "
         "window_get_showicons window_get_sizeable window_get_stayontop window_mouse_get_x "
         "window_mouse_get_y window_views_mouse_get_x window_views_mouse_get_y surface_reset_target "
         "surface_get_target surface_get_depth_disable "},
    {1, "draw_set_colour draw_set_color draw_set_alpha draw_set_font draw_set_halign draw_set_valign "
         "draw_set_circle_precision draw_set_alpha_test draw_set_alpha_test_ref_value draw_set_blend_mode "
         "shader_enable_corner_id draw_enable_drawevent draw_enable_swf_aa draw_set_swf_aa_level "
         "draw_enable_skeleton_blendmodes draw_clear draw_primitive_begin string_width string_height "
         "background_get_texture background_get_uvs font_get_texture font_get_uvs colour_get_red "
         "color_get_red colour_get_green color_get_green colour_get_blue color_get_blue colour_get_hue "
         "color_get_hue colour_get_saturation color_get_saturation colour_get_value color_get_value "
         "display_set_colordepth display_set_frequency display_set_sleep_margin display_set_timing_method "
         "display_set_ui_visibility display_set_windows_alternate_sync "
         "display_set_windows_vertex_buffer_method window_set_caption window_set_colour window_set_color "
         "window_set_cursor window_set_fullscreen window_set_min_width window_set_min_height "
         "window_set_max_width window_set_max_height window_set_showborder window_set_showicons "
         "window_set_sizeable window_set_stayontop window_set_visible window_view_mouse_get_x "
         "window_view_mouse_get_y surface_free surface_exists surface_get_width surface_get_height "
         "surface_get_texture surface_set_target surface_get_target_ext surface_depth_disable "
         "texture_exists texture_get_width texture_get_height texture_get_uvs texture_preload "
         "texture_global_scale texture_set_blending texture_set_interpolation texture_set_repeat "
         "screen_save "},
    {2, "draw_set_blend_mode_ext draw_getpixel_ext draw_getpixel draw_point draw_clear_alpha "
         "draw_primitive_begin_texture draw_vertex sprite_get_texture sprite_get_uvs display_mouse_set "
         "display_set_size display_reset window_set_position window_set_size window_mouse_set "
         "window_views_mouse_set surface_create surface_set_target_ext surface_save texture_set_priority "
         "texture_set_interpolation_ext texture_set_repeat_ext "},
    {3, "draw_point_colour draw_point_color draw_background draw_background_tiled draw_surface "
         "draw_surface_tiled draw_text string_width_ext string_height_ext make_colour_rgb make_color_rgb "
         "make_colour make_color make_colour_hsv make_color_hsv merge_colour merge_color "
         "window_view_mouse_set surface_create_special surface_create_ext surface_resize "
         "surface_getpixel_ext surface_getpixel "},
    {4, "draw_set_colour_write_enable draw_set_color_write_enable draw_line draw_circle "
         "draw_vertex_colour draw_vertex_color draw_vertex_texture draw_path draw_sprite "
         "draw_sprite_tiled display_set_all display_test_all window_set_rectangle "
         "window_get_visible_rects surface_copy "},
    {5, "draw_line_width draw_arrow draw_rectangle draw_roundrect draw_ellipse draw_button "
         "draw_background_stretched draw_surface_stretched draw_text_ext screen_save_part "},
    {6, "draw_line_colour draw_line_color draw_circle_colour draw_circle_color "
         "draw_vertex_texture_colour draw_vertex_texture_color draw_sprite_stretched "
         "draw_text_transformed surface_save_part "},
    {7, "draw_line_width_colour draw_line_width_color draw_roundrect_colour draw_roundrect_color "
         "draw_roundrect_ext draw_triangle draw_ellipse_colour draw_ellipse_color "
         "draw_background_stretched_ext draw_background_tiled_ext draw_background_part "
         "draw_surface_stretched_ext draw_surface_tiled_ext draw_surface_part "},
    {8, "draw_sprite_stretched_ext draw_sprite_tiled_ext draw_sprite_part draw_background_ext "
         "draw_surface_ext draw_text_colour draw_text_color draw_text_ext_transformed surface_copy_part "},
    {9, "draw_rectangle_colour draw_rectangle_color draw_roundrect_colour_ext draw_roundrect_color_ext "
         "draw_sprite_ext "},
    {10, "draw_triangle_colour draw_triangle_color draw_text_ext_colour draw_text_ext_color "},
    {11, "draw_healthbar draw_sprite_pos draw_shape_string draw_background_part_ext draw_surface_part_ext "
         "draw_text_transformed_colour draw_text_transformed_color "},
    {12, "draw_sprite_part_ext draw_shape "},
    {13, "draw_text_ext_transformed_colour draw_text_ext_transformed_color "},
    {15, "draw_background_general draw_surface_general "},
    {16, "draw_sprite_general "},
    // The skeleton family.
    {0, "skeleton_animation_get skeleton_skin_get skeleton_get_num_bounds skeleton_get_minmax "},
    {1, "skeleton_animation_set skeleton_animation_get_ext skeleton_animation_clear "
        "skeleton_animation_get_frame skeleton_animation_get_duration skeleton_animation_get_frames "
        "skeleton_slot_data_instance skeleton_skin_set skeleton_attachment_get skeleton_slot_colour_get "
        "skeleton_slot_color_get skeleton_slot_alpha_get skeleton_collision_draw_set skeleton_get_bounds "},
    {2, "skeleton_animation_set_ext skeleton_animation_set_frame skeleton_animation_list skeleton_skin_list "
        "skeleton_bone_list skeleton_slot_list skeleton_slot_data skeleton_attachment_set skeleton_bone_data_get "
        "skeleton_bone_data_set skeleton_bone_state_get skeleton_bone_state_set "},
    {3, "skeleton_animation_mix skeleton_slot_colour_set skeleton_slot_color_set skeleton_find_slot "},
    {8, "skeleton_attachment_create "},
    {9, "draw_skeleton_collision "},
    {10, "skeleton_attachment_create_colour skeleton_attachment_create_color "},
    {11, "draw_skeleton draw_skeleton_time draw_skeleton_instance "},
};

RValue R(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}
// Makes a texture handle the way the built-ins hand it out, as opposed to R, which passes a plain
// slot number. The texture built-ins accept both forms, so the tests use both.
RValue P(intptr_t handle) {
  RValue v;
  Graphics_SetTextureHandle(&v, handle);
  return v;
}

BuiltinFunction* Row(const char* name) { return FindBuiltinRow(name); }

// For results that own nothing: the value isn't cleared here. A result of another kind marks the
// test as failed but doesn't stop it.
double Num(RValue v) {
  EXPECT_EQ(v.Kind(), static_cast<uint32_t>(VALUE_REAL));
  return v.val;
}
// Copies the numbers out and then clears the array, so the caller must not use the value again. A
// result that isn't an array fails the test and gives an empty vector.
std::vector<double> Reals(RValue v) {
  std::vector<double> out;
  EXPECT_EQ(v.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
  if (v.Kind() == VALUE_ARRAY && v.pArray)
    for (int32_t i = 0; i < v.pArray->m_length; ++i) out.push_back(v.pArray->m_items[i].val);
  RValue_Clear(&v);
  return out;
}
// What a call reports ("" when nothing).
std::string Report(const char* name, std::vector<RValue> args = {}, CInstance* self = nullptr) {
  // The scope has to cover both the call and the return expression, since the error flag and text
  // are read while it is still active. The instance is passed as both self and other.
  ErrorSuppressScope suppress;
  RValue r = CallBuiltinNamed(name, std::move(args), self, self);
  RValue_Clear(&r);
  return g_ErrorRaised ? Error_LastReportText() : "";
}

// The eight values are left, top, right and bottom as fractions of the texture, two offsets, and
// two size ratios. This is the answer for a texture used whole and untrimmed.
const std::vector<double> kWholeUVs = {0, 0, 1, 1, 0, 0, 1, 1};

// String arguments, released by FreeStrings at the end of each test.
std::vector<RValue> s_strings;
// The copy kept in the list is the one FreeStrings clears. Callers pass the returned value on and
// must not clear it themselves, or the string would be released twice.
RValue S_(const char* text) {
  RValue v;
  RValue_SetUndefined(&v);
  RValue_SetString(&v, text);
  s_strings.push_back(v);
  return v;
}
// Emptying the list after clearing makes a second call harmless. Tests without the fixture have to
// call this themselves.
void FreeStrings() {
  for (RValue& v : s_strings) RValue_Clear(&v);
  s_strings.clear();
}

// The family alone in the table.
class GraphicsBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_Free();
    Function_Graphics_Register();
  }
  // The setters under test change global draw and render state, so both are put back to their
  // initial values along with the table.
  void TearDown() override {
    FreeStrings();
    Draw_InitState();
    GPUState_Init();
    Function_Free();
  }
};

}  // namespace

TEST_F(GraphicsBuiltins, EveryNameIsRegisteredOnceWithItsArgumentCount) {
  std::map<std::string, int> expected;
  for (const CountRow& row : kExpected) {
    std::istringstream names(row.names);
    // emplace reports false for a name already in the map, so a name listed twice in the expected
    // table fails here instead of quietly replacing its count.
    for (std::string name; names >> name;) EXPECT_TRUE(expected.emplace(name, row.args).second) << name;
  }
  EXPECT_EQ(expected.size(), 324u);
  std::map<std::string, int> registered;
  std::set<BuiltinRoutine> routines;
  for (int32_t i = 0; i < Function_GetCount(); ++i) {
    const char* name = nullptr;
    BuiltinRoutine routine = nullptr;
    int32_t argCount = 0;
    Function_GetInfo(i, &name, &routine, &argCount);
    EXPECT_TRUE(registered.emplace(name, argCount).second) << "twice: " << name;
    routines.insert(routine);
  }
  // Comparing whole maps catches a missing name, an extra one and a wrong argument count in one
  // step.
  EXPECT_EQ(registered, expected);
  // There are 48 fewer routines than names because several names can lead to the same routine.
  EXPECT_EQ(routines.size(), 276u);
  // The two spellings share one routine.
  for (const auto& [name, count] : expected) {
    const size_t at = name.find("colour");
    if (at == std::string::npos) continue;
    std::string other = name;
    // Swaps the six letters of the first "colour" for the other spelling, turning draw_get_colour
    // into draw_get_color, whose row must hold the same routine.
    other.replace(at, 6, "color");
    ASSERT_NE(Row(other.c_str()), nullptr) << other;
    EXPECT_EQ(Row(other.c_str())->routine, Row(name.c_str())->routine) << name;
  }
  // These two differ in more than their spelling, so the loop above doesn't pair them.
  EXPECT_EQ(Row("make_color")->routine, Row("make_colour_rgb")->routine);
}

TEST_F(GraphicsBuiltins, ColoursAreUnmaskedAndReadBackByChannel) {
  // Channels aren't limited to 255: 300 is 0x12C, so the extra 256 spills into green, and reading
  // red back takes the low byte, 300 - 256 = 44.
  EXPECT_EQ(Num(CallBuiltinNamed("make_colour_rgb", {R(300), R(0), R(0)})), 300);
  EXPECT_EQ(Num(CallBuiltinNamed("colour_get_red", {R(300)})), 44);
  EXPECT_EQ(Num(CallBuiltinNamed("make_color", {R(1), R(2), R(3)})), 1 + 2 * 256 + 3 * 65536);
  // Red is the lowest byte: in 0x123456 red is 0x56, green 0x34 and blue 0x12.
  EXPECT_EQ(Num(CallBuiltinNamed("colour_get_green", {R(0x123456)})), 0x34);
  EXPECT_EQ(Num(CallBuiltinNamed("color_get_blue", {R(0x123456)})), 0x12);
  EXPECT_EQ(Num(CallBuiltinNamed("make_colour_hsv", {R(0), R(0), R(255)})), 0xFFFFFF);
  // Hue 0 at full saturation and value is red, in the low byte. With saturation 0 in the line
  // above, the hue has no effect and the result is white.
  EXPECT_EQ(Num(CallBuiltinNamed("make_colour_hsv", {R(0), R(255), R(255)})), 0x0000FF);
  EXPECT_EQ(Num(CallBuiltinNamed("colour_get_value", {R(0x0000FF)})), 255);
  EXPECT_EQ(Num(CallBuiltinNamed("colour_get_saturation", {R(0xFFFFFF)})), 0);
  EXPECT_EQ(Num(CallBuiltinNamed("merge_colour", {R(0x000000), R(0x0000FF), R(1)})), 0x0000FF);
}

TEST_F(GraphicsBuiltins, DrawStateSettersAndGetters) {
  CallBuiltinNamed("draw_set_colour", {R(static_cast<double>(0xAB123456u))});
  // A colour keeps its lower 24 bits, so the 0xAB on top is dropped.
  EXPECT_EQ(Num(CallBuiltinNamed("draw_get_color")), 0x123456);
  CallBuiltinNamed("draw_set_alpha", {R(0.5)});
  // Alpha is kept as a byte: 0.5 * 255 = 127.5 is cut to 127, so 127 / 255, about 0.498, comes
  // back instead of 0.5.
  EXPECT_NEAR(Num(CallBuiltinNamed("draw_get_alpha")), 127.0 / 255.0, 1e-6);
  CallBuiltinNamed("draw_set_halign", {R(1)});
  CallBuiltinNamed("draw_set_valign", {R(2)});
  EXPECT_EQ(Num(CallBuiltinNamed("draw_get_halign")), 1);
  EXPECT_EQ(Num(CallBuiltinNamed("draw_get_valign")), 2);
  CallBuiltinNamed("draw_set_font", {R(57)});  // no such font: the default one
  EXPECT_EQ(Num(CallBuiltinNamed("draw_get_font")), -1);
  CallBuiltinNamed("draw_set_circle_precision", {R(33)});
  // The getter returns the stored precision, which may be lower than the one asked for: 33 becomes
  // 32.
  EXPECT_EQ(Num(CallBuiltinNamed("draw_get_circle_precision")), 32);
  CallBuiltinNamed("draw_set_alpha_test_ref_value", {R(40)});
  EXPECT_EQ(Num(CallBuiltinNamed("draw_get_alpha_test_ref_value")), 40);
  CallBuiltinNamed("draw_set_swf_aa_level", {R(3)});
  // The level is held within 0 and 1: 3 comes down to 1, and the -2 set next comes up to 0.
  EXPECT_EQ(Num(CallBuiltinNamed("draw_get_swf_aa_level")), 1);
  CallBuiltinNamed("draw_set_swf_aa_level", {R(-2)});
  EXPECT_EQ(Num(CallBuiltinNamed("draw_get_swf_aa_level")), 0);
  EXPECT_EQ(Num(CallBuiltinNamed("draw_enable_skeleton_blendmodes", {R(0)})), -1);
  EXPECT_EQ(Num(CallBuiltinNamed("draw_get_enable_skeleton_blendmodes")), 0);
  CallBuiltinNamed("draw_enable_skeleton_blendmodes", {R(1)});
  EXPECT_EQ(Num(CallBuiltinNamed("draw_get_enable_skeleton_blendmodes")), 1);
  CallBuiltinNamed("shader_enable_corner_id", {R(1)});
  EXPECT_TRUE(Draw_GetCornerIds());
  // Switched off again because the flag is global. The draw event flag below is likewise returned
  // to on, the value other drawing expects.
  CallBuiltinNamed("shader_enable_corner_id", {R(0)});
  CallBuiltinNamed("draw_enable_drawevent", {R(0)});
  EXPECT_FALSE(g_DrawEventEnabled);
  CallBuiltinNamed("draw_enable_drawevent", {R(1)});
  CallBuiltinNamed("draw_set_colour_write_enable", {R(1), R(0), R(1), R(0)});
  // Each argument sets one bit in the order red, green, blue, alpha. Red and blue on give 1 + 4 =
  // 5.
  EXPECT_EQ(GPUState_GetRenderState(GPURS_COLORWRITEENABLE), 0x5u);
}

TEST_F(GraphicsBuiltins, MissingAssetsAreReportedAndNothingIsDrawn) {
  // Each row passes a complete argument list in which just the asset index names nothing, so the
  // missing asset is what stops the call. The texts are compared in full, including their case and
  // punctuation.
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* text;
  };
  const Case cases[] = {
      {"draw_sprite", {R(40), R(0), R(0), R(0)}, "Trying to draw non-existing sprite."},
      {"draw_sprite_pos", {R(40), R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(1)},
       "Trying to draw non-existing sprite."},
      {"draw_shape_string", {R(40), R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(0)},
       "Trying to draw non-existing sprite."},
      {"draw_background", {R(3), R(0), R(0)}, "Trying to draw non-existing background."},
      {"draw_surface", {R(12345), R(0), R(0)}, "Trying to use non-existing surface."},
      {"draw_surface_part", {R(12345), R(0), R(0), R(1), R(1), R(0), R(0)}, "Trying to use non-existing surface."},
      {"draw_path", {R(2), R(0), R(0), R(1)}, "Trying to drawn non-existing path."},
      {"sprite_get_texture", {R(40), R(0)}, "Trying to get texture from non-existing sprite."},
      {"sprite_get_uvs", {R(40), R(0)}, "Trying to get texture from non-existing sprite."},
      {"background_get_uvs", {R(3)}, "Trying to get texture from non-existing background."},
      {"font_get_texture", {R(3)}, "trying to get texture from non-existing font"},
      {"font_get_uvs", {R(3)}, "trying to get texture from non-existing font"},
      {"surface_get_texture", {R(12345)}, "Trying to use non-existing surface."},
      {"surface_copy", {R(12345), R(0), R(0), R(12346)}, "Trying to use non-existing surface."},
  };
  for (const Case& c : cases) EXPECT_EQ(Report(c.name, c.args), c.text) << c.name;
  // In layer mode the background argument is a sprite.
  const bool saved = g_LayerMode;
  g_LayerMode = true;
  EXPECT_EQ(Report("draw_background_ext", {R(3), R(0), R(0), R(1), R(1), R(0), R(0), R(1)}),
            "Trying to draw non-existing background.");
  g_LayerMode = saved;
}

TEST_F(GraphicsBuiltins, TextureHandlesThatNameNothingAreRefused) {
  int local = 0;
  // The address of a live variable: reading through it wouldn't crash, so the refusal must come
  // from checking the handle against known textures and not from a failed read.
  const intptr_t bogus = reinterpret_cast<intptr_t>(&local);
  for (const char* name : {"texture_get_width", "texture_get_height", "texture_get_uvs", "texture_preload"})
    EXPECT_EQ(Report(name, {P(bogus)}), "Illegal texture supplied.") << name;
  EXPECT_EQ(Report("texture_set_priority", {P(bogus), R(1)}), "Illegal texture supplied.");
  EXPECT_EQ(Report("draw_primitive_begin_texture", {R(4), P(bogus)}), "Illegal texture supplied.");
  EXPECT_EQ(Report("texture_get_width", {R(1 << 20)}), "Illegal texture supplied.");
  // texture_exists is the one call here that takes such a handle without a report; it simply
  // answers 0.
  EXPECT_EQ(Num(CallBuiltinNamed("texture_exists", {P(bogus)})), 0);
  EXPECT_EQ(Num(CallBuiltinNamed("texture_exists", {R(-1)})), 0);
  // -1 and plain slots have the whole texture as their coordinates.
  EXPECT_EQ(Reals(CallBuiltinNamed("texture_get_uvs", {R(-1)})), kWholeUVs);
  // -1 stands for no texture and still has a size of 1, so a script dividing by the width doesn't
  // divide by zero.
  EXPECT_EQ(Num(CallBuiltinNamed("texture_get_width", {R(-1)})), 1);
}

TEST_F(GraphicsBuiltins, TheGlobalTextureScaleIsAPositivePowerOfTwo) {
  const int saved = g_TextureGlobalScale;
  const char* refused = "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)";
  // 3 and 6 aren't powers of two, and 0 and -2 aren't positive. The scale must be unchanged after
  // these refusals, which is checked before a valid value is set.
  for (double n : {3.0, 0.0, -2.0, 6.0}) EXPECT_EQ(Report("texture_global_scale", {R(n)}), refused) << n;
  EXPECT_EQ(g_TextureGlobalScale, saved);
  EXPECT_EQ(Report("texture_global_scale", {R(4)}), "");
  EXPECT_EQ(g_TextureGlobalScale, 4);
  g_TextureGlobalScale = saved;
}

TEST_F(GraphicsBuiltins, DisplaySettingsAndFixedAnswers) {
  EXPECT_EQ(Num(CallBuiltinNamed("display_get_timing_method")), 1);
  CallBuiltinNamed("display_set_timing_method", {R(2)});
  // 2 isn't a known method, so the call is ignored and the earlier answer of 1 stands.
  EXPECT_EQ(Num(CallBuiltinNamed("display_get_timing_method")), 1);
  CallBuiltinNamed("display_set_timing_method", {R(0)});
  // Method 0 is the one that sleeps, so the flag is true for 0 and false for 1.
  EXPECT_TRUE(g_Pacing.timingMethodSleep);
  EXPECT_EQ(Num(CallBuiltinNamed("display_get_timing_method")), 0);
  CallBuiltinNamed("display_set_timing_method", {R(1)});
  EXPECT_FALSE(g_Pacing.timingMethodSleep);
  const int margin = Num(CallBuiltinNamed("display_get_sleep_margin"));
  CallBuiltinNamed("display_set_sleep_margin", {R(3)});
  EXPECT_EQ(Num(CallBuiltinNamed("display_get_sleep_margin")), 3);
  // The margin outlives the test, so the value read at the start is put back.
  CallBuiltinNamed("display_set_sleep_margin", {R(margin)});
  for (const char* name : {"window_get_sizeable", "window_get_showborder", "window_get_showicons",
                           "window_get_stayontop", "display_get_orientation", "display_get_windows_alternate_sync"})
    EXPECT_EQ(Num(CallBuiltinNamed(name)), 0) << name;
  EXPECT_EQ(Num(CallBuiltinNamed("display_set_ui_visibility", {R(1)})), 0);
  CallBuiltinNamed("surface_depth_disable", {R(1)});
  // The built-in and the global have opposite senses: disabling with 1 makes the buffer flag
  // false, while surface_get_depth_disable returns the disabled sense, 1.
  EXPECT_FALSE(g_SurfaceDepthBuffers);
  EXPECT_EQ(Num(CallBuiltinNamed("surface_get_depth_disable")), 1);
  CallBuiltinNamed("surface_depth_disable", {R(0)});
  EXPECT_TRUE(g_SurfaceDepthBuffers);
  CallBuiltinNamed("window_set_caption", {S_("Clicker")});
  RValue caption = CallBuiltinNamed("window_get_caption");
  // The kind is asserted before the text is read, since another kind would hold no string. The
  // returned string belongs to the caller, which clears it below.
  ASSERT_EQ(caption.Kind(), static_cast<uint32_t>(VALUE_STRING));
  EXPECT_STREQ(RValue_GetString(&caption), "Clicker");
  RValue_Clear(&caption);
}

TEST(GraphicsSaveNames, OnlyRelativeNamesInsideTheSaveArea) {
  struct Case {
    const char* name;
    bool allowed;
  };
  // Two dots are refused when they form a whole path part, so "..png" and "a..b/c.png" pass, while
  // "a/.." fails even though it doesn't climb out. A backslash separates parts like a slash, and a
  // leading slash, drive or tilde makes the name non-relative.
  const Case cases[] = {
      {"shot.png", true},        {"shots/a.png", true},     {"..png", true},          {"a..b/c.png", true},
      {"", false},               {"../x.png", false},       {"a/../../x.png", false}, {"a/..", false},
      {"..", false},             {"/tmp/x.png", false},     {"\\x.png", false},       {"a\\..\\x.png", false},
      {"C:/x.png", false},       {"~/x.png", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Graphics_SaveNameAllowed(c.name), c.allowed) << c.name;
  EXPECT_FALSE(Graphics_SaveNameAllowed(nullptr));
}

TEST(GraphicsPixelBlocks, OpaqueAndRedBlueSwap) {
  uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Works in place on two pixels of four bytes. First the bytes at 3 and 7 become 255, then the
  // first and third byte of each pixel change places; green stays where it is.
  Pixels_SetOpaque(px, 2, 1);
  Pixels_SwapRedBlue(px, 2, 1);
  const uint8_t want[8] = {3, 2, 1, 255, 7, 6, 5, 255};
  EXPECT_EQ(std::memcmp(px, want, 8), 0);
}

// ---------------------------------------------------------------------------
// Surfaces on the null device.
namespace {
class GraphicsSurfaces : public batchtest::DrawCapture {
 protected:
  void SetUp() override {
    DrawCapture::SetUp();
    Function_Free();
    Function_Graphics_Register();
    savedLayerMode = g_LayerMode;
  }
  void TearDown() override {
    int32_t w, h;
    // A size request left pending would be picked up by the next test, so it is taken and thrown
    // away here.
    Surface_TakeApplicationSizeRequest(&w, &h);
    while (Surface_StackDepth() > 0) Surface_ResetTarget();
    Surface_FreeAll();
    // Restored here and not at the end of a test, so that a failed assertion can't leave the mode
    // changed.
    g_LayerMode = savedLayerMode;
    FreeStrings();
    Function_Free();
    DrawCapture::TearDown();
  }
  bool savedLayerMode = false;
};
}  // namespace

TEST_F(GraphicsSurfaces, CreationResizeAndFree) {
  BATCH_DEVICE_OR_SKIP();
  EXPECT_EQ(Report("surface_create", {R(0), R(100)}), "Can't create a surface with either a width or height of 0");
  // The refused call must not have taken a slot.
  EXPECT_EQ(Surface_Count(), 0);
  EXPECT_EQ(Report("surface_create_ext", {R(4), R(4), R(0)}), "surface_create_ext() not supported");
  const double id = Num(CallBuiltinNamed("surface_create", {R(16), R(8)}));
  ASSERT_GE(id, 0);
  EXPECT_EQ(Num(CallBuiltinNamed("surface_exists", {R(id)})), 1);
  EXPECT_EQ(Num(CallBuiltinNamed("surface_get_width", {R(id)})), 16);
  EXPECT_EQ(Num(CallBuiltinNamed("surface_get_height", {R(id)})), 8);
  RValue texture = CallBuiltinNamed("surface_get_texture", {R(id)});
  // The texture comes back as a pointer value and not as a number, and the texture built-ins
  // accept it in that form.
  EXPECT_EQ(texture.Kind(), static_cast<uint32_t>(VALUE_PTR));
  EXPECT_EQ(Num(CallBuiltinNamed("texture_exists", {texture})), 1);
  EXPECT_EQ(Reals(CallBuiltinNamed("texture_get_uvs", {texture})), kWholeUVs);

  EXPECT_EQ(Report("surface_resize", {R(id), R(0), R(4)}), "Invalid surface dimensions");
  EXPECT_EQ(Report("surface_resize", {R(999), R(4), R(4)}), "Surface does not exist");
  EXPECT_EQ(Num(CallBuiltinNamed("surface_resize", {R(id), R(32), R(4)})), 1);
  // Resizing keeps the index: the same id now answers with the new width.
  EXPECT_EQ(Surface_GetWidth(static_cast<int32_t>(id)), 32);

  // A target cannot be freed.
  EXPECT_EQ(Num(CallBuiltinNamed("surface_set_target", {R(id)})), 1);
  EXPECT_EQ(Num(CallBuiltinNamed("surface_get_target")), id);
  EXPECT_EQ(Report("surface_free", {R(id)}),
            "Surface in use via surface_set_target(). It can not be freed until it has been removed from the surface "
            "stack.");
  EXPECT_TRUE(Surface_Exists(static_cast<int32_t>(id)));
  // Once the surface is off the target stack, the same free call goes through.
  EXPECT_EQ(Num(CallBuiltinNamed("surface_reset_target")), 1);
  CallBuiltinNamed("surface_free", {R(id)});
  EXPECT_FALSE(Surface_Exists(static_cast<int32_t>(id)));
  // A negative index is passed over without a report, unlike a surface in use.
  EXPECT_EQ(Report("surface_free", {R(-1)}), "");
}

TEST_F(GraphicsSurfaces, TheApplicationSurfaceIsResizedAtTheNextFrame) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t app = Surface_Create(kSize, kSize, -1);
  Surface_SetApplicationSurface(app);
  // The limit is 8192 on a side, so 8193 is refused, and the refusal must not leave a request
  // behind.
  EXPECT_EQ(Report("surface_resize", {R(app), R(8193), R(100)}), "Invalid surface dimensions");
  int32_t w = 0, h = 0;
  EXPECT_FALSE(Surface_TakeApplicationSizeRequest(&w, &h));
  EXPECT_EQ(Num(CallBuiltinNamed("surface_resize", {R(app), R(8192), R(8192)})), 1);
  // The call answered 1, but the surface keeps its size: the new size is just noted down until the
  // request is taken.
  EXPECT_EQ(Surface_GetWidth(app), kSize);  // not yet
  ASSERT_TRUE(Surface_TakeApplicationSizeRequest(&w, &h));
  EXPECT_EQ(w, 8192);
  EXPECT_EQ(h, 8192);
  // Taking a request also clears it, so one resize is carried out once.
  EXPECT_FALSE(Surface_TakeApplicationSizeRequest(&w, &h));
  // The teardown frees this surface, and the global would otherwise go on naming a slot that no
  // longer holds it.
  g_ApplicationSurface = SURFACE_NONE;
}

TEST_F(GraphicsSurfaces, CoordinatesOfAPageEntryAndEntriesTheFileDoesNotHold) {
  BATCH_DEVICE_OR_SKIP();
  std::vector<uint8_t> pixels(256 * 128 * 4, 0xFF);
  const int slot = GR_Texture_CreateFromPixels(256, 128, pixels.data(), static_cast<uint32_t>(pixels.size()));
  ASSERT_GE(slot, 0);
  // Position 16, 32 and size 64 x 32 on a 256 x 128 page give right = 80 / 256 and bottom = 64 /
  // 128. The offsets 2 and 3 pass through in pixels. The last two results are the ratios 64 / 128
  // and 32 / 64.
  const TPageEntry entry{16, 32, 64, 32, 2, 3, 64, 32, 128, 64, static_cast<int16_t>(slot)};
  double uvs[8];
  Graphics_EntryUVs(&entry, uvs);
  EXPECT_EQ(std::vector<double>(uvs, uvs + 8), (std::vector<double>{16.0 / 256, 32.0 / 128, 80.0 / 256, 64.0 / 128,
                                                                    2, 3, 0.5, 0.5}));
  // A null entry counts as the whole texture, so callers need no check of their own.
  Graphics_EntryUVs(nullptr, uvs);
  EXPECT_EQ(std::vector<double>(uvs, uvs + 8), kWholeUVs);
  // An entry the loaded file does not hold is not a texture handle.
  EXPECT_EQ(Report("texture_get_uvs", {P(reinterpret_cast<intptr_t>(&entry))}), "Illegal texture supplied.");
  EXPECT_EQ(Num(CallBuiltinNamed("texture_exists", {R(slot)})), 1);
  EXPECT_EQ(Num(CallBuiltinNamed("texture_get_width", {R(slot)})), GR_Texture_GetTexWidth(slot));
  // The slot was made directly and not through a surface, so the fixture's teardown doesn't cover
  // it.
  GR_Texture_Free(slot);
}

// ---------------------------------------------------------------------------
// Sprites on the null device.
namespace {
class GraphicsSprites : public spritetest::SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    Function_Free();
    Function_Graphics_Register();
  }
  void TearDown() override {
    Function_Free();
    SpriteTest::TearDown();
  }
  // Lists one frame number for each quad of six vertices, so two quads merged into one draw still
  // count as two. All quads of a draw get the same frame. The tests expect a call to see just the
  // draws made since the previous one.
  std::vector<int> FramesDrawn(const CSprite* s) {
    std::vector<int> frames;
    for (const auto& d : Drawn())
      for (int q = 0; q < d.count / 6; ++q) frames.push_back(FrameOf(s, d));
    return frames;
  }
};
}  // namespace

TEST_F(GraphicsSprites, TheInstanceImageRuleAndTheDrawsThatSkipIt) {
  BATCH_DEVICE_OR_SKIP();
  int32_t index = -1;
  CSprite* s = MakeSprite(3, 4, 4, &index);
  CInstance inst(20, 30, 100000, -1, false);
  inst.SetImageIndex(2.7f);
  // Image -1 stands for the instance's own image: 2.7 is cut to frame 2.
  CallBuiltinNamed("draw_sprite", {R(index), R(-1), R(10), R(10)}, &inst, &inst);
  EXPECT_EQ(FramesDrawn(s), std::vector<int>{2});
  // Any other image number is used as given, so 4 on a three-frame sprite gives 4 - 3 = 1.
  CallBuiltinNamed("draw_sprite_ext", {R(index), R(4), R(10), R(10), R(1), R(1), R(0), R(0xFFFFFF), R(1)}, &inst, &inst);
  EXPECT_EQ(FramesDrawn(s), std::vector<int>{1});  // wrapped by the sprite draw
  // draw_sprite_pos passes -1 on: the last frame, whatever the instance shows.
  inst.SetImageIndex(0.0f);
  // Here -1 wraps to the last of three frames, 2. The instance was set to image 0 first so that
  // following it would give a different frame.
  CallBuiltinNamed("draw_sprite_pos", {R(index), R(-1), R(0), R(0), R(4), R(0), R(4), R(4), R(0), R(4), R(1)}, &inst, &inst);
  EXPECT_EQ(FramesDrawn(s), std::vector<int>{2});
  // Tiling needs a running room.
  ASSERT_EQ(g_RunRoom, nullptr);
  EXPECT_EQ(Report("draw_sprite_tiled", {R(index), R(0), R(0), R(0)}), "");
  // The surface is looked up before the room is considered, so a missing one is still reported
  // when no room runs.
  EXPECT_EQ(Report("draw_surface_tiled", {R(12345), R(0), R(0)}), "Trying to use non-existing surface.");
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(GraphicsSprites, TexturesAndCoordinatesOfFramesWithoutEntries) {
  BATCH_DEVICE_OR_SKIP();
  int32_t index = -1;
  CSprite* s = MakeSprite(2, 4, 4, &index);
  RValue texture = CallBuiltinNamed("sprite_get_texture", {R(index), R(1)});
  ASSERT_EQ(texture.Kind(), static_cast<uint32_t>(VALUE_PTR));
  // The pointer carries the slot number itself and not an address, so it must not be dereferenced.
  EXPECT_EQ(reinterpret_cast<intptr_t>(texture.ptr), s->m_textures[1]);  // the slot the frame owns
  EXPECT_EQ(Num(CallBuiltinNamed("texture_exists", {texture})), 1);
  EXPECT_EQ(Report("texture_get_width", {texture}), "");
  // An out-of-range frame such as -3 is accepted, and a frame without a page entry has the whole
  // texture as its coordinates.
  EXPECT_EQ(Reals(CallBuiltinNamed("sprite_get_uvs", {R(index), R(-3)})), kWholeUVs);

  // Vector and skeleton sprites are refused, each with its own text.
  s->m_kind = SPRITE_KIND_VECTOR;
  EXPECT_EQ(Report("draw_sprite_part", {R(index), R(0), R(0), R(0), R(2), R(2), R(0), R(0)}),
            "draw_sprite_part: not supported for vector sprites");
  EXPECT_EQ(Report("sprite_get_texture", {R(index), R(0)}), "sprite_get_texture: not supported for vector sprites");
  s->m_kind = SPRITE_KIND_SKELETON;
  EXPECT_EQ(Report("draw_sprite_general", {R(index), R(0), R(0), R(0), R(2), R(2), R(0), R(0), R(1), R(1), R(0),
                                           R(0), R(0), R(0), R(0), R(1)}),
            "draw_sprite_general: not supported for skeleton based sprites");
  EXPECT_EQ(Report("sprite_get_uvs", {R(index), R(0)}), "sprite_get_uvs: not supported for vector sprites");
  // The kind was changed on a bitmap sprite without changing its data, so it goes back before the
  // fixture frees the sprite.
  s->m_kind = SPRITE_KIND_BITMAP;
  EXPECT_TRUE(Drawn().empty());
}

// ---------------------------------------------------------------------------
// Pixels on OpenGL.
namespace {
class GraphicsPixels : public batchtest::BatchDevice {
 protected:
  void SetUp() override {
    BatchDevice::SetUp();
    Function_Free();
    Function_Graphics_Register();
    // Program and save folders are separate temporary ones, so a file written to the wrong place
    // can be told apart from a correct save.
    File_SetFolders(program.Text(), save.Text(), program.Text());
    if (started) GR_SetViewArea(0, 0, kSize, kSize, 0);
  }
  void TearDown() override {
    while (Surface_StackDepth() > 0) Surface_ResetTarget();
    Surface_FreeAll();
    File_SetFolders("", "", "");
    FreeStrings();
    Function_Free();
    BatchDevice::TearDown();
  }
  // A surface cleared to one colour word.
  int32_t Cleared(int w, int h, uint32_t colour) {
    // The colour word has alpha on top and red lowest. The surface is back off the target stack on
    // return, so the caller can copy from it or read it at once.
    const int32_t id = Surface_Create(w, h, -1);
    EXPECT_TRUE(Surface_SetTarget(0, id));
    GR_Clear(colour, 1.0f, 0, 1);
    EXPECT_TRUE(Surface_ResetTarget());
    return id;
  }
  // The width and height of a PNG in the save area (-1 when there is none).
  std::pair<int, int> SavedSize(const std::string& name) {
    size_t size = 0;
    char* data = File_ReadWholeUtf8((save.Text() + name).c_str(), &size);
    if (!data) return {-1, -1};
    // The sizes start at -1, so a file that exists but can't be read as a PNG gives the same
    // answer as a missing one. The file data belongs to this method and is freed before it
    // returns.
    int w = -1, h = -1;
    ReadPNG_ReadSize(reinterpret_cast<const uint8_t*>(data), size, &w, &h);
    MEM_FREE(data);
    return {w, h};
  }
  TempFolder program, save;
};
}  // namespace

TEST_F(GraphicsPixels, SurfaceCopiesReplaceThePixelsWithBlendingOff) {
  BATCH_DEVICE_OR_SKIP();
  // Half alpha is what makes the test tell: with blending on, red over blue would give a mix, so
  // an exact match shows the pixels were replaced.
  const uint32_t halfRed = 0x800000FFu;
  const int32_t source = Cleared(8, 8, halfRed);
  const int32_t destination = Cleared(8, 8, 0xFFFF0000u);
  const int32_t part = Cleared(8, 8, 0xFFFF0000u);
  const auto gpuBlend = GPUState_GetRenderState(GPURS_ALPHABLENDENABLE);
  CallBuiltinNamed("surface_copy", {R(destination), R(0), R(0), R(source)});
  // The arguments are destination, its position, source, then the source position and size.
  // Columns 4 to 7 are overwritten, so x = 5 reads red and x = 1 is still blue.
  CallBuiltinNamed("surface_copy_part", {R(part), R(4), R(0), R(source), R(0), R(0), R(4), R(8)});
  // Blending is switched off during the copy and must be back to its earlier value after it, with
  // no target left on the stack.
  EXPECT_EQ(GPUState_GetRenderState(GPURS_ALPHABLENDENABLE), gpuBlend);
  EXPECT_EQ(Surface_StackDepth(), 0);
  EXPECT_EQ(Num(CallBuiltinNamed("surface_getpixel_ext", {R(destination), R(3), R(3)})), halfRed);
  EXPECT_EQ(Num(CallBuiltinNamed("surface_getpixel", {R(destination), R(3), R(3)})), halfRed & 0xFFFFFFu);
  EXPECT_EQ(Num(CallBuiltinNamed("surface_getpixel_ext", {R(part), R(5), R(2)})), halfRed);
  EXPECT_EQ(Num(CallBuiltinNamed("surface_getpixel_ext", {R(part), R(1), R(2)})), 0xFFFF0000u);
}

TEST_F(GraphicsPixels, SavesStayInTheSaveAreaAndScreenPartsAreClipped) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t id = Cleared(8, 4, 0xFF00FF00u);
  CallBuiltinNamed("surface_save", {R(id), S_("shots/whole.png")});
  EXPECT_EQ(SavedSize("shots/whole.png"), std::make_pair(8, 4));
  // The arguments are left 2, top 1, width 3 and height 2, so the file measures 3 x 2 and not the
  // size of the surface.
  CallBuiltinNamed("surface_save_part", {R(id), S_("part.png"), R(2), R(1), R(3), R(2)});
  EXPECT_EQ(SavedSize("part.png"), std::make_pair(3, 2));
  // Names that leave the save area make no file and no folder.
  CallBuiltinNamed("surface_save", {R(id), S_("made/../../escape.png")});
  CallBuiltinNamed("screen_save", {S_("../escape2.png")});
  EXPECT_FALSE(File_ExistsUtf8((program.Text() + "escape.png").c_str()));
  EXPECT_FALSE(File_ExistsUtf8((save.Text() + "made").c_str()));
  EXPECT_FALSE(File_ExistsUtf8((save.Text() + "../escape2.png").c_str()));

  // The window's client size (a null window of the device's size) limits the part.
  NullWindowScope nullWindowScope;
  ASSERT_TRUE(PlatformWindow_Create("null", -1, -1, kSize, kSize, 0));
  // The part runs from -10 to 30; what lies left of the window is cut off and 30 columns remain.
  CallBuiltinNamed("screen_save_part", {S_("screen.png"), R(-10), R(0), R(40), R(10)});
  EXPECT_EQ(SavedSize("screen.png"), std::make_pair(30, 10));
  // Starting 5 columns and 3 rows before the far corner leaves a 5 x 3 picture out of 40 x 10.
  CallBuiltinNamed("screen_save_part", {S_("edge.png"), R(kSize - 5), R(kSize - 3), R(40), R(10)});
  EXPECT_EQ(SavedSize("edge.png"), std::make_pair(5, 3));
  // The part ends at -50 + 40 = -10, wholly outside the window, so no file is written.
  CallBuiltinNamed("screen_save_part", {S_("none.png"), R(-50), R(0), R(40), R(10)});
  EXPECT_EQ(SavedSize("none.png").first, -1);
  PlatformWindow_Destroy();
}

TEST_F(GraphicsPixels, ScreenPixelsWithAndWithoutAlpha) {
  BATCH_DEVICE_OR_SKIP();
  GR_Clear(0xFFFFFFFFu, 1.0f, 0, 1);
  // The full word is returned as a positive number: white with full alpha is 4294967295 and not
  // -1. The version without _ext drops the alpha byte.
  EXPECT_EQ(Num(CallBuiltinNamed("draw_getpixel_ext", {R(1), R(1)})), 4294967295.0);
  EXPECT_EQ(Num(CallBuiltinNamed("draw_getpixel", {R(1), R(1)})), 0xFFFFFF);
  CallBuiltinNamed("draw_clear_alpha", {R(0x0000FF), R(0)});
  // The clear stores the alpha it was given, so red with alpha 0 reads as 0x000000FF. draw_clear
  // below takes no alpha and writes 255.
  EXPECT_EQ(Num(CallBuiltinNamed("draw_getpixel_ext", {R(2), R(2)})), 0x000000FF);
  CallBuiltinNamed("draw_clear", {R(0x00FF00)});
  EXPECT_EQ(Num(CallBuiltinNamed("draw_getpixel_ext", {R(2), R(2)})), 0xFF00FF00u);
}

// The window built-ins over the null window.
TEST(GraphicsWindow, SizeCaptionCursorAndFullScreenRequests) {
  // There is no fixture here, so the test fills the function table itself and undoes it at the
  // end, together with the window and the caption string.
  Function_Free();
  Function_Graphics_Register();
  NullWindowScope scope;
  ASSERT_TRUE(PlatformWindow_Create("null", -1, -1, 320, 200, 0));
  EXPECT_EQ(Num(CallBuiltinNamed("window_get_width")), 320);
  EXPECT_EQ(Num(CallBuiltinNamed("window_get_height")), 200);
  CallBuiltinNamed("window_set_caption", {S_("Tessaro")});
  EXPECT_STREQ(Window_GetCaption(), "Tessaro");
  CallBuiltinNamed("window_set_cursor", {R(-1)});  // cr_none
  EXPECT_EQ(Num(CallBuiltinNamed("window_get_cursor")), -1);
  const bool fullscreen = Window_GetFullscreen();
  CallBuiltinNamed("window_set_fullscreen", {R(1)});
  EXPECT_EQ(Num(CallBuiltinNamed("window_get_fullscreen")), 1);
  CallBuiltinNamed("window_set_fullscreen", {R(0)});
  EXPECT_EQ(Num(CallBuiltinNamed("window_get_fullscreen")), 0);
  // The full-screen setting was read before the two requests and is put back afterwards, so other
  // tests find it as it was.
  Window_SetFullscreen(fullscreen);
  CallBuiltinNamed("window_set_colour", {R(static_cast<double>(0x80123456u))});
  // As with the draw colour, the top byte is dropped, and the other spelling reads the same value.
  EXPECT_EQ(Num(CallBuiltinNamed("window_get_color")), 0x123456);
  PlatformWindow_Destroy();
  FreeStrings();
  Function_Free();
}
