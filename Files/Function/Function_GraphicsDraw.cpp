// The drawing built-ins: draw state, shapes and primitives, paths, sprites,
// backgrounds, surfaces, text, colours, and the texture handles and texture
// coordinates of sprites, backgrounds and fonts.
#include <cmath>
#include <cstring>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Collision/CollisionGeometry.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/Text.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Room/Room_TileFunctions.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Draw_Sprites.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/Colour.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Room/ViewPorts.h"
#include "Files/Instance/Instance.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Run/Run_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/EngineSettings.h"

// ---------------------------------------------------------------------------
// Shared helpers.

void Graphics_ValueToText(const RValue* value, TextBuffer* out) { RValue_ToText(out, value); }

// Stores the handle as a pointer value instead of a real, because a handle may be the address of a
// page entry and a double holds just 53 bits exactly. A plain slot number goes through the same
// way, so slot 5 becomes the pointer value 5.
void Graphics_SetTextureHandle(RValue* result, intptr_t handle) {
  result->ptr = reinterpret_cast<void*>(handle);
  result->flags = 0;
  result->kind = VALUE_PTR;
}

// Turns either form of handle into a texture slot: the address of a known page entry, or a slot
// number. When it returns false, *slot keeps its old value, so callers must test the result first.
bool Graphics_HandleSlot(intptr_t handle, int32_t* slot) {
  // The page-entry test comes first and relies on the lookup, so an address is not dereferenced
  // until it is known to be an entry.
  if (const TPageEntry* entry = TexturePage_EntryFromHandle(handle)) {
    *slot = entry->tp;
    return true;
  }
  // The range is tested at full pointer width, before the cast, so a large value can't wrap into a
  // valid slot. With 12 textures, -1 to 11 pass and 12 is refused; -1 is let through as a slot
  // value of its own.
  if (handle >= -1 && handle < GR_Texture_Count()) {
    *slot = static_cast<int32_t>(handle);
    return true;
  }
  return false;
}

