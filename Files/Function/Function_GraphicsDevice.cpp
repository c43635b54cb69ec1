// The surface, texture, display, window and screen-save built-ins.
#include <cstring>

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/Graphics_API/GR_FramePacing.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Graphics_API/ImageCodecs.h"
#include "Files/Room/ViewPorts.h"
#include "Files/IO/IO_Main.h"
#include "Platform/GameData.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"

// Turns script calls on the display, window, surfaces, textures and screen saves into calls on the
// graphics, window and input modules. A handler reads its arguments by index and writes a number,
// string, handle or array into result, or leaves result alone when it has nothing to report.
// SurfaceAt and TextureArg check ids and handles for the handlers that go on to use what they
// name. Surface and screen saves share the name check and the PNG writer. Some handlers keep their
// setting in engine globals, which a matching getter reads back later.
// Graphics_RegisterDeviceFunctions adds the table that makes the handlers callable.
void Pixels_SetOpaque(uint8_t* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return;
  // Both sides are widened before the multiplication, so the product is not formed in int, where a
  // large block could overflow.
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Touches just the fourth byte of a pixel: a 2 x 1 block gets bytes 3 and 7 set and keeps its
  // colours.
  for (size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = 0xFF;
}

// Exchanges bytes 0 and 2 of each pixel in place and leaves bytes 1 and 3. The same call converts
// in both directions, so running it twice restores the block.
void Pixels_SwapRedBlue(uint8_t* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = pixels + i * 4;
    const uint8_t red = p[0];
    p[0] = p[2];
    p[2] = red;
  }
}

// Looks at the text alone and does not touch the disk. "shots/a.png" passes and "shots/../a.png"
// is refused, while "a..b.png" passes because its dots are not a whole part.
bool Graphics_SaveNameAllowed(const char* name) {
  if (!name || !*name) return false;
  // Both slash kinds count as a root. These tests apply to the first character, so a '~' further
  // on is accepted.
  if (name[0] == '/' || name[0] == '\\' || name[0] == '~') return false;
  if (std::strchr(name, ':')) return false;  // drive letters and schemes
  // No ".." part anywhere.
  const char* part = name;
  // The loop has no end condition because the terminator must be handled as a separator too;
  // otherwise a name ending in ".." would get through.
  for (const char* p = name;; ++p) {
    if (*p == '/' || *p == '\\' || *p == '\0') {
      // The part has to be exactly two characters long, so "..." is an ordinary name here.
      if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
      if (*p == '\0') break;
      part = p + 1;
    }
  }
  return true;
}

