// The background and font rows of the resource family: background queries,
// creation from files, colours, gradients, the screen and surfaces, copies,
// PNG saves and texture residency; font queries, fonts from TrueType files
// and sprites, and the settings of fonts added at run time.
#include <algorithm>
#include <string>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_ResourceRows.h"
#include "Files/Graphics/Bitmap.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Graphics_API/ImageCodecs.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/Console.h"

// Script built-ins that query, make, replace, delete and save backgrounds, move their textures in
// and out, and do similar work for fonts. Arguments arrive as RValues, an index is resolved to a
// record or tested for existence, and the answer goes into the result as a real or a string.
// Simple getters share BackgroundGet and FontGet. The background creation routines add an empty
// slot first and fill it afterwards, so the script has an index even when the filling is refused.
// Two tables map script names to routines, and the functions at the end register them.
TESSARO_BUILTIN(F_BackgroundGetName) { RValue_SetString(result, Background_GetName(Arg_GetInt32(args, 0))); }

namespace {

// Gives null for an index without a background. Scripts can pass whatever index they like, so
// callers test the pointer before use.
CBackground* BackgroundArg(RValue* args, int i = 0) { return Background_Data(Arg_GetInt32(args, i)); }

TESSARO_BUILTIN(F_BackgroundExists) {
  RValue_SetReal(result, Background_Exists(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

// The field function runs on an existing background alone; a missing one answers -1. The yes/no
// getters therefore have three answers: 1, 0, and -1 for no such background.
template <typename F>
void BackgroundGet(RValue* result, RValue* args, F field) {
  const CBackground* b = BackgroundArg(args);
  RValue_SetReal(result, b ? double(field(b)) : -1.0);
}
TESSARO_BUILTIN(F_BackgroundGetWidth) { BackgroundGet(result, args, [](const CBackground* b) { return b->m_width; }); }
TESSARO_BUILTIN(F_BackgroundGetHeight) {
  BackgroundGet(result, args, [](const CBackground* b) { return b->m_height; });
}
TESSARO_BUILTIN(F_BackgroundGetTransparent) {
  BackgroundGet(result, args, [](const CBackground* b) { return b->m_transparent ? 1 : 0; });
}
TESSARO_BUILTIN(F_BackgroundGetSmooth) {
  BackgroundGet(result, args, [](const CBackground* b) { return b->m_smooth ? 1 : 0; });
}
TESSARO_BUILTIN(F_BackgroundGetPreload) {
  BackgroundGet(result, args, [](const CBackground* b) { return b->m_preload ? 1 : 0; });
}

// Both backgrounds must exist, otherwise the call does nothing and reports nothing. The result is
// not written in either case.
TESSARO_BUILTIN(F_BackgroundSetAlphaFromBackground) {
  CBackground* b = BackgroundArg(args);
  const CBackground* source = BackgroundArg(args, 1);
  if (b && source) b->SetAlphaFromBackground(source);
}

// The preload flag of the forms with one argument more: read from `at` when
// the call has it, else on.
bool PreloadArg(int32_t argc, RValue* args, int32_t at) { return argc > at ? Arg_GetBool(args, at) : true; }

// Sizes a script asks a picture to be made in: at most the largest image
// the engine decodes, so a wild size gets a message rather than a failed
// allocation.
bool PictureSizeFits(const char* name, int32_t width, int32_t height) {
  // The product is taken in 64 bits, because in 32 bits a size such as 65536 x 65536 would wrap to
  // 0 and pass. Raising each side to at least 1 keeps a negative side from turning into a huge
  // unsigned number: -5 x 10 counts as 10 pixels. This is an upper limit only, so zero and
  // negative sizes go through to the creating method.
  if (width <= int32_t(IMAGE_MAX_SIDE) && height <= int32_t(IMAGE_MAX_SIDE) &&
      uint64_t(std::max(width, 1)) * uint64_t(std::max(height, 1)) <= IMAGE_MAX_PIXELS)
    return true;
  g_ReleaseConsole->Output("%s: size %d x %d is too large\n", name, width, height);
  return false;
}

TESSARO_BUILTIN(F_BackgroundCreateColour) {
  // The slot is added before the size is checked, so a refused size still returns the index of an
  // empty background.
  const int32_t index = Background_AddEmpty();
  RValue_SetReal(result, index);
  // Two script names, the color and colour spellings, share this routine, so the message asks for
  // the name that is running. The gradient form has one name and passes it as text.
  if (!PictureSizeFits(Function_RunningName(), Arg_GetInt32(args, 0), Arg_GetInt32(args, 1))) return;
  // The preload flag is an optional fourth argument: a call with three arguments has argc 3, which
  // is not above 3, so PreloadArg answers true.
  if (CBackground* b = Background_Data(index))
    b->CreateColour(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetUint32(args, 2), PreloadArg(argc, args, 3));
}

TESSARO_BUILTIN(F_BackgroundCreateGradient) {
  const int32_t index = Background_AddEmpty();
  RValue_SetReal(result, index);
  if (!PictureSizeFits("background_create_gradient", Arg_GetInt32(args, 0), Arg_GetInt32(args, 1))) return;
  // The first five arguments are required; preload is the optional sixth, at position 5.
  if (CBackground* b = Background_Data(index))
    b->CreateGradient(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetUint32(args, 2), Arg_GetUint32(args, 3),
                      Arg_GetInt32(args, 4), PreloadArg(argc, args, 5));
}

// Makes the grabbed image (then freed) the background's picture.
void FillFromGrab(int32_t index, TBitmap* grab, bool transparent, bool smooth, bool preload, bool rawCopy) {
  // A failed grab leaves the background at this index empty, and the script keeps the index
  // already stored in the result.
  if (!grab) return;
  if (CBackground* b = Background_Data(index))
    b->CreateFromSurface(static_cast<IBitmap*>(grab), transparent, smooth, preload, rawCopy);
  // This function owns the grab and frees it whether or not the background was found. Callers must
  // not touch the bitmap afterwards, and the background must not hold on to the pointer.
  delete grab;
}

TESSARO_BUILTIN(F_BackgroundCreateFromScreen) {
  const int32_t index = Background_AddEmpty();
  RValue_SetReal(result, index);
  // With another argument count nothing is grabbed, and the result is the index of the empty
  // background.
  if (argc != 6 && argc != 7) return;
  const int x = Arg_GetInt32(args, 0), y = Arg_GetInt32(args, 1), w = Arg_GetInt32(args, 2), h = Arg_GetInt32(args, 3);
  // The two forms read their flags differently. With six arguments they are integers that count as
  // on above 0, so -1 is off; preload is off, and the raw copy is used when the background colour
  // is not removed. With seven they are booleans, the last one is preload, and there is no raw
  // copy.
  if (argc == 6) {
    const bool removeBackground = Arg_GetInt32(args, 4) > 0;
    FillFromGrab(index, GR_GrabScreenToBitmap(x, y, w, h), removeBackground, Arg_GetInt32(args, 5) > 0, false,
                 !removeBackground);
  } else {
    FillFromGrab(index, GR_GrabScreenToBitmap(x, y, w, h), Arg_GetBool(args, 4), Arg_GetBool(args, 5),
                 Arg_GetBool(args, 6), false);
  }
}

TESSARO_BUILTIN(F_BackgroundCreateFromSurface) {
  const int32_t index = Background_AddEmpty();
  RValue_SetReal(result, index);
  // Used twice below: as the transparency flag and, inverted, as the raw copy flag, so a picture
  // is either made transparent or copied raw, as in the six-argument screen form.
  const bool removeBackground = Arg_GetBool(args, 5);
  FillFromGrab(index,
               Surface_GrabToBitmap(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                    Arg_GetInt32(args, 3), Arg_GetInt32(args, 4)),
               removeBackground, Arg_GetBool(args, 6), PreloadArg(argc, args, 7), !removeBackground);
}

TESSARO_BUILTIN(F_BackgroundAdd) {
  RValue_SetReal(result, Background_Add(Arg_GetString(args, 0), Arg_GetBool(args, 1), Arg_GetBool(args, 2),
                                        PreloadArg(argc, args, 3)));
}

TESSARO_BUILTIN(F_BackgroundReplace) {
  RValue_SetReal(result, 0.0);
  const int32_t index = Arg_GetInt32(args, 0);
  // Checked first so that a missing background raises an error, while a replacement that fails
  // later just answers 0.
  if (!Background_Exists(index)) {
    Error_Report("Trying to replace non-existing background.");
    return;
  }
  const bool done = Background_Replace(index, Arg_GetString(args, 1), Arg_GetBool(args, 2), Arg_GetBool(args, 3),
                                       PreloadArg(argc, args, 4));
  RValue_SetReal(result, done ? 1.0 : 0.0);
}

TESSARO_BUILTIN(F_BackgroundDelete) {
  RValue_SetReal(result, 0.0);
  const int32_t index = Arg_GetInt32(args, 0);
  if (!Background_Exists(index)) {
    Error_Report("Trying to delete non-existing background.");
    return;
  }
  RValue_SetReal(result, Background_Delete(index) ? 1.0 : 0.0);
}

TESSARO_BUILTIN(F_BackgroundDuplicate) {
  // The answer is an index, so failure is -1 here, not the 0 that replace and delete use for
  // false.
  RValue_SetReal(result, -1.0);
  const int32_t index = Arg_GetInt32(args, 0);
  if (!Background_Exists(index)) {
    Error_Report("Trying to duplicate non-existing background.");
    return;
  }
  RValue_SetReal(result, Background_Duplicate(index));
}

TESSARO_BUILTIN(F_BackgroundAssign) {
  // No existence test is made here: Background_Assign's answer decides on the error. The result is
  // not written.
  if (!Background_Assign(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1))) Error_Report("Error assigning a background.");
}

TESSARO_BUILTIN(F_BackgroundSave) {
  const CBackground* b = BackgroundArg(args);
  // The file name must really be a string, as no conversion is made. A wrong kind gives the same
  // error as a missing background.
  if (!b || args[1].Kind() != VALUE_STRING) {
    Error_Report("Trying to save non-existing background bitmap.");
    return;
  }
  // The pixels come from the bitmap held by the background, not from its texture. A background
  // without usable pixels is noted on the console and does not raise a script error.
  const CBitmap32* image = b->m_bitmap;
  if (!image || !image->IsValid() || !image->GetPixels()) {
    g_ReleaseConsole->Output("background_save() failed - no bitmap data available\n");
    return;
  }
  write_png_file(RValue_GetString(&args[1]), reinterpret_cast<const uint8_t*>(image->GetPixels()), image->GetWidth(),
                 image->GetHeight());
}

// Finds the texture slot a background draws from. A texture page entry takes precedence; otherwise
// the background's own slot counts only while the texture table is of the generation it was
// recorded under. For example, slot 12 recorded in generation 3 gives -1 once the table is at
// generation 4, because the number may then belong to another texture.
int32_t BackgroundSlot(const CBackground* b) {
  if (b->m_entry) return b->m_entry->tp;
  return b->m_textureTable == GR_Texture_TableGeneration() ? b->m_textureSlot : -1;
}

// Shared body of the single prefetch and flush. A missing background gets a console line, not an
// error, and the result ends as 0 either way, overwriting the initial -1.
void BackgroundTouch(RValue* result, RValue* args, const char* name, bool flush) {
  RValue_SetReal(result, -1.0);
  const int32_t index = Arg_GetInt32(args, 0);
  if (const CBackground* b = Background_Data(index)) {
    // Vertices waiting in the batch may still draw with this texture, so they are sent out before
    // it is flushed. A prefetch takes nothing away and needs no such step.
    if (flush) GR_FlushBatch();
    Resource_TouchTextureSlot(BackgroundSlot(b), flush);
  } else {
    g_ReleaseConsole->Output("%s: Background id %d not found\n", name, index);
  }
  RValue_SetReal(result, 0.0);
}

// The per-index callback that Resource_TouchMulti receives. It returns true for a missing
// background as well, so an unknown id is logged but is not signalled as a failure.
bool BackgroundTouchIndex(int32_t index, const char* name, bool flush) {
  const CBackground* b = Background_Data(index);
  if (!b) {
    g_ReleaseConsole->Output("%s: Background id %d not found\n", name, index);
    return true;
  }
  Resource_TouchTextureSlot(BackgroundSlot(b), flush);
  return true;
}

void BackgroundTouchMulti(RValue* result, RValue* args, const char* name, bool flush) {
  Resource_TouchMulti(result, args, name, flush, BackgroundTouchIndex);
}

// These four differ in the name used for messages and in the last flag, where false means prefetch
// and true means flush.
TESSARO_BUILTIN(F_BackgroundPrefetch) { BackgroundTouch(result, args, "background_prefetch", false); }
TESSARO_BUILTIN(F_BackgroundPrefetchMulti) { BackgroundTouchMulti(result, args, "background_prefetch_multi", false); }
TESSARO_BUILTIN(F_BackgroundFlush) { BackgroundTouch(result, args, "background_flush", true); }
TESSARO_BUILTIN(F_BackgroundFlushMulti) { BackgroundTouchMulti(result, args, "background_flush_multi", true); }

// Some routines appear under two names, such as background_name and background_get_name. The
// number is the argument count without the optional preload flag: background_add is listed with 3,
// and its routine looks at argc to find a fourth.
const ResourceRow kBackgroundRows[] = {
    {"background_name", F_BackgroundGetName, 1},
    {"background_get_name", F_BackgroundGetName, 1},
    {"background_exists", F_BackgroundExists, 1},
    {"background_get_width", F_BackgroundGetWidth, 1},
    {"background_get_height", F_BackgroundGetHeight, 1},
    {"background_get_transparent", F_BackgroundGetTransparent, 1},
    {"background_get_smooth", F_BackgroundGetSmooth, 1},
    {"background_get_preload", F_BackgroundGetPreload, 1},
    {"background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2},
    {"background_create_color", F_BackgroundCreateColour, 3},
    {"background_create_colour", F_BackgroundCreateColour, 3},
    {"background_replace", F_BackgroundReplace, 4},
    {"background_create_from_screen", F_BackgroundCreateFromScreen, 6},
    {"background_create_from_surface", F_BackgroundCreateFromSurface, 7},
    {"background_create_gradient", F_BackgroundCreateGradient, 5},
    {"background_add", F_BackgroundAdd, 3},
    {"background_add_background", F_ResourceUnsupported, 1},
    {"background_replace_background", F_ResourceUnsupported, 2},
    {"background_delete", F_BackgroundDelete, 1},
    {"background_duplicate", F_BackgroundDuplicate, 1},
    {"background_assign", F_BackgroundAssign, 2},
    {"background_save", F_BackgroundSave, 2},
    {"background_prefetch", F_BackgroundPrefetch, 1},
    {"background_prefetch_multi", F_BackgroundPrefetchMulti, 1},
    {"background_flush", F_BackgroundFlush, 1},
    {"background_flush_multi", F_BackgroundFlushMulti, 1},
};

// ---------------------------------------------------------------------------
// Fonts.

CFontTQ* FontArg(RValue* args, int i = 0) { return Font_Data(Arg_GetInt32(args, i)); }

TESSARO_BUILTIN(F_FontGetName) { RValue_SetString(result, Font_GetName(Arg_GetInt32(args, 0))); }
TESSARO_BUILTIN(F_FontExists) { RValue_SetReal(result, Font_Exists(Arg_GetInt32(args, 0)) ? 1.0 : 0.0); }

TESSARO_BUILTIN(F_FontGetFontName) {
  const CFontTQ* f = FontArg(args);
  // A missing font passes a null string on to the setter.
  RValue_SetString(result, f ? f->m_fontName : nullptr);
}

// Unlike BackgroundGet, the caller chooses the answer for a missing font: 0 for size, bold and
// italic, -1 for the first and last character. A result of 0 from the style getters therefore does
// not prove that the font exists.
template <typename F>
void FontGet(RValue* result, RValue* args, F field, double missing) {
  const CFontTQ* f = FontArg(args);
  RValue_SetReal(result, f ? double(field(f)) : missing);
}
TESSARO_BUILTIN(F_FontGetSize) { FontGet(result, args, [](const CFontTQ* f) { return f->m_size; }, 0.0); }
TESSARO_BUILTIN(F_FontGetBold) { FontGet(result, args, [](const CFontTQ* f) { return f->m_bold ? 1 : 0; }, 0.0); }
TESSARO_BUILTIN(F_FontGetItalic) {
  FontGet(result, args, [](const CFontTQ* f) { return f->m_italic ? 1 : 0; }, 0.0);
}
TESSARO_BUILTIN(F_FontGetFirst) { FontGet(result, args, [](const CFontTQ* f) { return f->m_first; }, -1.0); }
TESSARO_BUILTIN(F_FontGetLast) { FontGet(result, args, [](const CFontTQ* f) { return f->m_last; }, -1.0); }

// A global switch that belongs to no single font; the getter below reads the same variable back.
TESSARO_BUILTIN(F_FontAddEnableAA) { g_FontAntialias = Arg_GetBool(args, 0); }
TESSARO_BUILTIN(F_FontAddGetEnableAA) { RValue_SetReal(result, g_FontAntialias ? 1.0 : 0.0); }

TESSARO_BUILTIN(F_FontAdd) {
  RValue_SetReal(result, Font_AddTrueType(Arg_GetString(args, 0), Arg_GetFloat(args, 1), Arg_GetBool(args, 2),
                                          Arg_GetBool(args, 3), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
}

TESSARO_BUILTIN(F_FontAddSprite) {
  RValue_SetReal(result, -1.0);
  const int32_t sprite = Arg_GetInt32(args, 0);
  if (!Sprite_Exists(sprite)) {
    Error_Report("Trying to create font from non-existing sprite.");
    return;
  }
  RValue_SetReal(result, Font_AddSprite(sprite, Arg_GetInt32(args, 1), Arg_GetBool(args, 2), Arg_GetInt32(args, 3)));
}

TESSARO_BUILTIN(F_FontAddSpriteExt) {
  RValue_SetReal(result, -1.0);
  const int32_t sprite = Arg_GetInt32(args, 0);
  if (!Sprite_Exists(sprite)) {
    Error_Report("Trying to create font from non-existing sprite.");
    return;
  }
  // The second argument is the character map as a string, where font_add_sprite takes a number.
  RValue_SetReal(result,
                 Font_AddSpriteExt(sprite, Arg_GetString(args, 1), Arg_GetBool(args, 2), Arg_GetInt32(args, 3)));
}

// font_replace_sprite and _ext: the font's glyphs made again from the sprite.
void FontReplaceSprite(RValue* result, RValue* args, const char* map) {
  // Failure is 0 here because the answer is a yes or no; the font keeps its index. The font and
  // the sprite are both checked before the font is changed.
  RValue_SetReal(result, 0.0);
  CFontTQ* f = FontArg(args);
  if (!f) {
    Error_Report("Trying to replace non-existing font.");
    return;
  }
  const int32_t sprite = Arg_GetInt32(args, 1);
  if (!Sprite_Exists(sprite)) {
    Error_Report("Trying to replace font from non-existing sprite.");
    return;
  }
  // The flag carries the outcome: it is raised before the glyphs are made and read afterwards as
  // the result. Without raising it, a false left by an earlier failure could be taken for a new
  // one.
  f->m_valid = true;
  // Argument 2 is not read here, since both callers have already turned it into the map. Arguments
  // 3 and 4 mean the same in both forms.
  f->CreateFromSprite(sprite, map, Arg_GetBool(args, 3), Arg_GetInt32(args, 4));
  RValue_SetReal(result, f->m_valid ? 1.0 : 0.0);
}

TESSARO_BUILTIN(F_FontReplaceSprite) {
  // The map is built before FontReplaceSprite checks that the sprite exists. It is kept in a local
  // string because the pointer passed on must stay valid until the call ends.
  const std::string map = Font_SpriteFrameMap(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
  FontReplaceSprite(result, args, map.c_str());
}

TESSARO_BUILTIN(F_FontReplaceSpriteExt) { FontReplaceSprite(result, args, Arg_GetString(args, 2)); }

TESSARO_BUILTIN(F_FontDelete) {
  RValue_SetReal(result, 0.0);
  const int32_t index = Arg_GetInt32(args, 0);
  if (!Font_Exists(index)) {
    Error_Report("Trying to delete non-existing font.");
    return;
  }
  RValue_SetReal(result, Font_Delete(index) ? 1.0 : 0.0);
}

TESSARO_BUILTIN(F_FontSetDynamicTextureSize) { Font_SetDynamicTextureSize(Arg_GetInt32(args, 0)); }
TESSARO_BUILTIN(F_FontGetDynamicTextureSize) { RValue_SetReal(result, double(Font_GetDynamicTextureSize())); }

const ResourceRow kFontRows[] = {
    {"font_name", F_FontGetName, 1},
    {"font_get_name", F_FontGetName, 1},
    {"font_exists", F_FontExists, 1},
    {"font_get_fontname", F_FontGetFontName, 1},
    {"font_get_size", F_FontGetSize, 1},
    {"font_get_bold", F_FontGetBold, 1},
    {"font_get_italic", F_FontGetItalic, 1},
    {"font_get_first", F_FontGetFirst, 1},
    {"font_get_last", F_FontGetLast, 1},
    {"font_add_enable_aa", F_FontAddEnableAA, 1},
    {"font_add_get_enable_aa", F_FontAddGetEnableAA, 0},
    {"font_add", F_FontAdd, 6},
    {"font_add_sprite", F_FontAddSprite, 4},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4},
    {"font_replace_sprite", F_FontReplaceSprite, 5},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5},
    {"font_delete", F_FontDelete, 1},
    {"font_set_dynamic_texture_size", F_FontSetDynamicTextureSize, 1},
    {"font_get_dynamic_texture_size", F_FontGetDynamicTextureSize, 0},
};

}  // namespace

// Backgrounds and fonts are registered by separate calls, so a caller that wants both sets must
// make both.
void Resource_RegisterBackgroundRows() { Resource_AddRows(kBackgroundRows); }
void Resource_RegisterFontRows() { Resource_AddRows(kFontRows); }