// Fills eight values: left, top, right and bottom as fractions of the texture, then the two
// offsets in pixels, then the ratios w / fullWidth and h / fullHeight. With x 64, cropWidth 32, w
// 32, fullWidth 64 and a texture 256 wide, out[0] is 0.25, out[2] is 0.375 and out[6] is 0.5.
void Graphics_EntryUVs(const TPageEntry* entry, double out[8]) {
  // These defaults describe the whole texture with no offset and full-size ratios. They are what
  // the caller gets whenever one of the checks below returns early.
  static constexpr double kWhole[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  std::memcpy(out, kWhole, sizeof kWhole);
  // A null entry is a normal input here, used for assets that have no page entry, so it leaves the
  // defaults and reports nothing.
  if (!entry) return;
  const GR_Texture* texture = GR_Texture_GetEntry(entry->tp);
  // The size test keeps the two divisions below from dividing by zero. A failure here also leaves
  // the offsets and ratios at their defaults, even though the entry has its own.
  if (!texture || texture->width <= 0 || texture->height <= 0) return;
  // The fractions are worked out in float and widened to double when stored, so a script may see
  // float rounding in them.
  const float iw = 1.0f / static_cast<float>(texture->width);
  const float ih = 1.0f / static_cast<float>(texture->height);
  out[0] = static_cast<float>(entry->x) * iw;
  out[1] = static_cast<float>(entry->y) * ih;
  out[2] = static_cast<float>(entry->x + entry->cropWidth) * iw;
  out[3] = static_cast<float>(entry->y + entry->cropHeight) * ih;
  // Unlike the four values before them, the offsets are not scaled by the texture size.
  out[4] = entry->xOffset;
  out[5] = entry->yOffset;
  // A zero full size falls back to a ratio of 1, the same value as the default.
  out[6] = entry->fullWidth != 0 ? static_cast<double>(entry->w) / entry->fullWidth : 1.0;
  out[7] = entry->fullHeight != 0 ? static_cast<double>(entry->h) / entry->fullHeight : 1.0;
}

// Makes the result an array and copies count reals into it, which is how the coordinate queries
// give several numbers back to a script.
void Graphics_ReturnDoubles(RValue* result, const double* values, int count) {
  RefDynamicArrayOfRValue* a = Array_MakeIn(result, nullptr);
  // The resize has to come before the loop, which writes straight into m_items without a bounds
  // check.
  Array_Resize(a, count);
  for (int i = 0; i < count; ++i) RValue_SetReal(&a->m_items[i], values[i]);
}

namespace {


// These short readers take the argument array and a position. They don't check the position
// against the number of arguments passed, so each built-in relies on the count in its kDrawRows
// row.
float F(RValue* args, int i) { return Arg_GetFloat(args, i); }
int32_t I(RValue* args, int i) { return Arg_GetInt32(args, i); }
bool B(RValue* args, int i) { return Arg_GetBool(args, i); }
// Keeps the bits of the signed value, so an argument of -1 reads as 0xFFFFFFFF. Colours that must
// stay within 24 bits are masked by the caller.
uint32_t U(RValue* args, int i) { return static_cast<uint32_t>(Arg_GetInt32(args, i)); }
void Real(RValue* result, double d) { RValue_SetReal(result, d); }

// ---------------------------------------------------------------------------
// Draw state.
TESSARO_BUILTIN(F_draw_set_colour) { Draw_SetColour(I(args, 0)); }
// The mask drops the top byte, so a script sees a colour from 0 to 16777215 whatever the draw
// state holds there.
TESSARO_BUILTIN(F_draw_get_colour) { Real(result, Draw_GetColour() & 0xFFFFFFu); }
TESSARO_BUILTIN(F_draw_set_alpha) { Draw_SetAlpha(F(args, 0)); }
TESSARO_BUILTIN(F_draw_get_alpha) { Real(result, Draw_GetAlpha()); }
TESSARO_BUILTIN(F_draw_set_font) { Draw_SetFont(I(args, 0)); }
TESSARO_BUILTIN(F_draw_get_font) { Real(result, Draw_GetFont()); }
TESSARO_BUILTIN(F_draw_set_halign) { Draw_SetHalign(I(args, 0)); }
TESSARO_BUILTIN(F_draw_get_halign) { Real(result, Draw_GetHalign()); }
TESSARO_BUILTIN(F_draw_set_valign) { Draw_SetValign(I(args, 0)); }
TESSARO_BUILTIN(F_draw_get_valign) { Real(result, Draw_GetValign()); }
TESSARO_BUILTIN(F_draw_set_circle_precision) { Draw_SetCirclePrecision(I(args, 0)); }
TESSARO_BUILTIN(F_draw_get_circle_precision) { Real(result, Draw_GetCirclePrecision()); }
TESSARO_BUILTIN(F_draw_set_alpha_test) { GR_SetAlphaTest(B(args, 0)); }
// Booleans go back to scripts as the reals 1 and 0.
TESSARO_BUILTIN(F_draw_get_alpha_test) { Real(result, GR_GetAlphaTest() ? 1 : 0); }
TESSARO_BUILTIN(F_draw_set_alpha_test_ref_value) { GR_SetAlphaTestRef(I(args, 0)); }
TESSARO_BUILTIN(F_draw_get_alpha_test_ref_value) { Real(result, GR_GetAlphaTestRef()); }
TESSARO_BUILTIN(F_draw_set_blend_mode) { GR_SetBlendMode(I(args, 0)); }
TESSARO_BUILTIN(F_draw_set_blend_mode_ext) { GR_SetBlendModeExt(I(args, 0), I(args, 1)); }
TESSARO_BUILTIN(F_draw_set_colour_write_enable) {
  GR_SetColourWriteEnable(B(args, 0), B(args, 1), B(args, 2), B(args, 3));
}
TESSARO_BUILTIN(F_shader_enable_corner_id) { Draw_SetCornerIds(B(args, 0)); }
TESSARO_BUILTIN(F_draw_enable_drawevent) { g_DrawEventEnabled = B(args, 0); }
TESSARO_BUILTIN(F_draw_enable_swf_aa) { g_SwfAntialias = B(args, 0); }
// Clamps the level to the range 0 to 1 before storing it: 1.5 becomes 1 and -2 becomes 0. A NaN
// fails both comparisons and so also becomes 0.
TESSARO_BUILTIN(F_draw_set_swf_aa_level) {
  const float level = F(args, 0);
  g_SwfAntialiasLevel = level > 1.0f ? 1.0f : (level > 0.0f ? level : 0.0f);
}
TESSARO_BUILTIN(F_draw_get_swf_aa_level) { Real(result, g_SwfAntialiasLevel); }
// The result is -1 whatever the argument; the setting itself is read back with the matching
// getter.
TESSARO_BUILTIN(F_draw_enable_skeleton_blendmodes) {
  g_SkeletonBlendModes = B(args, 0);
  Real(result, -1);
}
TESSARO_BUILTIN(F_draw_get_enable_skeleton_blendmodes) { Real(result, g_SkeletonBlendModes ? 1 : 0); }

// Converts the room position through the current view to window coordinates before reading, so the
// same arguments can name another pixel when the view changes.
uint32_t PixelAt(RValue* args) {
  int x = 0, y = 0;
  View_RoomToWindow(Room_ViewCurrent(), F(args, 0), F(args, 1), &x, &y);
  return GR_GetPixel(x, y);
}
// Returns all 32 bits of the pixel. They fit a double exactly, and being unsigned they never come
// out negative.
TESSARO_BUILTIN(F_draw_getpixel_ext) { Real(result, PixelAt(args)); }
// The same read with the top byte cut off, so the result can be compared directly with a 24-bit
// colour.
TESSARO_BUILTIN(F_draw_getpixel) { Real(result, PixelAt(args) & 0xFFFFFFu); }

// ---------------------------------------------------------------------------
// Shapes.
TESSARO_BUILTIN(F_draw_point) { Draw_Point(F(args, 0), F(args, 1)); }
TESSARO_BUILTIN(F_draw_point_colour) { Draw_PointColour(F(args, 0), F(args, 1), I(args, 2)); }
TESSARO_BUILTIN(F_draw_line) { Draw_Line(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
// The colour forms take their colours from the arguments, where the plain forms pass none and
// leave the colour to the draw code.
TESSARO_BUILTIN(F_draw_line_colour) {
  Draw_LineColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), I(args, 4), I(args, 5));
}
TESSARO_BUILTIN(F_draw_line_width) { Draw_LineWidth(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
TESSARO_BUILTIN(F_draw_line_width_colour) {
  Draw_LineWidthColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), I(args, 5), I(args, 6));
}
TESSARO_BUILTIN(F_draw_arrow) { Draw_Arrow(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
TESSARO_BUILTIN(F_draw_rectangle) { Draw_Rectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
TESSARO_BUILTIN(F_draw_rectangle_colour) {
  Draw_RectangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), I(args, 4), I(args, 5), I(args, 6),
                       I(args, 7), B(args, 8));
}
// The plain forms fix both corner sizes at 10; the ext forms take them from arguments 4 and 5,
// which moves the later arguments up by two.
TESSARO_BUILTIN(F_draw_roundrect) {
  Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10.0f, 10.0f, B(args, 4));
}
TESSARO_BUILTIN(F_draw_roundrect_colour) {
  Draw_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10.0f, 10.0f, I(args, 4), I(args, 5),
                       B(args, 6));
}
// The last flag is read as a number above 0 here, so 0.3 turns it on and -1 leaves it off. The
// colour version reads its flag with B instead, so the two need not agree on such values.
TESSARO_BUILTIN(F_draw_roundrect_ext) {
  Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6) > 0.0f);
}
TESSARO_BUILTIN(F_draw_roundrect_colour_ext) {
  Draw_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6),
                       I(args, 7), B(args, 8));
}
// Uses the same above-zero test for its flag as draw_roundrect_ext, while draw_triangle_colour
// uses B.
TESSARO_BUILTIN(F_draw_triangle) {
  Draw_Triangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6) > 0.0f);
}
TESSARO_BUILTIN(F_draw_triangle_colour) {
  Draw_TriangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6),
                      I(args, 7), I(args, 8), B(args, 9));
}
TESSARO_BUILTIN(F_draw_circle) { Draw_Circle(F(args, 0), F(args, 1), F(args, 2), B(args, 3)); }
TESSARO_BUILTIN(F_draw_circle_colour) {
  Draw_CircleColour(F(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4), B(args, 5));
}
TESSARO_BUILTIN(F_draw_ellipse) { Draw_Ellipse(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
TESSARO_BUILTIN(F_draw_ellipse_colour) {
  Draw_EllipseColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), I(args, 4), I(args, 5), B(args, 6));
}
// Scripts give two bar colours but Draw_Healthbar takes three, so the middle one is made here by
// merging the two at 0.5. Both are read once up front because each is used twice.
TESSARO_BUILTIN(F_draw_healthbar) {
  const int32_t minColour = I(args, 6), maxColour = I(args, 7);
  Draw_Healthbar(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), I(args, 5), minColour,
                 Colour_Merge(minColour, maxColour, 0.5f), maxColour, I(args, 8), B(args, 9), B(args, 10));
}
TESSARO_BUILTIN(F_draw_button) { Draw_Button(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
// Forces the top byte to 0xFF and keeps the rest, so 0x0000FF is passed on as 0xFF0000FF. A script
// that wants another alpha has draw_clear_alpha.
TESSARO_BUILTIN(F_draw_clear) { Draw_Clear(U(args, 0) | 0xFF000000u); }
TESSARO_BUILTIN(F_draw_clear_alpha) { Draw_ClearAlpha(I(args, 0), F(args, 1)); }
// The begin, vertex and end calls work as a sequence across separate built-ins, with the state in
// between held by the draw code. The -1 takes the place of the texture handle that the textured
// form passes.
TESSARO_BUILTIN(F_draw_primitive_begin) { Draw_PrimitiveBegin(I(args, 0), -1); }
TESSARO_BUILTIN(F_draw_primitive_begin_texture) { Draw_PrimitiveBegin(I(args, 0), Arg_GetPtrOrInt(args, 1)); }
TESSARO_BUILTIN(F_draw_vertex) { Draw_Vertex(F(args, 0), F(args, 1)); }
TESSARO_BUILTIN(F_draw_vertex_colour) { Draw_VertexColour(F(args, 0), F(args, 1), I(args, 2), F(args, 3)); }
TESSARO_BUILTIN(F_draw_vertex_texture) { Draw_VertexTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
// Argument 4 is the colour and argument 5 the alpha of this one vertex, so each corner of a
// primitive can differ.
TESSARO_BUILTIN(F_draw_vertex_texture_colour) {
  Draw_VertexTextureColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), I(args, 4), F(args, 5));
}
TESSARO_BUILTIN(F_draw_primitive_end) { Draw_PrimitiveEnd(); }
TESSARO_BUILTIN(F_draw_path) {
  CPath* path = Path_Data(I(args, 0));
  // Error_Report returns nothing, so it can be returned from a void built-in; this form is used
  // throughout to report and leave in one step.
  if (!path) return Error_Report("Trying to drawn non-existing path.");
  // In absolute mode arguments 1 and 2 are not read and the path is drawn with a position of 0, 0.
  // Otherwise they give the position.
  const bool absolute = B(args, 3);
  if (absolute) path->Draw(0.0f, 0.0f, true);
  else path->Draw(F(args, 1), F(args, 2), false);
}

// ---------------------------------------------------------------------------
// Sprites.

// The sprite of argument 0 and the image of argument 1 (below 0: the calling
// instance's image index, rounded down); null after the report.
CSprite* SpriteArgs(CInstance* self, RValue* args, int32_t* image) {
  // The sprite is looked up first but its absence is reported last, so *image is filled in even
  // when null is returned.
  CSprite* sprite = Sprite_Data(I(args, 0));
  *image = I(args, 1);
  // A negative image asks for the instance's own image index. With image -1 and an index of 3.7
  // the result is frame 3; without an instance it is frame 0.
  if (*image < 0) {
    // Floor rounds down, so -0.5 gives -1 and the result can still be negative. The size test
    // below it guards the cast, which is undefined for floats outside the int32 range; infinity,
    // NaN and 3e9 all give 0.
    const float index = self ? std::floor(self->GetImageIndex()) : 0.0f;
    *image = std::fabs(index) < 2147483648.0f ? static_cast<int32_t>(index) : 0;
  }
  // The report is made here so that callers need just a null test and must not report again.
  if (!sprite) Error_Report("Trying to draw non-existing sprite.");
  return sprite;
}

// Part draws refuse vector and skeleton sprites with their own texts.
bool RefusesKind(const CSprite* sprite, const char* name) {
  // Needs a sprite that isn't null, so callers test for null first. A true result means the error
  // has already been reported and the caller should return without drawing.
  if (sprite->m_kind == SPRITE_KIND_VECTOR) {
    Error_Report("%s: not supported for vector sprites", name);
    return true;
  }
  if (sprite->m_kind == SPRITE_KIND_SKELETON) {
    Error_Report("%s: not supported for skeleton based sprites", name);
    return true;
  }
  // Every other kind is accepted without a message.
  return false;
}

// The tiled draws cover the running room; false when none runs.
bool RoomArea(float* width, float* height) {
  // Leaves both outputs untouched when it fails. Callers then skip the draw quietly, since no
  // error is reported for a missing room.
  if (!g_RunRoom) return false;
  *width = static_cast<float>(g_RunRoom->m_width);
  *height = static_cast<float>(g_RunRoom->m_height);
  return true;
}

// Needs no arguments: what to draw comes wholly from the calling instance.
TESSARO_BUILTIN(F_draw_self) { Draw_Self(self); }
TESSARO_BUILTIN(F_draw_sprite) {
  int32_t image = 0;
  // Declaring the pointer in the condition skips the draw when SpriteArgs has returned null and
  // reported it.
  if (CSprite* s = SpriteArgs(self, args, &image)) s->DrawSimple(image, F(args, 2), F(args, 3));
}
// DrawExt takes the frame as a float, hence the cast. The colour is masked to 24 bits because
// alpha travels separately in argument 8.
TESSARO_BUILTIN(F_draw_sprite_ext) {
  int32_t image = 0;
  if (CSprite* s = SpriteArgs(self, args, &image))
    s->DrawExt(static_cast<float>(image), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
               U(args, 7) & 0xFFFFFFu, F(args, 8));
}
// Passes white as the colour and the current draw alpha, so draw_set_alpha has an effect here. The
// ext form takes both from its arguments and does not read the draw alpha.
TESSARO_BUILTIN(F_draw_sprite_stretched) {
  int32_t image = 0;
  if (CSprite* s = SpriteArgs(self, args, &image))
    s->DrawStretched(image, F(args, 2), F(args, 3), F(args, 4), F(args, 5), 0xFFFFFFu, Draw_GetAlpha());
}
TESSARO_BUILTIN(F_draw_sprite_stretched_ext) {
  int32_t image = 0;
  if (CSprite* s = SpriteArgs(self, args, &image))
    s->DrawStretched(image, F(args, 2), F(args, 3), F(args, 4), F(args, 5), U(args, 6) & 0xFFFFFFu, F(args, 7));
}
// Both directions are tiled over an area from 0, 0 to the room's size, with arguments 2 and 3 as
// the tiling's position.
TESSARO_BUILTIN(F_draw_sprite_tiled) {
  int32_t image = 0;
  CSprite* s = SpriteArgs(self, args, &image);
  float w = 0, h = 0;
  // The sprite is checked before this, so a bad sprite index is reported even when no room is
  // running.
  if (s && RoomArea(&w, &h))
    s->DrawTiled(image, F(args, 2), F(args, 3), 1.0f, 1.0f, true, true, 0.0f, 0.0f, w, h, 0xFFFFFFu,
                 Draw_GetAlpha());
}
// Arguments 4 and 5 replace the scale of 1 that the plain form passes.
TESSARO_BUILTIN(F_draw_sprite_tiled_ext) {
  int32_t image = 0;
  CSprite* s = SpriteArgs(self, args, &image);
  float w = 0, h = 0;
  if (s && RoomArea(&w, &h))
    s->DrawTiled(image, F(args, 2), F(args, 3), F(args, 4), F(args, 5), true, true, 0.0f, 0.0f, w, h,
                 U(args, 6) & 0xFFFFFFu, F(args, 7));
}
TESSARO_BUILTIN(F_draw_sprite_part) {
  int32_t image = 0;
  CSprite* s = SpriteArgs(self, args, &image);
  // The order of the two tests matters, since RefusesKind reads the sprite's kind and would
  // dereference null. The name passed is the one shown in the error text.
  if (!s || RefusesKind(s, "draw_sprite_part")) return;
  s->DrawPart(image, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), 1.0f, 1.0f,
              0xFFFFFFu, Draw_GetAlpha());
}
// Arguments 2 to 7 match the plain form; scale, colour and alpha follow them.
TESSARO_BUILTIN(F_draw_sprite_part_ext) {
  int32_t image = 0;
  CSprite* s = SpriteArgs(self, args, &image);
  if (!s || RefusesKind(s, "draw_sprite_part_ext")) return;
  s->DrawPart(image, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
              F(args, 9), U(args, 10) & 0xFFFFFFu, F(args, 11));
}
// Passes four colours, arguments 11 to 14, with all their bits; they are not masked to 24 bits as
// in the other ext forms. Alpha is still an argument of its own, the last.
TESSARO_BUILTIN(F_draw_sprite_general) {
  int32_t image = 0;
  CSprite* s = SpriteArgs(self, args, &image);
  if (!s || RefusesKind(s, "draw_sprite_general")) return;
  s->DrawGeneral(image, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                 F(args, 9), F(args, 10), U(args, 11), U(args, 12), U(args, 13), U(args, 14), F(args, 15));
}
// Looks the sprite up itself instead of through SpriteArgs, so a negative image is handed to
// DrawPos as given and not replaced by the instance's image index.
TESSARO_BUILTIN(F_draw_sprite_pos) {
  CSprite* s = Sprite_Data(I(args, 0));
  if (!s) return Error_Report("Trying to draw non-existing sprite.");
  if (RefusesKind(s, "draw_sprite_pos")) return;
  s->DrawPos(I(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
             F(args, 9), 0xFFFFFFFFu, F(args, 10));
}
// Vector shapes: the sprite is checked; vector sprites keep no shapes to draw
// here, so nothing more is drawn.
TESSARO_BUILTIN(F_draw_shape) {
  CSprite* sprite = Sprite_Data(I(args, 0));
  if (!sprite) return Error_Report("Trying to draw non-existing sprite.");
  // A sprite of another kind is passed over without an error, unlike a missing sprite, which is
  // reported.
  if (sprite->m_kind != SPRITE_KIND_VECTOR) return;
  sprite->DrawShape(I(args, 1), I(args, 2), I(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                    U(args, 9) & 0xFFFFFFu, U(args, 10) & 0xFFFFFFu, F(args, 11));
}
TESSARO_BUILTIN(F_draw_shape_string) {
  CSprite* sprite = Sprite_Data(I(args, 0));
  if (!sprite) return Error_Report("Trying to draw non-existing sprite.");
  sprite->DrawShapeString(I(args, 1), nullptr, F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                          U(args, 8), U(args, 9), F(args, 10));
}

// ---------------------------------------------------------------------------
// Backgrounds: in layer mode the first argument is a sprite drawn at frame 0.
struct BackArg {
  // At most one of the two pointers is set. After BackgroundArg returns true exactly one is, so
  // callers test sprite and otherwise use back without a further check.
  CBackground* back = nullptr;
  CSprite* sprite = nullptr;
};
// Resolves argument 0 to a sprite or a background depending on the mode. The same script call
// therefore works in both modes, but the index is looked up in a different asset list.
bool BackgroundArg(RValue* args, BackArg* out) {
  const int32_t index = I(args, 0);
  // Just one list is searched; an index missing from it is not tried in the other.
  if (g_LayerMode) out->sprite = Sprite_Data(index);
  else out->back = Background_Data(index);
  if (out->back || out->sprite) return true;
  // The message speaks of a background in both modes, even when the index was looked up as a
  // sprite.
  Error_Report("Trying to draw non-existing background.");
  return false;
}

// Backgrounds have no image argument, so x and y are arguments 1 and 2, one place lower than in
// draw_sprite. The same shift holds for the rest of this group.
TESSARO_BUILTIN(F_draw_background) {
  BackArg b;
  if (!BackgroundArg(args, &b)) return;
  if (b.sprite) b.sprite->DrawSimple(0, F(args, 1), F(args, 2));
  else b.back->DrawSimple(F(args, 1), F(args, 2));
}
// The frame is given as 0.0f since DrawExt takes a float there, where the other sprite calls of
// this group take the integer 0.
TESSARO_BUILTIN(F_draw_background_ext) {
  BackArg b;
  if (!BackgroundArg(args, &b)) return;
  const uint32_t colour = U(args, 6) & 0xFFFFFFu;
  if (b.sprite) b.sprite->DrawExt(0.0f, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), colour, F(args, 7));
  else b.back->DrawExt(F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), colour, F(args, 7));
}
// Shared by the plain and ext built-ins, which differ just in where colour and alpha come from.
// Position and size are always arguments 1 to 4.
void BackgroundStretched(RValue* args, uint32_t colour, float alpha) {
  BackArg b;
  if (!BackgroundArg(args, &b)) return;
  if (b.sprite) b.sprite->DrawStretched(0, F(args, 1), F(args, 2), F(args, 3), F(args, 4), colour, alpha);
  else b.back->DrawStretched(F(args, 1), F(args, 2), F(args, 3), F(args, 4), colour, alpha);
}
TESSARO_BUILTIN(F_draw_background_stretched) { BackgroundStretched(args, 0xFFFFFFu, Draw_GetAlpha()); }
TESSARO_BUILTIN(F_draw_background_stretched_ext) { BackgroundStretched(args, U(args, 5) & 0xFFFFFFu, F(args, 6)); }
// Shared by both tiled forms. The background is resolved before the room area, so a bad index is
// reported even with no room running, while a missing room ends the call quietly.
void BackgroundTiled(RValue* args, float xscale, float yscale, uint32_t colour, float alpha) {
  BackArg b;
  if (!BackgroundArg(args, &b)) return;
  float w = 0, h = 0;
  if (!RoomArea(&w, &h)) return;
  if (b.sprite)
    b.sprite->DrawTiled(0, F(args, 1), F(args, 2), xscale, yscale, true, true, 0.0f, 0.0f, w, h, colour, alpha);
  else b.back->DrawTiled(F(args, 1), F(args, 2), xscale, yscale, true, true, 0.0f, 0.0f, w, h, colour, alpha);
}
TESSARO_BUILTIN(F_draw_background_tiled) { BackgroundTiled(args, 1.0f, 1.0f, 0xFFFFFFu, Draw_GetAlpha()); }
// The scale is at arguments 3 and 4, directly after the position, with colour and alpha behind it.
TESSARO_BUILTIN(F_draw_background_tiled_ext) {
  BackgroundTiled(args, F(args, 3), F(args, 4), U(args, 5) & 0xFFFFFFu, F(args, 6));
}
// Arguments 1 to 6 are the same in both part forms, so they are read here, and the callers supply
// the scale, colour and alpha that differ. No kind check is made here, unlike in the sprite part
// built-ins.
void BackgroundPart(RValue* args, float xscale, float yscale, uint32_t colour, float alpha) {
  BackArg b;
  if (!BackgroundArg(args, &b)) return;
  if (b.sprite)
    b.sprite->DrawPart(0, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), xscale, yscale,
                       colour, alpha);
  else
    b.back->DrawPart(F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), xscale, yscale,
                     colour, alpha);
}
TESSARO_BUILTIN(F_draw_background_part) { BackgroundPart(args, 1.0f, 1.0f, 0xFFFFFFu, Draw_GetAlpha()); }
TESSARO_BUILTIN(F_draw_background_part_ext) {
  BackgroundPart(args, F(args, 7), F(args, 8), U(args, 9) & 0xFFFFFFu, F(args, 10));
}
// Follows draw_sprite_general with each argument one place lower: the corner colours are 10 to 13,
// passed unmasked, and alpha is 14.
TESSARO_BUILTIN(F_draw_background_general) {
  BackArg b;
  if (!BackgroundArg(args, &b)) return;
  if (b.sprite)
    b.sprite->DrawGeneral(0, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                          F(args, 8), F(args, 9), U(args, 10), U(args, 11), U(args, 12), U(args, 13), F(args, 14));
  else
    b.back->DrawGeneral(F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                        F(args, 8), F(args, 9), U(args, 10), U(args, 11), U(args, 12), U(args, 13), F(args, 14));
}