namespace {


int32_t I(RValue* args, int i) { return Arg_GetInt32(args, i); }
bool B(RValue* args, int i) { return Arg_GetBool(args, i); }
void Real(RValue* result, double d) { RValue_SetReal(result, d); }
// Truth values go back to scripts as the reals 1 and 0.
void Flag(RValue* result, bool on) { RValue_SetReal(result, on ? 1.0 : 0.0); }

// Surface messages for the debugger (layer mode, release data files only).
bool SurfaceMessages() { return g_LayerMode && !g_DebugMode; }

// Writes a block as a PNG under a save-area name; the name is checked first.
void SavePixels(const char* name, uint8_t* pixels, int width, int height) {
  // A null block, from a read-back that failed, is skipped without a message; the console line is
  // for a failed write. The block stays the caller's to free.
  if (pixels && !write_png_file(name, pixels, width, height))
    g_ReleaseConsole->Output("Unable to write screen save %s\n", name);
}
bool SaveNameOk(const char* name) {
  if (Graphics_SaveNameAllowed(name)) return true;
  // A null name is printed as an empty string, since passing null for %s is undefined.
  g_ReleaseConsole->Output("Error! not allowing file operation with filename '%s'.\n", name ? name : "");
  return false;
}

// ---------------------------------------------------------------------------
// Display.
TESSARO_BUILTIN(F_display_get_width) { Real(result, Display_GetWidth()); }
TESSARO_BUILTIN(F_display_get_height) { Real(result, Display_GetHeight()); }
TESSARO_BUILTIN(F_display_get_colordepth) { Real(result, Display_GetColourDepth()); }
TESSARO_BUILTIN(F_display_get_frequency) { Real(result, Display_GetFrequency()); }
TESSARO_BUILTIN(F_display_get_orientation) { Real(result, 0); }
TESSARO_BUILTIN(F_display_mouse_get_x) { Real(result, Display_GetMouseX()); }
TESSARO_BUILTIN(F_display_mouse_get_y) { Real(result, Display_GetMouseY()); }
TESSARO_BUILTIN(F_display_mouse_set) { Display_SetMousePos(I(args, 0), I(args, 1)); }
TESSARO_BUILTIN(F_display_set_size) {
  Flag(result, Display_SetSize(I(args, 0), I(args, 1)));
  // Runs whether or not the new size was accepted, after the outcome has been stored in result.
  // The other display setters that change the mode follow the same order.
  GR_StartFrame();
}
TESSARO_BUILTIN(F_display_set_colordepth) {
  Flag(result, Display_SetColourDepth(I(args, 0)));
  GR_StartFrame();
}
TESSARO_BUILTIN(F_display_set_frequency) {
  Flag(result, Display_SetFrequency(I(args, 0)));
  GR_StartFrame();
}
TESSARO_BUILTIN(F_display_set_all) {
  Flag(result, Display_SetMode(I(args, 0), I(args, 1), I(args, 2), I(args, 3)));
  GR_StartFrame();
}
TESSARO_BUILTIN(F_display_test_all) { Flag(result, Display_TestMode(I(args, 0), I(args, 1), I(args, 2), I(args, 3))); }
TESSARO_BUILTIN(F_display_reset) {
  // Keeps the low 8 bits of the argument, so 260 arrives as 4.
  Display_SetAntialias(I(args, 0) & 0xFF);
  Display_SetVsync(B(args, 1));
  g_GR.windowChangeCountdown = 1;
}
TESSARO_BUILTIN(F_display_get_sleep_margin) { Real(result, g_SleepMargin.load()); }
TESSARO_BUILTIN(F_display_set_sleep_margin) { g_SleepMargin = I(args, 0); }
// The numbers mirror the setter below: 0 for the sleep method, 1 for the other one.
TESSARO_BUILTIN(F_display_get_timing_method) { Real(result, g_Pacing.timingMethodSleep ? 0 : 1); }
TESSARO_BUILTIN(F_display_set_timing_method) {
  const int32_t method = I(args, 0);
  // A value other than 0 or 1 leaves the current method in place and reports nothing.
  if (method == 0) g_Pacing.timingMethodSleep = true;
  else if (method == 1) g_Pacing.timingMethodSleep = false;
}
// Fixed answer for the getters of settings that are not kept here. The setter twin below also
// answers 0 and does not read its argument.
TESSARO_BUILTIN(F_display_zero) { Real(result, 0); }
TESSARO_BUILTIN(F_display_set_zero) { Real(result, 0); }

// ---------------------------------------------------------------------------
// Window.
TESSARO_BUILTIN(F_window_center) { Window_KeepOnScreen(); }
// Lets several window names be called without effect; result is left as it came in.
TESSARO_BUILTIN(F_window_nothing) {}
TESSARO_BUILTIN(F_window_get_caption) { RValue_SetString(result, Window_GetCaption()); }
TESSARO_BUILTIN(F_window_set_caption) { Window_SetCaption(Arg_GetString(args, 0)); }
TESSARO_BUILTIN(F_window_get_colour) { Real(result, Window_GetColour()); }
// The argument is read as signed and its bits are kept, so -1 becomes 0xFFFFFFFF.
TESSARO_BUILTIN(F_window_set_colour) { Window_SetColour(static_cast<uint32_t>(I(args, 0))); }
TESSARO_BUILTIN(F_window_get_cursor) { Real(result, Window_GetCursor()); }
TESSARO_BUILTIN(F_window_set_cursor) { Window_SetCursor(I(args, 0)); }
TESSARO_BUILTIN(F_window_get_fullscreen) { Flag(result, Window_GetFullscreen()); }
TESSARO_BUILTIN(F_window_set_fullscreen) { Window_SetFullscreen(B(args, 0)); }
TESSARO_BUILTIN(F_window_get_width) { Real(result, Window_GetWidth()); }
TESSARO_BUILTIN(F_window_get_height) { Real(result, Window_GetHeight()); }
TESSARO_BUILTIN(F_window_get_x) { Real(result, Window_GetX()); }
TESSARO_BUILTIN(F_window_get_y) { Real(result, Window_GetY()); }
TESSARO_BUILTIN(F_window_set_position) { Window_SetPosition(I(args, 0), I(args, 1)); }
TESSARO_BUILTIN(F_window_set_size) { Window_SetSize(I(args, 0), I(args, 1)); }
TESSARO_BUILTIN(F_window_set_rectangle) { Window_SetRectangle(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }
TESSARO_BUILTIN(F_window_set_min_width) { Window_SetMinWidth(I(args, 0)); }
TESSARO_BUILTIN(F_window_set_min_height) { Window_SetMinHeight(I(args, 0)); }
TESSARO_BUILTIN(F_window_set_max_width) { Window_SetMaxWidth(I(args, 0)); }
TESSARO_BUILTIN(F_window_set_max_height) { Window_SetMaxHeight(I(args, 0)); }
// The stored flag has the opposite sense, so it is inverted. window_set_visible maps to the empty
// handler and does not change this answer.
TESSARO_BUILTIN(F_window_get_visible) { Flag(result, !g_GR.windowNeverShown); }
TESSARO_BUILTIN(F_window_get_zero) { Real(result, 0); }
TESSARO_BUILTIN(F_window_mouse_get_x) { Real(result, Window_GetMouseX()); }
TESSARO_BUILTIN(F_window_mouse_get_y) { Real(result, Window_GetMouseY()); }
TESSARO_BUILTIN(F_window_mouse_set) { Window_SetMousePos(I(args, 0), I(args, 1)); }
TESSARO_BUILTIN(F_window_view_mouse_get_x) { Real(result, View_WindowMouseX(I(args, 0))); }
TESSARO_BUILTIN(F_window_view_mouse_get_y) { Real(result, View_WindowMouseY(I(args, 0))); }
// Takes no argument and asks the input module with a fixed 0, whereas window_view_mouse_get_x
// passes the script's own index to View_WindowMouseX.
TESSARO_BUILTIN(F_window_views_mouse_get_x) { Real(result, IO_GetMouseX(0)); }
TESSARO_BUILTIN(F_window_views_mouse_get_y) { Real(result, IO_GetMouseY(0)); }
TESSARO_BUILTIN(F_window_get_visible_rects) {
  double* records = nullptr;
  const int n = Window_GetVisibleRects(Arg_GetReal(args, 0), Arg_GetReal(args, 1), Arg_GetReal(args, 2),
                                       Arg_GetReal(args, 3), &records);
  // A record is eight reals, laid end to end in the result: two records give an array of 16. No
  // records, a negative count or a null block all give a length of 0.
  const int count = n > 0 && records ? n * 8 : 0;
  Graphics_ReturnDoubles(result, records, count);
  // The block was handed over by Window_GetVisibleRects and is released here. This has to come
  // after Graphics_ReturnDoubles, which reads from it.
  if (records) MEM_FREE(records);
}

// ---------------------------------------------------------------------------
// Surfaces.

// The surface of argument i when it exists; reported otherwise.
bool SurfaceAt(RValue* args, int i, int32_t* id) {
  *id = I(args, i);
  // The id has been stored by now even if the test fails, so callers must go by the return value
  // and not by *id.
  if (Surface_Exists(*id)) return true;
  Error_Report("Trying to use non-existing surface.");
  return false;
}

// Shared by the two creating built-ins. The kind matters just when special is set; the plain route
// ignores it.
void CreateSurface(RValue* result, int32_t width, int32_t height, int32_t kind, bool special) {
  // Leaves before result is written, so a refused size yields no id.
  if (width == 0 || height == 0) return Error_Report("Can't create a surface with either a width or height of 0");
  const int32_t id = special ? Surface_CreateExt(width, height, -1, kind) : Surface_Create(width, height, -1);
  Real(result, id);
  if (SurfaceMessages()) Debug_QueueMessage(4, "Create %ix%i surface (id %i)", width, height, id);
}
TESSARO_BUILTIN(F_surface_create) { CreateSurface(result, I(args, 0), I(args, 1), 0, false); }
TESSARO_BUILTIN(F_surface_create_special) { CreateSurface(result, I(args, 0), I(args, 1), I(args, 2), true); }
TESSARO_BUILTIN(F_surface_create_ext) {
  // Stored ahead of the report, so result already holds -1 when the error is raised.
  Real(result, -1);
  Error_Report("surface_create_ext() not supported");
}
TESSARO_BUILTIN(F_surface_free) {
  const int32_t id = I(args, 0);
  // A negative id is ignored without an error.
  if (id < 0) return;
  // A surface still on the target stack must stay alive, because the stack would otherwise go on
  // naming a freed surface when targets are reset.
  if (Surface_IsOnTargetStack(id))
    return Error_Report(
        "Surface in use via surface_set_target(). It can not be freed until it has been removed from the surface "
        "stack.");
  Surface_Free(id, false);
  if (SurfaceMessages()) Debug_QueueMessage(4, "Free surface (id %i)", id);
}
TESSARO_BUILTIN(F_surface_exists) { Flag(result, Surface_Exists(I(args, 0))); }
TESSARO_BUILTIN(F_surface_get_width) {
  const int32_t id = I(args, 0);
  // The application surface is let through by its id alone, so its size can be asked without
  // passing Surface_Exists. The height handler uses the same rule.
  if (id != g_ApplicationSurface && !Surface_Exists(id)) return Error_Report("Trying to use non-existing surface.");
  Real(result, Surface_GetWidth(id));
}
TESSARO_BUILTIN(F_surface_get_height) {
  const int32_t id = I(args, 0);
  if (id != g_ApplicationSurface && !Surface_Exists(id)) return Error_Report("Trying to use non-existing surface.");
  Real(result, Surface_GetHeight(id));
}
TESSARO_BUILTIN(F_surface_get_texture) {
  int32_t id;
  if (SurfaceAt(args, 0, &id)) Graphics_SetTextureHandle(result, Surface_GetTexture(id));
}
TESSARO_BUILTIN(F_surface_set_target) {
  int32_t id;
  // Binds to target slot 0; surface_set_target_ext takes the slot from its first argument and the
  // surface from its second.
  if (SurfaceAt(args, 0, &id)) Flag(result, Surface_SetTarget(0, id));
}
TESSARO_BUILTIN(F_surface_set_target_ext) {
  int32_t id;
  const int32_t slot = I(args, 0);
  if (SurfaceAt(args, 1, &id)) Flag(result, Surface_SetTarget(slot, id));
}
TESSARO_BUILTIN(F_surface_reset_target) { Flag(result, Surface_ResetTarget()); }
TESSARO_BUILTIN(F_surface_get_target) { Real(result, Surface_GetTarget()); }
TESSARO_BUILTIN(F_surface_get_target_ext) { Real(result, Surface_GetTargetExt(I(args, 0))); }
TESSARO_BUILTIN(F_surface_resize) {
  const int32_t id = I(args, 0), width = I(args, 1), height = I(args, 2);
  // Allows 1 to 8192 inclusive: 8192 passes and 8193 is refused. Standing ahead of the id test, it
  // bounds requests for the application surface as well.
  if (width < 1 || height < 1 || width > 8192 || height > 8192) return Error_Report("Invalid surface dimensions");
  // The application surface is resized by request, not through Surface_Resize. The 1 says that the
  // request was passed on, and the existence test and debugger message are skipped.
  if (id == g_ApplicationSurface) {
    Surface_RequestApplicationSize(width, height);
    Real(result, 1);
    return;
  }
  if (!Surface_Exists(id)) return Error_Report("Surface does not exist");
  // A failed resize returns with result unset, so 1 is stored just for a resize that went through.
  if (!Surface_Resize(id, width, height)) return;
  Real(result, 1);
  if (SurfaceMessages()) Debug_QueueMessage(4, "Resize surface to %ix%i (id %i)", width, height, id);
}
// The colour word of one texel, as read back (0 when it cannot be read).
uint32_t SurfacePixel(RValue* args) {
  int32_t id;
  if (!SurfaceAt(args, 0, &id)) return 0;
  // Reads a block of one pixel, which this function owns and has to free.
  uint8_t* block = GR_ReadTextureRect(GR_Texture_Get(Surface_GetTexture(id)), I(args, 1), I(args, 2), 1, 1);
  if (!block) return 0;
  // Builds the word from the lowest byte up, independent of the machine's byte order: bytes 10 20
  // 30 FF (hex) give 0xFF302010. The casts come before the shifts because a promoted int cannot
  // hold 0xFF << 24.
  const uint32_t word = static_cast<uint32_t>(block[0]) | static_cast<uint32_t>(block[1]) << 8 |
                        static_cast<uint32_t>(block[2]) << 16 | static_cast<uint32_t>(block[3]) << 24;
  MEM_FREE(block);
  return word;
}
TESSARO_BUILTIN(F_surface_getpixel_ext) {
  // Puts 0 in place before SurfacePixel can report a missing surface; the line below then stores
  // the real value.
  Real(result, 0);
  Real(result, SurfacePixel(args));
}
TESSARO_BUILTIN(F_surface_getpixel) {
  Real(result, 0);
  // Drops the top byte, so 0xFF302010 is returned as 0x302010. The _ext form keeps all four bytes.
  Real(result, SurfacePixel(args) & 0xFFFFFFu);
}
// Copies a rectangle of the source into the destination as it is: depth test
// and blending off, so the destination takes the source's pixels, alpha
// included.
void CopySurface(int32_t destination, int x, int y, int32_t source, int sourceX, int sourceY, int width,
                 int height) {
  // Nothing has been pushed yet, so a refused target can return without undoing anything.
  if (!Surface_SetTarget(0, destination)) return;
  // The push and the target change are undone in reverse order below. A return added between them
  // would leave the depth and blend states off and the destination bound for later drawing.
  GPUState_Push();
  GPUState_SetRenderState(GPURS_ZENABLE, 0);
  GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 0);
  GR_CopyTextureRect(GR_Texture_Get(Surface_GetTexture(destination)), x, y,
                     GR_Texture_Get(Surface_GetTexture(source)), sourceX, sourceY, width, height);
  GPUState_Pop();
  Surface_ResetTarget();
}
TESSARO_BUILTIN(F_surface_copy) {
  int32_t destination, source;
  // The destination is tested first, and a failure there ends the test, so one call reports at
  // most one missing surface.
  if (!SurfaceAt(args, 0, &destination) || !SurfaceAt(args, 3, &source)) return;
  // Takes the whole source from its top left corner, at its present size.
  CopySurface(destination, I(args, 1), I(args, 2), source, 0, 0, Surface_GetWidth(source), Surface_GetHeight(source));
}
TESSARO_BUILTIN(F_surface_copy_part) {
  int32_t destination, source;
  if (!SurfaceAt(args, 0, &destination) || !SurfaceAt(args, 3, &source)) return;
  CopySurface(destination, I(args, 1), I(args, 2), source, I(args, 4), I(args, 5), I(args, 6), I(args, 7));
}
// Writes the pixels as read back, alpha included, unlike screen saves, which are made opaque
// first.
void SaveSurface(int32_t id, const char* name, int x, int y, int width, int height) {
  // The name is tested before the size, so a refused name is logged even for an empty rectangle,
  // and no pixels are read for it.
  if (!SaveNameOk(name) || width <= 0 || height <= 0) return;
  uint8_t* block = GR_ReadTextureRect(GR_Texture_Get(Surface_GetTexture(id)), x, y, width, height);
  SavePixels(name, block, width, height);
  // SavePixels accepts a null block, but the free is guarded here.
  if (block) MEM_FREE(block);
}
TESSARO_BUILTIN(F_surface_save) {
  int32_t id;
  if (!SurfaceAt(args, 0, &id)) return;
  SaveSurface(id, Arg_GetString(args, 1), 0, 0, Surface_GetWidth(id), Surface_GetHeight(id));
}
TESSARO_BUILTIN(F_surface_save_part) {
  int32_t id;
  if (!SurfaceAt(args, 0, &id)) return;
  SaveSurface(id, Arg_GetString(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5));
}
// Scripts speak of disabling while the global means enabled, so the value is inverted here and
// again in the getter.
TESSARO_BUILTIN(F_surface_depth_disable) { g_SurfaceDepthBuffers = !B(args, 0); }
TESSARO_BUILTIN(F_surface_get_depth_disable) { Flag(result, !g_SurfaceDepthBuffers); }

// ---------------------------------------------------------------------------
// Textures.

// The slot of a script's texture handle; anything that names no slot or page
// entry is reported and never read through.
bool TextureArg(RValue* args, int i, int32_t* slot) {
  if (Graphics_HandleSlot(Arg_GetPtrOrInt(args, i), slot)) return true;
  Error_Report("Illegal texture supplied.");
  return false;
}
TESSARO_BUILTIN(F_texture_exists) {
  int32_t slot = -1;
  // An invalid handle simply answers 0 here, without the error that TextureArg raises. The slot is
  // used only after Graphics_HandleSlot has accepted the handle.
  Flag(result, Graphics_HandleSlot(Arg_GetPtrOrInt(args, 0), &slot) && GR_Texture_Exists(slot));
}
TESSARO_BUILTIN(F_texture_get_width) {
  int32_t slot;
  if (TextureArg(args, 0, &slot)) Real(result, GR_Texture_GetTexWidth(slot));
}
TESSARO_BUILTIN(F_texture_get_height) {
  int32_t slot;
  if (TextureArg(args, 0, &slot)) Real(result, GR_Texture_GetTexHeight(slot));
}
TESSARO_BUILTIN(F_texture_get_uvs) {
  const intptr_t handle = Arg_GetPtrOrInt(args, 0);
  int32_t slot;
  // The handle itself is needed again for the page entry, so TextureArg, which hands back just the
  // slot, does not fit. The check must stay ahead of the entry lookup below.
  if (!Graphics_HandleSlot(handle, &slot)) return Error_Report("Illegal texture supplied.");
  double uvs[8];
  Graphics_EntryUVs(TexturePage_EntryFromHandle(handle), uvs);
  Graphics_ReturnDoubles(result, uvs, 8);
}
TESSARO_BUILTIN(F_texture_preload) {
  int32_t slot;
  if (TextureArg(args, 0, &slot)) GR_Texture_Prepare(slot);
}
TESSARO_BUILTIN(F_texture_set_priority) {
  int32_t slot;
  if (TextureArg(args, 0, &slot)) GR_Texture_SetPriority(slot, Arg_GetReal(args, 1));
}
TESSARO_BUILTIN(F_texture_global_scale) {
  const int32_t scale = I(args, 0);
  // A power of two has a single bit set, so clearing its lowest bit leaves 0: 8 & 7 is 0 and
  // passes, 6 & 5 is 4 and is refused. Zero would pass that test as well, which is why the sign
  // test comes first.
  if (scale <= 0 || (scale & (scale - 1)) != 0)
    return Error_Report("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
  g_TextureGlobalScale = scale;
}
TESSARO_BUILTIN(F_texture_set_blending) {
  (void)B(args, 0);
  GR_SetTextureBlending();
}
TESSARO_BUILTIN(F_texture_set_interpolation) { GR_SetTexFilter(B(args, 0)); }
TESSARO_BUILTIN(F_texture_set_interpolation_ext) { GR_SetTexFilterExt(I(args, 0), B(args, 1)); }
TESSARO_BUILTIN(F_texture_set_repeat) { GR_SetTexRepeat(B(args, 0)); }
TESSARO_BUILTIN(F_texture_set_repeat_ext) { GR_SetTexRepeatExt(I(args, 0), B(args, 1)); }

// ---------------------------------------------------------------------------
// Screen saves.
void SaveScreenRect(const char* name, int x, int y, int width, int height) {
  int w = 0, h = 0;
  // The read-back reports the size it delivered in w and h. The steps below use those, not the
  // requested width and height, so they match the block.
  uint8_t* pixels = GR_ReadPixels(width, height, x, y, &w, &h);
  if (!pixels) return;
  // Forces alpha to full so that whatever alpha the screen held does not make the PNG transparent.
  Pixels_SetOpaque(pixels, w, h);
  SavePixels(name, pixels, w, h);
  // Released whether or not the file could be written.
  MEM_FREE(pixels);
}
TESSARO_BUILTIN(F_screen_save) {
  const char* name = Arg_GetString(args, 0);
  if (!SaveNameOk(name)) return;
  int left = 0, top = 0, right = 0, bottom = 0;
  GR_GetAppSurfaceRect(&left, &top, &right, &bottom);
  // The rectangle comes as edges, not as a size: left 100 and right 740 mean a width of 640. An
  // empty one ends the call with no file and no message.
  if (right - left <= 0 || bottom - top <= 0) return;
  SaveScreenRect(name, left, top, right - left, bottom - top);
}
TESSARO_BUILTIN(F_screen_save_part) {
  const char* name = Arg_GetString(args, 0);
  int x = I(args, 1), y = I(args, 2), w = I(args, 3), h = I(args, 4);
  // Cuts off the part left of the window and keeps the right edge where it was: x -10 with width
  // 100 becomes x 0 with width 90. The top is treated alike.
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  // Measured after x and y have been clipped: a 640 wide window with x 600 leaves 40. A start
  // beyond the far edge makes the limit negative, and the test on w and h below then ends the
  // call.
  const int maxW = Window_GetWidth() - x, maxH = Window_GetHeight() - y;
  if (w > maxW) w = maxW;
  if (h > maxH) h = maxH;
  if (w <= 0 || h <= 0) return;
  // Comes after the clipping, so a rectangle outside the window returns quietly even when the name
  // would be refused.
  if (!SaveNameOk(name)) return;
  SaveScreenRect(name, x, y, w, h);
}

// A row gives the script name, the handler and the argument count, which must cover the highest
// index the handler reads: surface_copy_part reads 0 to 7 and has 8. One handler may serve several
// names, as with the colour and color spellings.
constexpr BuiltinRow kDeviceRows[] = {
    // Display.
    {"display_get_width", F_display_get_width, 0},
    {"display_get_height", F_display_get_height, 0},
    {"display_get_colordepth", F_display_get_colordepth, 0},
    {"display_get_frequency", F_display_get_frequency, 0},
    {"display_get_orientation", F_display_get_orientation, 0},
    {"display_mouse_get_x", F_display_mouse_get_x, 0},
    {"display_mouse_get_y", F_display_mouse_get_y, 0},
    {"display_mouse_set", F_display_mouse_set, 2},
    {"display_set_size", F_display_set_size, 2},
    {"display_set_colordepth", F_display_set_colordepth, 1},
    {"display_set_frequency", F_display_set_frequency, 1},
    {"display_set_all", F_display_set_all, 4},
    {"display_test_all", F_display_test_all, 4},
    {"display_reset", F_display_reset, 2},
    {"display_get_sleep_margin", F_display_get_sleep_margin, 0},
    {"display_set_sleep_margin", F_display_set_sleep_margin, 1},
    {"display_get_timing_method", F_display_get_timing_method, 0},
    {"display_set_timing_method", F_display_set_timing_method, 1},
    {"display_set_ui_visibility", F_display_set_zero, 1},
    {"display_get_windows_alternate_sync", F_display_zero, 0},
    {"display_set_windows_alternate_sync", F_display_set_zero, 1},
    {"display_get_windows_vertex_buffer_method", F_display_zero, 0},
    {"display_set_windows_vertex_buffer_method", F_display_set_zero, 1},
    // Window.
    {"window_center", F_window_center, 0},
    {"window_default", F_window_nothing, 0},
    {"window_get_caption", F_window_get_caption, 0},
    {"window_set_caption", F_window_set_caption, 1},
    {"window_get_colour", F_window_get_colour, 0},
    {"window_get_color", F_window_get_colour, 0},
    {"window_set_colour", F_window_set_colour, 1},
    {"window_set_color", F_window_set_colour, 1},
    {"window_get_cursor", F_window_get_cursor, 0},
    {"window_set_cursor", F_window_set_cursor, 1},
    {"window_get_fullscreen", F_window_get_fullscreen, 0},
    {"window_set_fullscreen", F_window_set_fullscreen, 1},
    {"window_get_width", F_window_get_width, 0},
    {"window_get_height", F_window_get_height, 0},
    {"window_get_x", F_window_get_x, 0},
    {"window_get_y", F_window_get_y, 0},
    {"window_set_position", F_window_set_position, 2},
    {"window_set_size", F_window_set_size, 2},
    {"window_set_rectangle", F_window_set_rectangle, 4},
    {"window_set_min_width", F_window_set_min_width, 1},
    {"window_set_min_height", F_window_set_min_height, 1},
    {"window_set_max_width", F_window_set_max_width, 1},
    {"window_set_max_height", F_window_set_max_height, 1},
    {"window_get_visible", F_window_get_visible, 0},
    {"window_get_showborder", F_window_get_zero, 0},
    {"window_get_showicons", F_window_get_zero, 0},
    {"window_get_sizeable", F_window_get_zero, 0},
    {"window_get_stayontop", F_window_get_zero, 0},
    {"window_set_showborder", F_window_nothing, 1},
    {"window_set_showicons", F_window_nothing, 1},
    {"window_set_sizeable", F_window_nothing, 1},
    {"window_set_stayontop", F_window_nothing, 1},
    {"window_set_visible", F_window_nothing, 1},
    {"window_mouse_get_x", F_window_mouse_get_x, 0},
    {"window_mouse_get_y", F_window_mouse_get_y, 0},
    {"window_mouse_set", F_window_mouse_set, 2},
    {"window_view_mouse_get_x", F_window_view_mouse_get_x, 1},
    {"window_view_mouse_get_y", F_window_view_mouse_get_y, 1},
    {"window_view_mouse_set", F_window_nothing, 3},
    {"window_views_mouse_get_x", F_window_views_mouse_get_x, 0},
    {"window_views_mouse_get_y", F_window_views_mouse_get_y, 0},
    {"window_views_mouse_set", F_window_nothing, 2},
    {"window_get_visible_rects", F_window_get_visible_rects, 4},
    // Surfaces.
    {"surface_create", F_surface_create, 2},
    {"surface_create_special", F_surface_create_special, 3},
    {"surface_create_ext", F_surface_create_ext, 3},
    {"surface_free", F_surface_free, 1},
    {"surface_exists", F_surface_exists, 1},
    {"surface_get_width", F_surface_get_width, 1},
    {"surface_get_height", F_surface_get_height, 1},
    {"surface_get_texture", F_surface_get_texture, 1},
    {"surface_set_target", F_surface_set_target, 1},
    {"surface_set_target_ext", F_surface_set_target_ext, 2},
    {"surface_reset_target", F_surface_reset_target, 0},
    {"surface_get_target", F_surface_get_target, 0},
    {"surface_get_target_ext", F_surface_get_target_ext, 1},
    {"surface_resize", F_surface_resize, 3},
    {"surface_getpixel_ext", F_surface_getpixel_ext, 3},
    {"surface_getpixel", F_surface_getpixel, 3},
    {"surface_copy", F_surface_copy, 4},
    {"surface_copy_part", F_surface_copy_part, 8},
    {"surface_save", F_surface_save, 2},
    {"surface_save_part", F_surface_save_part, 6},
    {"surface_depth_disable", F_surface_depth_disable, 1},
    {"surface_get_depth_disable", F_surface_get_depth_disable, 0},
    // Textures.
    {"texture_exists", F_texture_exists, 1},
    {"texture_get_width", F_texture_get_width, 1},
    {"texture_get_height", F_texture_get_height, 1},
    {"texture_get_uvs", F_texture_get_uvs, 1},
    {"texture_preload", F_texture_preload, 1},
    {"texture_set_priority", F_texture_set_priority, 2},
    {"texture_global_scale", F_texture_global_scale, 1},
    {"texture_set_blending", F_texture_set_blending, 1},
    {"texture_set_interpolation", F_texture_set_interpolation, 1},
    {"texture_set_interpolation_ext", F_texture_set_interpolation_ext, 2},
    {"texture_set_repeat", F_texture_set_repeat, 1},
    {"texture_set_repeat_ext", F_texture_set_repeat_ext, 2},
    // Screen saves.
    {"screen_save", F_screen_save, 1},
    {"screen_save_part", F_screen_save_part, 5},
};

}  // namespace

// The handlers above are local to this source file, so a new one becomes callable by name once it
// has a row in kDeviceRows and this has run.
void Graphics_RegisterDeviceFunctions() { Function_AddRows(kDeviceRows); }
