// Textured quads: one image (a texture slot, or a page entry cut out of a
// texture page) written as two triangles of the 24-byte vertex straight into
// the vertex batch. Whole images with origin, scale and rotation, parts of
// images, four corner colours, free corners, unscaled images and tiling.
// Positions and part rectangles of the page-entry members are in pixels of
// the full (untrimmed) image. Angles are radians; a positive angle turns the
// image counter-clockwise on screen. Main thread only.
//
// Every member returns false when the slot (or the entry's slot) is not in
// use or the entry is null, true otherwise (also when nothing was drawn).
#pragma once

#include <cstdint>

struct GR_D3DTexture;
struct TPageEntry;

// Whole slot, origin in slot texels; one colour, alpha truncated.
bool GR_Texture_Draw(int slot, float originX, float originY, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha);
// Whole entry, origin in full-image pixels; quad colours of the draw state.
bool GR_TPE_Draw(TPageEntry* entry, float originX, float originY, float x, float y, float xScale, float yScale,
                 float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawPart(int slot, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour, float alpha);
bool GR_TPE_DrawPart(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, float angle, uint32_t colour, float alpha);
// Colours 0 to 3 belong to corners top-left, top-right, bottom-right, bottom-left.
bool GR_Texture_DrawGeneral(int slot, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colour0, uint32_t colour1,
                            uint32_t colour2, uint32_t colour3, float alpha);
bool GR_TPE_DrawGeneral(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                        float xScale, float yScale, float angle, uint32_t colour0, uint32_t colour1,
                        uint32_t colour2, uint32_t colour3, float alpha);
// Corners 0 to 3 placed exactly; trimming is ignored.
bool GR_TPE_DrawPos(TPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                    float y4, uint32_t colour, float alpha);
// Unscaled, white, in the draw alpha.
bool GR_Texture_DrawSimple(int slot, float x, float y);
bool GR_TPE_DrawSimple(TPageEntry* entry, float x, float y);
// Tiled over the view rectangle: each tile is its own fan (one draw each).
bool GR_Texture_DrawTiled(int slot, float originX, float originY, float x, float y, float xScale, float yScale,
                          bool tileAcross, bool tileDown, float viewLeft, float viewTop, float viewWidth,
                          float viewHeight, uint32_t colour, float alpha);
// Tiled over the view cull rectangle (the view arguments are not used), in as
// few batch reservations as the batch allows.
bool GR_TPE_DrawTiled(TPageEntry* entry, float originX, float originY, float x, float y, float xScale,
                      float yScale, bool tileAcross, bool tileDown, float viewLeft, float viewTop, float viewWidth,
                      float viewHeight, uint32_t colour, float alpha);

// One quad: corners 0 to 3 at the given positions, texture rectangle (uL, vT)
// to (uR, vB), the four corner colours, triangles (0, 1, 2) and (2, 3, 0).
void GR_EmitQuad(GR_D3DTexture* texture, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                 float y3, float uL, float vT, float uR, float vB, uint32_t colour0, uint32_t colour1,
                 uint32_t colour2, uint32_t colour3);