// ---------------------------------------------------------------------------
// Surfaces.
bool SurfaceArg(RValue* args, int32_t* id) {
  *id = I(args, 0);
  // The id is written before this test, so it is set on failure too, but callers go on only when
  // the result is true.
  if (Surface_Exists(*id)) return true;
  Error_Report("Trying to use non-existing surface.");
  return false;
}
// The id can be left without a value here because SurfaceArg writes it before anything reads it.
TESSARO_BUILTIN(F_draw_surface) {
  int32_t id;
  if (SurfaceArg(args, &id)) Surface_Draw(id, F(args, 1), F(args, 2));
}
TESSARO_BUILTIN(F_draw_surface_ext) {
  int32_t id;
  if (SurfaceArg(args, &id))
    Surface_DrawExt(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), U(args, 6) & 0xFFFFFFu,
                    F(args, 7));
}
// As with sprites, the plain form passes white with the current draw alpha, and the ext form below
// takes both from its arguments.
TESSARO_BUILTIN(F_draw_surface_stretched) {
  int32_t id;
  if (SurfaceArg(args, &id))
    Surface_DrawStretched(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), 0xFFFFFFu, Draw_GetAlpha());
}
TESSARO_BUILTIN(F_draw_surface_stretched_ext) {
  int32_t id;
  if (SurfaceArg(args, &id))
    Surface_DrawStretched(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), U(args, 5) & 0xFFFFFFu, F(args, 6));
}
// Shared by both tiled forms. The surface test runs first, so its error appears even without a
// running room, in which case nothing is drawn.
void SurfaceTiled(RValue* args, float xscale, float yscale, uint32_t colour, float alpha) {
  int32_t id;
  if (!SurfaceArg(args, &id)) return;
  float w = 0, h = 0;
  if (RoomArea(&w, &h))
    Surface_DrawTiled(id, F(args, 1), F(args, 2), xscale, yscale, true, true, 0.0f, 0.0f, w, h, colour, alpha);
}
TESSARO_BUILTIN(F_draw_surface_tiled) { SurfaceTiled(args, 1.0f, 1.0f, 0xFFFFFFu, Draw_GetAlpha()); }
TESSARO_BUILTIN(F_draw_surface_tiled_ext) {
  SurfaceTiled(args, F(args, 3), F(args, 4), U(args, 5) & 0xFFFFFFu, F(args, 6));
}
TESSARO_BUILTIN(F_draw_surface_part) {
  Surface_DrawPart(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), 1.0f, 1.0f,
                   0xFFFFFFu, Draw_GetAlpha());
}
TESSARO_BUILTIN(F_draw_surface_part_ext) {
  Surface_DrawPart(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                   F(args, 8), U(args, 9) & 0xFFFFFFu, F(args, 10));
}
// The four corner colours keep all 32 bits, as in the sprite and background general forms.
TESSARO_BUILTIN(F_draw_surface_general) {
  int32_t id;
  if (SurfaceArg(args, &id))
    Surface_DrawGeneral(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                        F(args, 8), F(args, 9), U(args, 10), U(args, 11), U(args, 12), U(args, 13), F(args, 14));
}

