// The sprite rows of the resource family: queries, run-time sprites from
// files, the screen and surfaces, origin, box and collision settings, copies
// and merges, PNG saves of frames and texture residency.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_ResourceRows.h"
#include "Files/Graphics/Bitmap.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Graphics_API/ImageCodecs.h"
#include "Files/Sprite/SpriteSkeleton.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/Console.h"

namespace {

// Turns sprite indices from scripts into CSprite records and reads, edits, builds, saves or
// preloads them. Kind decides much of the flow: operations on pixels accept bitmap sprites only
// and report the rest, while flushing and prefetching also handle skeleton atlas pages. Edits to
// fields or frames usually end with Resource_SpriteChanged, sent after the new values are in
// place. Images grabbed from the screen or a surface belong to the helper that receives them,
// which copies them into a sprite and deletes them. Several calls choose between a short and a
// long argument form by argc.
CSprite* SpriteArg(RValue* args, int i = 0) { return Sprite_Data(Arg_GetInt32(args, i)); }
// Flags read as integers are set when greater than 0.
bool FlagArg(RValue* args, int i) { return Arg_GetInt32(args, i) > 0; }

TESSARO_BUILTIN(F_SpriteGetName) { RValue_SetString(result, Sprite_GetName(Arg_GetInt32(args, 0))); }
TESSARO_BUILTIN(F_SpriteExists) { RValue_SetReal(result, Sprite_Exists(Arg_GetInt32(args, 0)) ? 1.0 : 0.0); }

// A getter of a sprite field; -1 when no sprite has the index.
template <typename F>
void SpriteGet(RValue* result, RValue* args, F field) {
  const CSprite* s = SpriteArg(args);
  // The field function runs only for a sprite that was found, so it need not test for null.
  RValue_SetReal(result, s ? double(field(s)) : -1.0);
}

// The expression must name its sprite s, the parameter of the generated lambda. The macro is
// removed again after the last getter.
#define SPRITE_GETTER(fn, expr) \
  TESSARO_BUILTIN(fn) { SpriteGet(result, args, [](const CSprite* s) { return expr; }); }
// Flags are written as 1 or 0, and SpriteGet turns all of these fields into a real.
SPRITE_GETTER(F_SpriteGetNumber, s->m_frameCount)
SPRITE_GETTER(F_SpriteGetWidth, s->m_width)
SPRITE_GETTER(F_SpriteGetHeight, s->m_height)
SPRITE_GETTER(F_SpriteGetTransparent, s->m_transparent ? 1 : 0)
SPRITE_GETTER(F_SpriteGetSmooth, s->m_smooth ? 1 : 0)
SPRITE_GETTER(F_SpriteGetPreload, s->m_preload ? 1 : 0)
SPRITE_GETTER(F_SpriteGetXOffset, s->m_xOrigin)
SPRITE_GETTER(F_SpriteGetYOffset, s->m_yOrigin)
SPRITE_GETTER(F_SpriteGetBBoxMode, s->m_bboxMode)
SPRITE_GETTER(F_SpriteGetBBoxLeft, s->m_bboxLeft)
SPRITE_GETTER(F_SpriteGetBBoxRight, s->m_bboxRight)
SPRITE_GETTER(F_SpriteGetBBoxTop, s->m_bboxTop)
SPRITE_GETTER(F_SpriteGetBBoxBottom, s->m_bboxBottom)
SPRITE_GETTER(F_SpriteGetPrecise, s->m_precise ? 1 : 0)
#undef SPRITE_GETTER

TESSARO_BUILTIN(F_SpriteCollisionMask) {
  CSprite* s = SpriteArg(args);
  // A sprite without frames has nothing to make a mask from, so the call ends without a message.
  if (!s || s->m_frameCount <= 0) return;
  if (s->m_kind != SPRITE_KIND_BITMAP) {
    Error_Report("sprite_collision_mask: not supported for vector sprites");
    return;
  }
  // Asking for a mask by this call also turns precise collision on, whatever it was before.
  s->m_precise = true;
  // Argument 8 is moved into the top byte: 63 becomes 0x3F000000. Only its low eight bits survive
  // the shift, so 256 would act as 0.
  s->SetCollisionMask(FlagArg(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                      Arg_GetInt32(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7),
                      static_cast<uint32_t>(Arg_GetInt32(args, 8)) << 24);
  Resource_SpriteChanged(Arg_GetInt32(args, 0));
}

// Accepts four names whose arguments have no effect here, so scripts that call them still run and
// read 0.
TESSARO_BUILTIN(F_ResultZero) { RValue_SetReal(result, 0.0); }

TESSARO_BUILTIN(F_SpriteSetOffset) {
  CSprite* s = SpriteArg(args);
  if (!s) return;
  s->m_xOrigin = Arg_GetInt32(args, 1);
  s->m_yOrigin = Arg_GetInt32(args, 2);
  s->ComputeBoundingRadius();  // what drawing culls by follows the origin
  Resource_SpriteChanged(Arg_GetInt32(args, 0));
}

TESSARO_BUILTIN(F_SpriteSetBBoxMode) {
  CSprite* s = SpriteArg(args);
  if (!s) return;
  const int32_t mode = Arg_GetInt32(args, 1);
  // Modes outside 0 to 2 are ignored, and setting the current mode again does not recompute the
  // box. The change notice below goes out in all these cases.
  if (mode >= 0 && mode <= 2 && mode != s->m_bboxMode) {
    // Stored before the call, because ComputeBoundingBox takes no argument and can find the mode
    // only in the sprite.
    s->m_bboxMode = mode;
    s->ComputeBoundingBox();
  }
  Resource_SpriteChanged(Arg_GetInt32(args, 0));
}

TESSARO_BUILTIN(F_SpriteSetBBox) {
  CSprite* s = SpriteArg(args);
  if (!s) return;
  // Only mode 2 accepts a box from the script; in another mode the four numbers are dropped. Their
  // order is left, top, right, bottom.
  if (s->m_bboxMode == 2) {
    s->m_bboxLeft = Arg_GetInt32(args, 1);
    s->m_bboxTop = Arg_GetInt32(args, 2);
    s->m_bboxRight = Arg_GetInt32(args, 3);
    s->m_bboxBottom = Arg_GetInt32(args, 4);
  }
  Resource_SpriteChanged(Arg_GetInt32(args, 0));
}

TESSARO_BUILTIN(F_SpriteSetPrecise) {
  CSprite* s = SpriteArg(args);
  if (!s) return;
  const bool precise = FlagArg(args, 1);
  // A sprite that is not a bitmap cannot get masks made here, so it must already have some, in
  // either of the two counts. Switching precise collision off is not restricted.
  if (precise && s->m_kind != SPRITE_KIND_BITMAP && s->m_maskCount == 0 && s->m_rawMaskCount == 0) {
    Error_Report("sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated");
    return;
  }
  // Setting the same value again skips the rebuild of the masks.
  if (precise != s->m_precise) {
    s->m_precise = precise;
    // Run-time frames get masks made from them; masks of the data file stay.
    if (s->m_kind == SPRITE_KIND_BITMAP && (!s->HasFrameList() || s->m_ownsFrameList)) s->BuildMasksFromBitmaps();
  }
  Resource_SpriteChanged(Arg_GetInt32(args, 0));
}

TESSARO_BUILTIN(F_SpriteSetAlphaFromSprite) {
  CSprite* s = SpriteArg(args);
  const CSprite* source = SpriteArg(args, 1);
  if (!s || !source) return;
  // The two sprites are tested separately so that the message says which of them has the wrong
  // kind.
  if (s->m_kind != SPRITE_KIND_BITMAP) {
    Error_Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
    return;
  }
  if (source->m_kind != SPRITE_KIND_BITMAP) {
    Error_Report(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
        "vector sprite");
    return;
  }
  s->SetAlphaFromSprite(source);
}

TESSARO_BUILTIN(F_SpriteAdd) {
  RValue_SetReal(result, -1.0);
  const char* file = Arg_GetString(args, 0);
  // The short form has no place for the third and sixth parameters of Sprite_Add and passes false
  // for both; the long form reads all of them from the script. Seven arguments, or fewer than six,
  // match neither form and leave -1.
  if (argc == 6) {
    RValue_SetReal(result, Sprite_Add(file, Arg_GetInt32(args, 1), false, FlagArg(args, 2), FlagArg(args, 3), false,
                                      Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
  } else if (argc >= 8) {
    RValue_SetReal(result, Sprite_Add(file, Arg_GetInt32(args, 1), FlagArg(args, 2), FlagArg(args, 3),
                                      FlagArg(args, 4), FlagArg(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7)));
  }
}

// Makes the grabbed image (then freed) the new sprite's only frame.
void FillFromGrab(int32_t index, TBitmap* grab, bool precise, bool transparent, bool smooth, bool preload,
                  int32_t xOrigin, int32_t yOrigin, bool rawCopy) {
  CSprite* s = Sprite_Data(index);
  // Without an image the sprite stays as empty as Sprite_AddEmpty made it, and its index remains
  // valid for the script.
  if (!grab) return;
  if (s) s->CreateFromBitmap(static_cast<IBitmap*>(grab), precise, transparent, smooth, preload, xOrigin, yOrigin,
                             rawCopy);
  // The image is freed even when the sprite was not found. CreateFromBitmap must therefore have
  // finished with it by now.
  delete grab;
}

TESSARO_BUILTIN(F_SpriteCreateFromScreen) {
  // The sprite is created before anything is grabbed, so result holds its index whether or not the
  // grab succeeds.
  const int32_t index = Sprite_AddEmpty();
  RValue_SetReal(result, index);
  const int x = Arg_GetInt32(args, 0), y = Arg_GetInt32(args, 1), w = Arg_GetInt32(args, 2), h = Arg_GetInt32(args, 3);
  if (argc == 8) {
    // In the short form background removal and raw copy exclude each other: a flag of 1 passes
    // rawCopy as false, 0 passes it as true. Precise and preload are fixed at true.
    const bool removeBackground = FlagArg(args, 4);
    FillFromGrab(index, GR_GrabScreenToBitmap(x, y, w, h), true, removeBackground, FlagArg(args, 5), true,
                 Arg_GetInt32(args, 6), Arg_GetInt32(args, 7), !removeBackground);
  } else if (argc >= 10) {
    // The long form takes all four flags from the script and passes false for rawCopy.
    FillFromGrab(index, GR_GrabScreenToBitmap(x, y, w, h), FlagArg(args, 4), FlagArg(args, 5), FlagArg(args, 6),
                 FlagArg(args, 7), Arg_GetInt32(args, 8), Arg_GetInt32(args, 9), false);
  }
}

TESSARO_BUILTIN(F_SpriteCreateFromSurface) {
  const int32_t index = Sprite_AddEmpty();
  RValue_SetReal(result, index);
  const int32_t surface = Arg_GetInt32(args, 0);
  const int x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2), w = Arg_GetInt32(args, 3), h = Arg_GetInt32(args, 4);
  // The surface id takes the first place, so each form has one argument more than its screen
  // counterpart and every later index moves up by one.
  if (argc == 9) {
    const bool removeBackground = FlagArg(args, 5);
    // Same coupling of removal and raw copy as for the screen, but preload is false here.
    FillFromGrab(index, Surface_GrabToBitmap(surface, x, y, w, h), true, removeBackground, FlagArg(args, 6), false,
                 Arg_GetInt32(args, 7), Arg_GetInt32(args, 8), !removeBackground);
  } else if (argc >= 11) {
    // Unlike the long screen form, this one asks for a raw copy.
    FillFromGrab(index, Surface_GrabToBitmap(surface, x, y, w, h), FlagArg(args, 5), FlagArg(args, 6),
                 FlagArg(args, 7), FlagArg(args, 8), Arg_GetInt32(args, 9), Arg_GetInt32(args, 10), true);
  }
}

// Appends the grabbed image (then freed) as a new frame.
void AppendGrab(int32_t index, CSprite* s, TBitmap* grab, bool removeBackground, bool smooth) {
  // Without an image no frame is added and no change notice is sent.
  if (!grab) return;
  // Background removal and raw copy are opposites here too, as in the short creation forms.
  s->AddFrame(static_cast<IBitmap*>(grab), removeBackground, smooth, !removeBackground);
  delete grab;
  Resource_SpriteChanged(index);
}

TESSARO_BUILTIN(F_SpriteAddFromScreen) {
  CSprite* s = SpriteArg(args);
  if (!s) return;
  // Tested before the grab, so a sprite of the wrong kind costs no read of the screen.
  if (s->m_kind != SPRITE_KIND_BITMAP) {
    Error_Report("sprite_add_from_screen: not supported with vector sprites");
    return;
  }
  AppendGrab(Arg_GetInt32(args, 0), s,
             GR_GrabScreenToBitmap(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                                   Arg_GetInt32(args, 4)),
             FlagArg(args, 5), FlagArg(args, 6));
}

TESSARO_BUILTIN(F_SpriteAddFromSurface) {
  CSprite* s = SpriteArg(args);
  if (!s) return;
  if (s->m_kind != SPRITE_KIND_BITMAP) {
    Error_Report("sprite_add_from_surface: not supported with vector sprites");
    return;
  }
  // The sprite needs frame images of its own to append to, and duplicating it is the way the
  // message names to get them.
  if (s->m_frameImages.empty()) {
    Error_Report("sprite_add_from_surface() requires the destination sprite to have been duplicated");
    return;
  }
  AppendGrab(Arg_GetInt32(args, 0), s,
             Surface_GrabToBitmap(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                                  Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)),
             FlagArg(args, 6), FlagArg(args, 7));
}

TESSARO_BUILTIN(F_SpriteReplace) {
  RValue_SetReal(result, -1.0);
  const int32_t index = Arg_GetInt32(args, 0);
  if (!Sprite_Exists(index)) return;
  // Set on both paths that reach the code below; any other argument count returns first with -1.
  bool done;
  if (argc == 7) {
    // The short form fixes the fourth and seventh parameters at true, whereas the short form of
    // sprite_add passes false for the flags it leaves out.
    done = Sprite_Replace(index, Arg_GetString(args, 1), Arg_GetInt32(args, 2), true, FlagArg(args, 3),
                          FlagArg(args, 4), true, Arg_GetInt32(args, 5), Arg_GetInt32(args, 6));
  } else if (argc == 9) {
    done = Sprite_Replace(index, Arg_GetString(args, 1), Arg_GetInt32(args, 2), FlagArg(args, 3), FlagArg(args, 4),
                          FlagArg(args, 5), FlagArg(args, 6), Arg_GetInt32(args, 7), Arg_GetInt32(args, 8));
  } else {
    return;
  }
  // Three answers are possible: -1 for no such sprite or a wrong argument count, 0 for a failed
  // load and 1 for success. The notice is sent for both 0 and 1.
  RValue_SetReal(result, done ? 1.0 : 0.0);
  Resource_SpriteChanged(index);
}

TESSARO_BUILTIN(F_Unsupported) {
  g_ReleaseConsole->Output("unsupported function");
  RValue_SetReal(result, -1.0);
}

TESSARO_BUILTIN(F_SpriteDelete) {
  const int32_t index = Arg_GetInt32(args, 0);
  // Keeps "no such sprite" (-1) apart from "could not be deleted" (0).
  if (!Sprite_Exists(index)) {
    RValue_SetReal(result, -1.0);
    return;
  }
  RValue_SetReal(result, Sprite_Delete(index) ? 1.0 : 0.0);
}

TESSARO_BUILTIN(F_SpriteDuplicate) {
  const CSprite* s = SpriteArg(args);
  if (!s) {
    RValue_SetReal(result, -1.0);
    return;
  }
  if (s->m_kind == SPRITE_KIND_VECTOR) {
    Error_Report("sprite_duplicate: not supported for vector sprites");
    return;
  }
  if (s->m_kind == SPRITE_KIND_SKELETON) {
    Error_Report("sprite_duplicate: not supported for skeleton based sprites");
    return;
  }
  // Vector and skeleton sprites have been turned away above, so this runs only for the remaining
  // kinds.
  RValue_SetReal(result, Sprite_Duplicate(Arg_GetInt32(args, 0)));
}

// The kind tests of sprite_assign and sprite_merge; false after a report.
bool CheckCopyKinds(const char* verb, const CSprite* destination, const CSprite* source) {
  // Must come first, since the kind tests read through both pointers.
  if (!destination || !source) {
    Error_Report("Cannot %s to or from non-existing sprite", std::strcmp(verb, "merge") == 0 ? "merge" : "assign");
    return false;
  }
  // The first match decides the message: vector is tested before skeleton and, within a kind,
  // destination before source. A skeleton destination with a vector source is thus reported for
  // its source.
  if (destination->m_kind == SPRITE_KIND_VECTOR)
    Error_Report("sprite_%s: not supported for vector sprites - destination sprite is a vector sprite", verb);
  else if (source->m_kind == SPRITE_KIND_VECTOR)
    Error_Report("sprite_%s: not supported for vector sprites - source sprite is a vector sprite", verb);
  else if (destination->m_kind == SPRITE_KIND_SKELETON)
    Error_Report("sprite_%s: not supported for skeleton based sprites - destination sprite is a skeleton sprite", verb);
  else if (source->m_kind == SPRITE_KIND_SKELETON)
    Error_Report("sprite_%s: not supported for skeleton based sprites - source sprite is a skeleton sprite", verb);
  else
    return true;
  return false;
}

TESSARO_BUILTIN(F_SpriteAssign) {
  const int32_t destination = Arg_GetInt32(args, 0), source = Arg_GetInt32(args, 1);
  if (!CheckCopyKinds("assign", Sprite_Data(destination), Sprite_Data(source))) return;
  // A failure is reported but does not end the call, so the destination's change notice follows
  // either way.
  if (!Sprite_Assign(destination, source)) Error_Report("Error assigning a sprite.");
  Resource_SpriteChanged(destination);
}

TESSARO_BUILTIN(F_SpriteMerge) {
  const int32_t destination = Arg_GetInt32(args, 0), source = Arg_GetInt32(args, 1);
  CSprite* d = Sprite_Data(destination);
  if (!CheckCopyKinds("merge", d, Sprite_Data(source))) return;
  // Both lookups are known to succeed here, because CheckCopyKinds refuses a null on either side.
  d->Merge(Sprite_Data(source));
  Resource_SpriteChanged(destination);
}

// A frame's own image (run-time and duplicated sprites), or null.
const CBitmap32* FrameImage(const CSprite* s, int32_t frame) {
  // Two limits are needed because the number of images can be smaller than the frame count, for
  // instance when a sprite has frames but no images of its own.
  if (frame < 0 || frame >= s->m_frameCount || frame >= s->FrameImageCount()) return nullptr;
  const CBitmap32* image = s->FrameImage(frame);
  // Callers read the pixels directly, so an image without valid pixel data counts as missing.
  return image && image->IsValid() && image->GetPixels() ? image : nullptr;
}

TESSARO_BUILTIN(F_SpriteSave) {
  const CSprite* s = SpriteArg(args);
  if (!s) return;
  if (s->m_kind != SPRITE_KIND_BITMAP) {
    Error_Report("sprite_save: not supported for vector sprites");
    return;
  }
  const CBitmap32* image = FrameImage(s, Arg_GetInt32(args, 1));
  if (!image) {
    g_ReleaseConsole->Output("sprite_save() failed - no bitmap data available\n");
    return;
  }
  // The frame's own size: a merged frame may differ from the sprite's.
  write_png_file(Arg_GetString(args, 2), reinterpret_cast<const uint8_t*>(image->GetPixels()), image->GetWidth(),
                 image->GetHeight());
}

TESSARO_BUILTIN(F_SpriteSaveStrip) {
  const CSprite* s = SpriteArg(args);
  // Testing the kind of the file name here allows the direct RValue_GetString at the end. Both
  // failures are silent.
  if (!s || args[1].Kind() != VALUE_STRING) return;
  if (s->m_kind != SPRITE_KIND_BITMAP) {
    Error_Report("sprite_save_strip: not supported for vector sprites");
    return;
  }
  const int32_t frames = s->m_frameCount, cellW = s->m_width, height = s->m_height;
  // Leaves before the buffer is sized, so the products below are made of positive numbers.
  if (frames <= 0 || cellW <= 0 || height <= 0) return;
  // The product is taken in 64 bits, since 70000 frames of width 40000 make 2800000000, more than
  // int32_t holds. Only after this test can the width be computed in 32 bits.
  if (int64_t(frames) * cellW > int64_t(IMAGE_MAX_SIDE) || height > int32_t(IMAGE_MAX_SIDE)) {
    g_ReleaseConsole->Output("sprite_save_strip() failed - strip too large\n");
    return;
  }
  const int32_t width = frames * cellW;
  // Starts as opaque black, which remains visible wherever a frame is smaller than its cell.
  std::vector<uint32_t> strip(size_t(width) * size_t(height), 0xFF000000u);
  for (int32_t f = 0; f < frames; ++f) {
    const CBitmap32* image = FrameImage(s, f);
    // One missing frame abandons the whole strip. The file is written only after the loop, so no
    // partial strip is left behind.
    if (!image) {
      g_ReleaseConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
      return;
    }
    // Each frame is copied at its own size, cut to its cell.
    const int32_t w = std::min(image->GetWidth(), cellW), h = std::min(image->GetHeight(), height);
    // Rows are copied one by one because the strides differ: the strip advances by its full width,
    // the frame by its own. With three cells of 16 pixels the strip is 48 wide, so row 1 of frame
    // 2 starts at 48 + 32 = 80. Each pixel takes 4 bytes.
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(&strip[size_t(y) * size_t(width) + size_t(f) * size_t(cellW)],
                  image->GetPixels() + size_t(y) * size_t(image->GetWidth()), size_t(w) * 4);
  }
  write_png_file(RValue_GetString(&args[1]), reinterpret_cast<const uint8_t*>(strip.data()), width, height);
}

// The texture slot of frame `frame` of a bitmap sprite; -1 when it has none.
int32_t FrameSlot(const CSprite* s, int32_t frame) {
  if (s->HasFrameList()) {
    // The cast turns a negative frame into a huge number, so one comparison rejects both ends of
    // the range.
    const TPageEntry* entry = size_t(frame) < s->m_frameList.size() ? s->m_frameList[size_t(frame)] : nullptr;
    return entry ? entry->tp : -1;
  }
  // Stored slots count only for the texture table they were made in. Once the generation has moved
  // on, the same numbers could belong to other textures.
  if (s->m_textureTable != GR_Texture_TableGeneration()) return -1;
  return size_t(frame) < s->m_textures.size() ? s->m_textures[size_t(frame)] : -1;
}

// Flushes or prefetches the textures of a sprite for `name`'s messages;
// false when the call is to end with -1 (vector and skeleton sprites).
bool TouchSprite(int32_t index, const CSprite* s, const char* name, bool flush) {
  if (s->m_kind == SPRITE_KIND_VECTOR) {
    g_ReleaseConsole->Output("%s: not supported for vector sprites (sprite id %d)\n", name, index);
    return false;
  }
  if (s->m_kind == SPRITE_KIND_SKELETON) {
    if (!s->m_skeleton) {
      g_ReleaseConsole->Output("%s: spine sprite does not have skeleton (sprite id %d)\n", name, index);
      return false;
    }
    // A skeleton sprite draws from atlas pages, so those are touched in place of its frames.
    const int pages = Sprite_SkeletonAtlasPageCount(index);
    for (int p = 0; p < pages; ++p) {
      const int slot = Sprite_SkeletonAtlasPageTexture(index, p);
      // A page without a texture is reported and the remaining pages are still handled.
      if (slot == -1) g_ReleaseConsole->Output("%s: spine sprite atlas texture not valid (sprite id %d)\n", name, index);
      else Resource_TouchTextureSlot(slot, flush);
    }
    // False is returned even though the pages were touched: the single call then answers -1, and
    // the multi form stops at this entry.
    return false;
  }
  // Bounds the walk at 1048576 frames, whatever count the sprite holds.
  const int32_t frames = std::min<int32_t>(s->m_frameCount, 1 << 20);
  for (int32_t f = 0; f < frames; ++f) Resource_TouchTextureSlot(FrameSlot(s, f), flush);
  return true;
}

void SpriteTouch(RValue* result, RValue* args, const char* name, bool flush) {
  RValue_SetReal(result, -1.0);
  const int32_t index = Arg_GetInt32(args, 0);
  const CSprite* s = Sprite_Data(index);
  if (!s) {
    g_ReleaseConsole->Output("%s: Sprite id %d not found\n", name, index);
    // A missing sprite answers 0, not the preset -1, which is left for the kinds TouchSprite
    // refuses.
    RValue_SetReal(result, 0.0);
    return;
  }
  // Must come before the textures are touched, so that drawing already batched goes out while they
  // are still there. Prefetching drops nothing and skips it.
  if (flush) GR_FlushBatch();
  if (TouchSprite(index, s, name, flush)) RValue_SetReal(result, 0.0);
}

bool SpriteTouchIndex(int32_t index, const char* name, bool flush) {
  const CSprite* s = Sprite_Data(index);
  if (!s) {
    g_ReleaseConsole->Output("%s: Sprite id %d not found\n", name, index);
    // True lets the walk go on: an unknown index in the array is logged but does not cost the
    // entries after it.
    return true;
  }
  return TouchSprite(index, s, name, flush);
}

// SpriteTouchIndex has the callback form that Resource_TouchMulti expects, so the array handling
// stays in one place for the asset kinds.
void SpriteTouchMulti(RValue* result, RValue* args, const char* name, bool flush) {
  Resource_TouchMulti(result, args, name, flush, SpriteTouchIndex);
}

TESSARO_BUILTIN(F_SpritePrefetch) { SpriteTouch(result, args, "sprite_prefetch", false); }
TESSARO_BUILTIN(F_SpritePrefetchMulti) { SpriteTouchMulti(result, args, "sprite_prefetch_multi", false); }
TESSARO_BUILTIN(F_SpriteFlush) { SpriteTouch(result, args, "sprite_flush", true); }
TESSARO_BUILTIN(F_SpriteFlushMulti) { SpriteTouchMulti(result, args, "sprite_flush_multi", true); }

TESSARO_BUILTIN(F_SpriteSetSpeed) {
  const int32_t index = Arg_GetInt32(args, 0);
  CSprite* s = Sprite_Data(index);
  if (!s) {
    g_ReleaseConsole->Output("Sprite id %d not found\n", index);
    return;
  }
  // Speed and type are stored as given, and the two values of sprite_get_speed and
  // sprite_get_speed_type read them back.
  s->m_playbackSpeed = Arg_GetFloat(args, 1);
  s->m_playbackSpeedType = Arg_GetInt32(args, 2);
}

// One body serves both speed getters; kType true selects the type, false the speed.
template <bool kType>
TESSARO_BUILTIN(F_SpriteGetSpeed) {
  RValue_SetReal(result, -1.0);
  const int32_t index = Arg_GetInt32(args, 0);
  const CSprite* s = Sprite_Data(index);
  if (!s) {
    g_ReleaseConsole->Output("Sprite id %d not found\n", index);
    return;
  }
  RValue_SetReal(result, kType ? double(s->m_playbackSpeedType) : double(s->m_playbackSpeed));
}

constexpr ResourceRowMode kLayer = ResourceRowMode::LayerMode;

// Where a routine has two argument forms, the count listed is that of the short one, such as 6 for
// sprite_add and 7 for sprite_replace. The three speed rows are registered in layer mode only. A
// font name appears among the rows because it shares the routine that returns 0.
const ResourceRow kSpriteRows[] = {
    {"sprite_name", F_SpriteGetName, 1},
    {"sprite_get_name", F_SpriteGetName, 1},
    {"sprite_exists", F_SpriteExists, 1},
    {"sprite_get_number", F_SpriteGetNumber, 1},
    {"sprite_get_width", F_SpriteGetWidth, 1},
    {"sprite_get_height", F_SpriteGetHeight, 1},
    {"sprite_get_transparent", F_SpriteGetTransparent, 1},
    {"sprite_get_smooth", F_SpriteGetSmooth, 1},
    {"sprite_get_preload", F_SpriteGetPreload, 1},
    {"sprite_get_xoffset", F_SpriteGetXOffset, 1},
    {"sprite_get_yoffset", F_SpriteGetYOffset, 1},
    {"sprite_get_bbox_mode", F_SpriteGetBBoxMode, 1},
    {"sprite_get_bbox_left", F_SpriteGetBBoxLeft, 1},
    {"sprite_get_bbox_right", F_SpriteGetBBoxRight, 1},
    {"sprite_get_bbox_top", F_SpriteGetBBoxTop, 1},
    {"sprite_get_bbox_bottom", F_SpriteGetBBoxBottom, 1},
    {"sprite_get_precise", F_SpriteGetPrecise, 1},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9},
    {"sprite_set_cache_size", F_ResultZero, 2},
    {"sprite_set_cache_size_ext", F_ResultZero, 3},
    {"font_set_cache_size", F_ResultZero, 2},
    {"sprite_get_tpe", F_ResultZero, 2},
    {"sprite_set_offset", F_SpriteSetOffset, 3},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2},
    {"sprite_set_bbox", F_SpriteSetBBox, 5},
    {"sprite_set_precise", F_SpriteSetPrecise, 2},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2},
    {"sprite_add", F_SpriteAdd, 6},
    {"sprite_create_from_screen", F_SpriteCreateFromScreen, 8},
    {"sprite_add_from_screen", F_SpriteAddFromScreen, 7},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8},
    {"sprite_replace", F_SpriteReplace, 7},
    {"sprite_add_sprite", F_Unsupported, 1},
    {"sprite_replace_sprite", F_Unsupported, 2},
    {"sprite_save_strip", F_SpriteSaveStrip, 2},
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1},
    {"sprite_assign", F_SpriteAssign, 2},
    {"sprite_merge", F_SpriteMerge, 2},
    {"sprite_save", F_SpriteSave, 3},
    {"sprite_prefetch", F_SpritePrefetch, 1},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti, 1},
    {"sprite_flush", F_SpriteFlush, 1},
    {"sprite_flush_multi", F_SpriteFlushMulti, 1},
    {"sprite_set_speed", F_SpriteSetSpeed, 3, kLayer},
    {"sprite_get_speed_type", F_SpriteGetSpeed<true>, 1, kLayer},
    {"sprite_get_speed", F_SpriteGetSpeed<false>, 1, kLayer},
};

}  // namespace

// Shared with the background rows.
TESSARO_BUILTIN(F_ResourceUnsupported) { F_Unsupported(result, self, other, argc, args); }

// The table length is deduced from the array, so a new row needs no other change here.
void Resource_RegisterSpriteRows() { Resource_AddRows(kSpriteRows); }
