// The 3D primitive builder: vertices of one primitive gathered in a fixed
// array of 36-byte vertices; a full array is submitted and the primitive goes
// on seamlessly (a strip keeps its last vertices, a fan its centre). At the
// end the vertices go to the vertex batch, or to the model recorder while one
// is active. Also the textured 3D shapes drawn through it. Main thread only.
#pragma once

#include <cstdint>

// Vertices one submission holds (a triangle list: 999, whole triangles).
constexpr int GR_PRIM_MAX_VERTICES = 1000;

// Starts a primitive of kind 1..6 (any other kind gathers nothing that is
// drawn). The texture is a texture handle: -1 none, a slot in use, or a
// texture-page entry, whose coordinates (0, 0)..(1, 1) then map onto the
// entry's rectangle of its page; anything else draws untextured.
void GR_Prim_Begin(int32_t kind, intptr_t texture);

// Vertex adders. Without a colour a vertex takes the draw colour with bit 0
// cleared; with one it stores (alpha byte << 24) | colour with bit 0 set, so
// that a recorded model can tell them apart.
void GR_Prim_Vertex(float x, float y, float z);
void GR_Prim_VertexColour(float x, float y, float z, int32_t colour, float alpha);
void GR_Prim_VertexTexture(float x, float y, float z, float u, float v);
void GR_Prim_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha);
void GR_Prim_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void GR_Prim_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, float alpha);
void GR_Prim_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void GR_Prim_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                       int32_t colour, float alpha);
// Appends a vertex as given (texture coordinates not mapped), without the
// fullness test: for shapes that know they fit.
void GR_Prim_PutVertex(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v);

// Submits the whole primitives gathered (a list's incomplete last line or
// triangle stays behind). The count stays; the next begin resets it.
void GR_Prim_End();
// Submits a full array and carries over what a strip or fan needs to go on.
void GR_Prim_FlushFull();
// Vertices gathered since the last begin or submission.
int32_t GR_Prim_Count();

// Shapes over the box (x1, y1, z1)-(x2, y2, z2), axis z, in the draw colour,
// with the texture repeated hrepeat x vrepeat times (repeat is switched on for
// the shape and restored after). steps is clamped to 3..128.
void GR_3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, intptr_t texture, float hrepeat,
                     float vrepeat);
void GR_3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, intptr_t texture, float hrepeat,
                    float vrepeat, bool closed, int32_t steps);
void GR_3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, intptr_t texture, float hrepeat,
                        float vrepeat, bool closed, int32_t steps);
void GR_3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, intptr_t texture, float hrepeat,
                         float vrepeat, int32_t steps);
void GR_3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, intptr_t texture, float hrepeat,
                     float vrepeat);
void GR_3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, intptr_t texture, float hrepeat,
                    float vrepeat);