// ---------------------------------------------------------------------------
// Text.

// The text form of argument i, freed when it goes out of scope. The buffer
// grows with the text, so a short one stays in a small pool block instead of
// a heap block of the C runtime taken and given back on every call.
class TextArg {
 public:
  // Converts the value to text at once, so the draw built-ins accept values that aren't strings.
  // The argument itself is only read.
  TextArg(RValue* args, int i) { Graphics_ValueToText(&args[i], &m_buffer); }
  // The buffer is released by an explicit Free, which is why the built-ins below hold it in this
  // class: every way out of them then frees it.
  ~TextArg() { m_buffer.Free(); }
  // Copying is forbidden because a member-by-member copy could leave two destructors freeing the
  // same storage.
  TextArg(const TextArg&) = delete;
  TextArg& operator=(const TextArg&) = delete;
  // The pointer belongs to this object's buffer and must not be kept after the object goes out of
  // scope.
  const char* Text() const { return m_buffer.Text(); }

 private:
  TextBuffer m_buffer;
};

// The text is argument 2, after the position, in all the draw_text forms. The two -1 values stand
// where the ext form passes arguments 3 and 4.
TESSARO_BUILTIN(F_draw_text) {
  TextArg text(args, 2);
  Text_Draw(F(args, 0), F(args, 1), text.Text(), -1, -1);
}
TESSARO_BUILTIN(F_draw_text_ext) {
  TextArg text(args, 2);
  Text_Draw(F(args, 0), F(args, 1), text.Text(), I(args, 3), I(args, 4));
}
// Takes four colours and then an alpha. The colours are passed with all their bits, with no 24-bit
// mask applied here.
TESSARO_BUILTIN(F_draw_text_colour) {
  TextArg text(args, 2);
  Text_DrawColour(F(args, 0), F(args, 1), text.Text(), -1, -1, U(args, 3), U(args, 4), U(args, 5), U(args, 6),
                  F(args, 7));
}
// Arguments 3 and 4 are the two ext values, so the colours start at 5 instead of 3 and alpha moves
// from 7 to 9.
TESSARO_BUILTIN(F_draw_text_ext_colour) {
  TextArg text(args, 2);
  Text_DrawColour(F(args, 0), F(args, 1), text.Text(), I(args, 3), I(args, 4), U(args, 5), U(args, 6), U(args, 7),
                  U(args, 8), F(args, 9));
}
// Arguments 3 to 5 are the transform; in the ext form below they become 5 to 7.
TESSARO_BUILTIN(F_draw_text_transformed) {
  TextArg text(args, 2);
  Text_DrawTransformed(F(args, 0), F(args, 1), text.Text(), -1, -1, F(args, 3), F(args, 4), F(args, 5));
}
TESSARO_BUILTIN(F_draw_text_ext_transformed) {
  TextArg text(args, 2);
  Text_DrawTransformed(F(args, 0), F(args, 1), text.Text(), I(args, 3), I(args, 4), F(args, 5), F(args, 6),
                       F(args, 7));
}
TESSARO_BUILTIN(F_draw_text_transformed_colour) {
  TextArg text(args, 2);
  Text_DrawTransformedColour(F(args, 0), F(args, 1), text.Text(), -1, -1, F(args, 3), F(args, 4), F(args, 5),
                             U(args, 6), U(args, 7), U(args, 8), U(args, 9), F(args, 10));
}
// Combines both additions in a fixed order: text, the two ext values, the three transform values,
// four colours, then alpha as argument 12.
TESSARO_BUILTIN(F_draw_text_ext_transformed_colour) {
  TextArg text(args, 2);
  Text_DrawTransformedColour(F(args, 0), F(args, 1), text.Text(), I(args, 3), I(args, 4), F(args, 5), F(args, 6),
                             F(args, 7), U(args, 8), U(args, 9), U(args, 10), U(args, 11), F(args, 12));
}
// The measuring built-ins read the string with Arg_GetString instead of building a TextArg, so
// there is no buffer to free.
TESSARO_BUILTIN(F_string_width) { Real(result, Text_Width(Arg_GetString(args, 0), -1)); }
// Takes three arguments like string_height_ext so that both are called the same way, but argument
// 1 is not read: only the height calculation receives it.
TESSARO_BUILTIN(F_string_width_ext) { Real(result, Text_Width(Arg_GetString(args, 0), I(args, 2))); }
TESSARO_BUILTIN(F_string_height) { Real(result, Text_Height(Arg_GetString(args, 0), -1, -1)); }
TESSARO_BUILTIN(F_string_height_ext) { Real(result, Text_Height(Arg_GetString(args, 0), I(args, 1), I(args, 2))); }

