// Surfaces: render-target textures that scripts address by integer ids. The
// records (a map from id to record), the application surface the room is
// drawn into, drawing a surface like an image, the script-level target stack
// (which saves and restores the drawing port and view when a surface becomes
// the target), and reading and writing the pixels of render targets. The
// device render-target stack below it is Files/Graphics_API/GR_RenderTargets.h.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "Linux/GPU/GPUDevice.h"

struct GR_D3DTexture;
class TBitmap;

struct GR_Surface {
  int32_t id = -1;
  int32_t texture = -1;  // texture slot; -1 when the surface has no texture
  int32_t width = 0, height = 0;
};

// The id of the application surface the room is drawn into; -17899859 (the
// bit pattern 0xFEEEDEAD) while there is none (the built-in variable
// application_surface).
constexpr int32_t SURFACE_NONE = static_cast<int32_t>(0xFEEEDEADu);
extern int32_t g_ApplicationSurface;
// The room draws into the application surface (application_surface_enable);
// on at engine start.
extern bool g_ApplicationSurfaceEnabled;
// The runner copies the application surface to the window after the Draw
// Post event (application_surface_draw_enable); on at engine start.
extern bool g_ApplicationSurfaceDrawEnabled;

// The most entries the script-level target stack holds.
constexpr int SURFACE_STACK_SIZE = 17;

// ---------------------------------------------------------------------------
// Records.
void SurfaceMap_Insert(int32_t id, GR_Surface* record);
// True when the id was found; the record is deleted when asked.
bool SurfaceMap_Remove(int32_t id, bool deleteRecord);
void SurfaceMap_Clear(bool deleteRecords);

// A render-target surface of width x height in the 32-bit format, with a depth
// buffer while surface depth buffers are on; its device copy is made at once
// when there is a device. id below 0: a new id (ids are never reused); an id:
// the existing record of that id gets the new texture. -1 when the surface
// cannot be made (no record of that id, a side outside 1..the largest texture
// side, or a device that refuses the target).
int32_t Surface_Create(int32_t width, int32_t height, int32_t id);
// The same with a format kind: 1 and 2 are the special formats, which this
// device has none for, so they are refused (-1); any other kind is 32-bit.
int32_t Surface_CreateExt(int32_t width, int32_t height, int32_t id, int32_t kind);
bool Surface_Exists(int32_t id);
GR_Surface* Surface_Get(int32_t id);
int32_t Surface_GetTexture(int32_t id);
// The application surface answers with its stored size (also while it has no
// texture: 1 after a failed creation); others with the record's, -1 when none.
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
// Frees the texture and the record (the application surface only when forced).
void Surface_Free(int32_t id, bool force);
// Frees the record's texture (resetting the target once first when the
// surface is a current target) and returns the record, or null.
GR_Surface* Surface_FreeRecord(int32_t id);
// The record stays with texture -1 and size 0 x 0; false when there is none.
bool Surface_ReleaseTexture(int32_t id);
// Refused (reported, false) while the surface is on the target stack.
bool Surface_Resize(int32_t id, int32_t width, int32_t height);
bool Surface_IsOnTargetStack(int32_t id);
// Every surface is freed (a current target reset once first); the
// application surface id becomes none. Shutdown, the delayed display reset and
// device loss: surfaces do not survive them, scripts make them again.
void Surface_FreeAll();
// The number of live surfaces.
int32_t Surface_Count();
// The ids of the live surfaces, in ascending order.
std::vector<int32_t> Surface_Ids();
// Makes the surface the application surface; its size becomes the stored
// size (1 x 1 while it has no texture).
void Surface_SetApplicationSurface(int32_t id);
// A new size for the application surface (surface_resize), taken by the room
// drawing at its next frame; false when none is waiting.
void Surface_RequestApplicationSize(int32_t width, int32_t height);
bool Surface_TakeApplicationSizeRequest(int32_t* width, int32_t* height);

// ---------------------------------------------------------------------------
// Drawing (nothing for a surface without a record; angles in degrees).
void Surface_Draw(int32_t id, float x, float y);
void Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                     float alpha);
void Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
// A missing surface reports "Trying to use non-existing surface." and gives false.
bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                      float yScale, uint32_t colour, float alpha);
void Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour0, uint32_t colour1,
                         uint32_t colour2, uint32_t colour3, float alpha);
void Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileAcross, bool tileDown,
                       float viewLeft, float viewTop, float viewWidth, float viewHeight, uint32_t colour,
                       float alpha);

// ---------------------------------------------------------------------------
// Targets. Slot 0 pushes an entry on the target stack (saving port, view,
// the orthographic-projection flag and the four target ids); slots 1..3 only
// put the surface in that colour slot of the device stack.
bool Surface_SetTarget(int32_t slot, int32_t id);
bool Surface_ResetTarget();
int32_t Surface_GetTarget();
int32_t Surface_GetTargetExt(int32_t slot);
// Entries on the target stack.
int Surface_StackDepth();
// While the room draws its GUI pass, the last entry popped puts the GUI
// transform back instead of the saved port and view: the room drawing hands
// the routine that does it at the start of the pass and null at its end.
void Surface_SetGUIPass(void (*restoreGUITransform)());

// ---------------------------------------------------------------------------
// Pixels. Blocks are width x height 32-bit RGBA pixels, rows top first, from
// the memory manager (the caller frees them).
// That rectangle of the texture; parts outside it read as 0 (negative x and y
// skip columns and rows). Null when nothing of it lies on the texture.
uint8_t* GR_D3D_ReadbackRenderTarget(GR_D3DTexture* texture, int x, int y, int width, int height);
uint8_t* GR_ReadTextureRect(GR_D3DTexture* texture, int x, int y, int width, int height);
// A new 32-bit bitmap of that rectangle of the surface, or null.
TBitmap* Surface_GrabToBitmap(int32_t id, int x, int y, int width, int height);
// Writes the block into the texture at x, y, clipped to it.
void GR_WriteTextureRect(const uint8_t* pixels, GR_D3DTexture* texture, int x, int y, int width, int height);
// Draws the source rectangle at x, y of the current target, whose texture is
// the destination; matrices and viewport are kept.
void GR_CopyTextureRect(GR_D3DTexture* destination, int x, int y, GR_D3DTexture* source, int sourceX, int sourceY,
                        int width, int height);

// ---------------------------------------------------------------------------
// What the device and the clear call.
// The colour targets of the current render-target stack level (up to 4), its
// depth view and the size of the first target; 0 when the level has no
// colour target (the frame target then stands for the back buffer).
int Surface_GetTargets(GPURenderTargetView* views[4], GPUDepthStencilView** depth, int* w, int* h);
// Makes one of those targets the only colour target (index -1: puts the level back).
void Surface_SelectTarget(int index);
// The device's name for Surface_FreeAll.
inline void Surface_FreeAllTextures() { Surface_FreeAll(); }