// ---------------------------------------------------------------------------
// Texture handles and coordinates of assets.

// The sprite and frame of a texture query (instance rule for images below 0).
CSprite* TextureSprite(CInstance* self, RValue* args, int32_t* image) {
  // Resolves the frame by the same steps as SpriteArgs; the difference is the error text, which
  // speaks of getting a texture instead of drawing.
  CSprite* sprite = Sprite_Data(I(args, 0));
  *image = I(args, 1);
  if (*image < 0) {
    // An image index of 2.9 gives frame 2. Values that don't fit an int32, and NaN, give 0 and
    // never reach the cast.
    const float index = self ? std::floor(self->GetImageIndex()) : 0.0f;
    *image = std::fabs(index) < 2147483648.0f ? static_cast<int32_t>(index) : 0;
  }
  if (!sprite) Error_Report("Trying to get texture from non-existing sprite.");
  return sprite;
}

// The page entry of a frame (null for frames that draw from a slot).
const TPageEntry* SpriteFrameEntry(const CSprite* s, int32_t frame) {
  // Without a frame list GetFrameTexture gives a slot number, so this test must come before the
  // cast that treats the handle as an address.
  if (!s->HasFrameList()) return nullptr;
  return reinterpret_cast<const TPageEntry*>(s->GetFrameTexture(frame));
}

// A frame's handle: its entry when the data file holds it, else the slot of
// the image the sprite owns (run-time sprites keep entries of their own).
intptr_t SpriteFrameHandle(const CSprite* s, int32_t frame) {
  const intptr_t handle = s->GetFrameTexture(frame);
  // Three cases return the handle unchanged: a slot number, -1, and an entry the page lookup
  // knows. The -1 test also keeps that value away from the dereference below.
  if (!s->HasFrameList() || handle == -1 || TexturePage_EntryFromHandle(handle)) return handle;
  // What is left is an entry held by the sprite itself. Graphics_HandleSlot would not recognise
  // its address, so the entry's slot number is handed out, which that function can accept.
  return reinterpret_cast<const TPageEntry*>(handle)->tp;
}

TESSARO_BUILTIN(F_sprite_get_texture) {
  int32_t image = 0;
  CSprite* s = TextureSprite(self, args, &image);
  if (!s) return;
  if (s->m_kind == SPRITE_KIND_VECTOR || s->m_kind == SPRITE_KIND_SKELETON) {
    // The result is set before the report, so the script gets -1 as a real for these kinds, not a
    // pointer value.
    Real(result, -1);
    return Error_Report(s->m_kind == SPRITE_KIND_VECTOR
                            ? "sprite_get_texture: not supported for vector sprites"
                            : "sprite_get_texture: not supported for skeleton based sprites");
  }
  // Both slot numbers and entry addresses go out as pointer values, ready for
  // draw_primitive_begin_texture.
  Graphics_SetTextureHandle(result, SpriteFrameHandle(s, image));
}

TESSARO_BUILTIN(F_sprite_get_uvs) {
  int32_t image = 0;
  CSprite* s = TextureSprite(self, args, &image);
  if (!s) return;
  // Accepts bitmap sprites alone, so skeleton sprites stop here too.
  if (s->m_kind != SPRITE_KIND_BITMAP) return Error_Report("sprite_get_uvs: not supported for vector sprites");
  double uvs[8];
  const TPageEntry* entry = nullptr;
  // A sprite with no frames keeps the null entry and so gets the whole-texture defaults. The test
  // also prevents a modulo by zero.
  if (s->m_frameCount > 0) {
    // Wraps the image into the frame range. With 3 frames, image 7 gives 1. An image of -1,
    // possible when the instance's index is itself negative, leaves a remainder of -1, and adding
    // 3 makes it frame 2.
    int32_t frame = image % s->m_frameCount;
    if (frame < 0) frame += s->m_frameCount;
    entry = SpriteFrameEntry(s, frame);
  }
  Graphics_EntryUVs(entry, uvs);
  Graphics_ReturnDoubles(result, uvs, 8);
}

// A background's handle: its page entry, or the slot of an image it owns.
intptr_t BackgroundHandle(const CBackground* b) {
  // An entry the background owns is not handed out by address; its slot number is returned
  // instead, the same split that SpriteFrameHandle makes for sprites.
  if (b->m_entry && !b->m_ownsEntry) return reinterpret_cast<intptr_t>(b->m_entry);
  return b->m_textureSlot;
}

// Looks the index up as a background whatever g_LayerMode says, unlike the drawing built-ins
// above.
TESSARO_BUILTIN(F_background_get_texture) {
  const CBackground* b = Background_Data(I(args, 0));
  if (!b) return Error_Report("Trying to get texture from non-existing background.");
  Graphics_SetTextureHandle(result, BackgroundHandle(b));
}
TESSARO_BUILTIN(F_background_get_uvs) {
  const CBackground* b = Background_Data(I(args, 0));
  if (!b) return Error_Report("Trying to get texture from non-existing background.");
  double uvs[8];
  // Ownership makes no difference for coordinates: an owned entry is used as well, and a
  // background with no entry gets the whole-texture defaults.
  Graphics_EntryUVs(b->m_entry, uvs);
  Graphics_ReturnDoubles(result, uvs, 8);
}
TESSARO_BUILTIN(F_font_get_texture) {
  const CFontTQ* f = Font_Data(I(args, 0));
  if (!f) return Error_Report("trying to get texture from non-existing font");
  // A font with a sheet gives that sheet's page entry; one without gives the slot of its glyph
  // cache.
  Graphics_SetTextureHandle(result, f->m_sheet ? reinterpret_cast<intptr_t>(f->m_sheet)
                                               : static_cast<intptr_t>(f->m_cache.slot));
}
TESSARO_BUILTIN(F_font_get_uvs) {
  const CFontTQ* f = Font_Data(I(args, 0));
  if (!f) return Error_Report("trying to get texture from non-existing font");
  double uvs[8];
  Graphics_EntryUVs(f->m_sheet, uvs);
  // Only the four edge coordinates are returned, though all eight are computed. A font without a
  // sheet gives 0, 0, 1, 1. Sprites and backgrounds return all eight.
  Graphics_ReturnDoubles(result, uvs, 4);
}

// ---------------------------------------------------------------------------
// Colours.
TESSARO_BUILTIN(F_make_colour_rgb) { Real(result, Colour_MakeRGBFast(I(args, 0), I(args, 1), I(args, 2))); }
// The cast to unsigned ensures that the script never receives a negative colour.
TESSARO_BUILTIN(F_make_colour_hsv) {
  Real(result, static_cast<uint32_t>(ColourHSV_ToRGB(Colour_MakeHSV(F(args, 0), F(args, 1), F(args, 2)))));
}
// Argument 2 is the blend amount; draw_healthbar uses the same merge with 0.5 for its middle
// colour.
TESSARO_BUILTIN(F_merge_colour) { Real(result, Colour_Merge(I(args, 0), I(args, 1), F(args, 2))); }
// Red is the lowest byte, green the next and blue the third. For 0x336699 the three getters give
// 153, 102 and 51.
TESSARO_BUILTIN(F_colour_get_red) { Real(result, I(args, 0) & 0xFF); }
TESSARO_BUILTIN(F_colour_get_green) { Real(result, (I(args, 0) >> 8) & 0xFF); }
// The mask after the shift drops the fourth byte and any copied sign bits, so a negative argument
// still gives 0 to 255.
TESSARO_BUILTIN(F_colour_get_blue) { Real(result, (I(args, 0) >> 16) & 0xFF); }
// Each of these three getters converts the whole colour and keeps one component, so a script that
// needs all three converts three times.
TESSARO_BUILTIN(F_colour_get_hue) { Real(result, Colour_GetHSV(I(args, 0)).h); }
TESSARO_BUILTIN(F_colour_get_saturation) { Real(result, Colour_GetHSV(I(args, 0)).s); }
TESSARO_BUILTIN(F_colour_get_value) { Real(result, Colour_GetHSV(I(args, 0)).v); }

// Each row gives the script name, the handler and the argument count. The count has to cover the
// highest argument the handler reads: draw_sprite_general reads up to argument 15 and so has 16.
// Names with both spellings get a row for each, sharing one handler, so a changed count must be
// changed in both rows.
constexpr BuiltinRow kDrawRows[] = {
    // Draw state.
    {"draw_set_colour", F_draw_set_colour, 1},
    {"draw_set_color", F_draw_set_colour, 1},
    {"draw_get_colour", F_draw_get_colour, 0},
    {"draw_get_color", F_draw_get_colour, 0},
    {"draw_set_alpha", F_draw_set_alpha, 1},
    {"draw_get_alpha", F_draw_get_alpha, 0},
    {"draw_set_font", F_draw_set_font, 1},
    {"draw_get_font", F_draw_get_font, 0},
    {"draw_set_halign", F_draw_set_halign, 1},
    {"draw_get_halign", F_draw_get_halign, 0},
    {"draw_set_valign", F_draw_set_valign, 1},
    {"draw_get_valign", F_draw_get_valign, 0},
    {"draw_set_circle_precision", F_draw_set_circle_precision, 1},
    {"draw_get_circle_precision", F_draw_get_circle_precision, 0},
    {"draw_set_alpha_test", F_draw_set_alpha_test, 1},
    {"draw_get_alpha_test", F_draw_get_alpha_test, 0},
    {"draw_set_alpha_test_ref_value", F_draw_set_alpha_test_ref_value, 1},
    {"draw_get_alpha_test_ref_value", F_draw_get_alpha_test_ref_value, 0},
    {"draw_set_blend_mode", F_draw_set_blend_mode, 1},
    {"draw_set_blend_mode_ext", F_draw_set_blend_mode_ext, 2},
    {"draw_set_colour_write_enable", F_draw_set_colour_write_enable, 4},
    {"draw_set_color_write_enable", F_draw_set_colour_write_enable, 4},
    {"shader_enable_corner_id", F_shader_enable_corner_id, 1},
    {"draw_enable_drawevent", F_draw_enable_drawevent, 1},
    {"draw_enable_swf_aa", F_draw_enable_swf_aa, 1},
    {"draw_set_swf_aa_level", F_draw_set_swf_aa_level, 1},
    {"draw_get_swf_aa_level", F_draw_get_swf_aa_level, 0},
    {"draw_enable_skeleton_blendmodes", F_draw_enable_skeleton_blendmodes, 1},
    {"draw_get_enable_skeleton_blendmodes", F_draw_get_enable_skeleton_blendmodes, 0},
    {"draw_getpixel_ext", F_draw_getpixel_ext, 2},
    {"draw_getpixel", F_draw_getpixel, 2},
    // Shapes.
    {"draw_point", F_draw_point, 2},
    {"draw_point_colour", F_draw_point_colour, 3},
    {"draw_point_color", F_draw_point_colour, 3},
    {"draw_line", F_draw_line, 4},
    {"draw_line_colour", F_draw_line_colour, 6},
    {"draw_line_color", F_draw_line_colour, 6},
    {"draw_line_width", F_draw_line_width, 5},
    {"draw_line_width_colour", F_draw_line_width_colour, 7},
    {"draw_line_width_color", F_draw_line_width_colour, 7},
    {"draw_arrow", F_draw_arrow, 5},
    {"draw_rectangle", F_draw_rectangle, 5},
    {"draw_rectangle_colour", F_draw_rectangle_colour, 9},
    {"draw_rectangle_color", F_draw_rectangle_colour, 9},
    {"draw_roundrect", F_draw_roundrect, 5},
    {"draw_roundrect_colour", F_draw_roundrect_colour, 7},
    {"draw_roundrect_color", F_draw_roundrect_colour, 7},
    {"draw_roundrect_ext", F_draw_roundrect_ext, 7},
    {"draw_roundrect_colour_ext", F_draw_roundrect_colour_ext, 9},
    {"draw_roundrect_color_ext", F_draw_roundrect_colour_ext, 9},
    {"draw_triangle", F_draw_triangle, 7},
    {"draw_triangle_colour", F_draw_triangle_colour, 10},
    {"draw_triangle_color", F_draw_triangle_colour, 10},
    {"draw_circle", F_draw_circle, 4},
    {"draw_circle_colour", F_draw_circle_colour, 6},
    {"draw_circle_color", F_draw_circle_colour, 6},
    {"draw_ellipse", F_draw_ellipse, 5},
    {"draw_ellipse_colour", F_draw_ellipse_colour, 7},
    {"draw_ellipse_color", F_draw_ellipse_colour, 7},
    {"draw_healthbar", F_draw_healthbar, 11},
    {"draw_button", F_draw_button, 5},
    {"draw_clear", F_draw_clear, 1},
    {"draw_clear_alpha", F_draw_clear_alpha, 2},
    {"draw_primitive_begin", F_draw_primitive_begin, 1},
    {"draw_primitive_begin_texture", F_draw_primitive_begin_texture, 2},
    {"draw_vertex", F_draw_vertex, 2},
    {"draw_vertex_colour", F_draw_vertex_colour, 4},
    {"draw_vertex_color", F_draw_vertex_colour, 4},
    {"draw_vertex_texture", F_draw_vertex_texture, 4},
    {"draw_vertex_texture_colour", F_draw_vertex_texture_colour, 6},
    {"draw_vertex_texture_color", F_draw_vertex_texture_colour, 6},
    {"draw_primitive_end", F_draw_primitive_end, 0},
    {"draw_path", F_draw_path, 4},
    // Sprites.
    {"draw_self", F_draw_self, 0},
    {"draw_sprite", F_draw_sprite, 4},
    {"draw_sprite_ext", F_draw_sprite_ext, 9},
    {"draw_sprite_stretched", F_draw_sprite_stretched, 6},
    {"draw_sprite_stretched_ext", F_draw_sprite_stretched_ext, 8},
    {"draw_sprite_tiled", F_draw_sprite_tiled, 4},
    {"draw_sprite_tiled_ext", F_draw_sprite_tiled_ext, 8},
    {"draw_sprite_part", F_draw_sprite_part, 8},
    {"draw_sprite_part_ext", F_draw_sprite_part_ext, 12},
    {"draw_sprite_general", F_draw_sprite_general, 16},
    {"draw_sprite_pos", F_draw_sprite_pos, 11},
    {"draw_shape", F_draw_shape, 12},
    {"draw_shape_string", F_draw_shape_string, 11},
    // Backgrounds.
    {"draw_background", F_draw_background, 3},
    {"draw_background_ext", F_draw_background_ext, 8},
    {"draw_background_stretched", F_draw_background_stretched, 5},
    {"draw_background_stretched_ext", F_draw_background_stretched_ext, 7},
    {"draw_background_tiled", F_draw_background_tiled, 3},
    {"draw_background_tiled_ext", F_draw_background_tiled_ext, 7},
    {"draw_background_part", F_draw_background_part, 7},
    {"draw_background_part_ext", F_draw_background_part_ext, 11},
    {"draw_background_general", F_draw_background_general, 15},
    // Surfaces.
    {"draw_surface", F_draw_surface, 3},
    {"draw_surface_ext", F_draw_surface_ext, 8},
    {"draw_surface_stretched", F_draw_surface_stretched, 5},
    {"draw_surface_stretched_ext", F_draw_surface_stretched_ext, 7},
    {"draw_surface_tiled", F_draw_surface_tiled, 3},
    {"draw_surface_tiled_ext", F_draw_surface_tiled_ext, 7},
    {"draw_surface_part", F_draw_surface_part, 7},
    {"draw_surface_part_ext", F_draw_surface_part_ext, 11},
    {"draw_surface_general", F_draw_surface_general, 15},
    // Text.
    {"draw_text", F_draw_text, 3},
    {"draw_text_ext", F_draw_text_ext, 5},
    {"draw_text_colour", F_draw_text_colour, 8},
    {"draw_text_color", F_draw_text_colour, 8},
    {"draw_text_ext_colour", F_draw_text_ext_colour, 10},
    {"draw_text_ext_color", F_draw_text_ext_colour, 10},
    {"draw_text_transformed", F_draw_text_transformed, 6},
    {"draw_text_ext_transformed", F_draw_text_ext_transformed, 8},
    {"draw_text_transformed_colour", F_draw_text_transformed_colour, 11},
    {"draw_text_transformed_color", F_draw_text_transformed_colour, 11},
    {"draw_text_ext_transformed_colour", F_draw_text_ext_transformed_colour, 13},
    {"draw_text_ext_transformed_color", F_draw_text_ext_transformed_colour, 13},
    {"string_width", F_string_width, 1},
    {"string_width_ext", F_string_width_ext, 3},
    {"string_height", F_string_height, 1},
    {"string_height_ext", F_string_height_ext, 3},
    // Texture handles and coordinates of assets.
    {"sprite_get_texture", F_sprite_get_texture, 2},
    {"sprite_get_uvs", F_sprite_get_uvs, 2},
    {"background_get_texture", F_background_get_texture, 1},
    {"background_get_uvs", F_background_get_uvs, 1},
    {"font_get_texture", F_font_get_texture, 1},
    {"font_get_uvs", F_font_get_uvs, 1},
    // Colours.
    {"make_colour_rgb", F_make_colour_rgb, 3},
    {"make_color_rgb", F_make_colour_rgb, 3},
    {"make_colour", F_make_colour_rgb, 3},
    {"make_color", F_make_colour_rgb, 3},
    {"make_colour_hsv", F_make_colour_hsv, 3},
    {"make_color_hsv", F_make_colour_hsv, 3},
    {"merge_colour", F_merge_colour, 3},
    {"merge_color", F_merge_colour, 3},
    {"colour_get_red", F_colour_get_red, 1},
    {"color_get_red", F_colour_get_red, 1},
    {"colour_get_green", F_colour_get_green, 1},
    {"color_get_green", F_colour_get_green, 1},
    {"colour_get_blue", F_colour_get_blue, 1},
    {"color_get_blue", F_colour_get_blue, 1},
    {"colour_get_hue", F_colour_get_hue, 1},
    {"color_get_hue", F_colour_get_hue, 1},
    {"colour_get_saturation", F_colour_get_saturation, 1},
    {"color_get_saturation", F_colour_get_saturation, 1},
    {"colour_get_value", F_colour_get_value, 1},
    {"color_get_value", F_colour_get_value, 1},
};

}  // namespace

// The handlers and their table are private to this unit, so this call is what makes them reachable
// by name. A new built-in does nothing for scripts until it has a row in the table.
void Graphics_RegisterDrawFunctions() { Function_AddRows(kDrawRows); }

// The background texture queries serve the tile sets too (the layer family
// registers them under tileset_*).
void Function_Graphics_Register() {
  // Runs the draw table first and then the device, skeleton and tile groups, each of which
  // registers its own functions.
  Graphics_RegisterDrawFunctions();
  Graphics_RegisterDeviceFunctions();
  Graphics_RegisterSkeletonFunctions();
  Room_RegisterTileFunctions();
}
