// The room drawing frame: the application surface, the pre-draw, view, draw,
// post-draw and GUI passes, the view ports the window-to-room mapping reads,
// and the drawing of a room's content through one view (layers and their
// elements, or the legacy backgrounds, tiles and instances by depth).
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Graphics/Camera_Views.h"

class CRoom;
class CInstance;
class CLayer;
struct CLayerTilemapElement;
struct CLayerSequenceElement;
class CBackground;
class CCamera;
struct RoomView;
struct RValue;
struct GR_D3DTexture;

// The room-space rectangle being drawn.
struct VisibleArea {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Draws one whole frame of the current room through its views (the draw,
// pre/post-draw and GUI events) onto the window.
void Room_DrawFrame();
// The index of the view being drawn (the built-in variable view_current).
int32_t Room_ViewCurrent();
// At room start and after a saved game is loaded: the default view becomes
// the extent of the visible ports (the room size with views off).
void Room_SetWindowSizeFromViews();
// That extent: the largest port right and bottom edge over the visible views
// (at least 8 each), or the room size with views off.
void Room_WindowSizeFromViews(const CRoom* room, int* width, int* height);

// A layer's begin or end script, run for the event (type, subtype) on the
// layer script instance (the global object with the script object library);
// a method value is called with no arguments. Nothing for -1 or no value.
void Layer_RunScript(int32_t layerId, const RValue* script, int32_t type, int32_t subtype);
// The forced draw depth (layer_force_draw_depth): while forced, every layer
// is drawn at that depth. Layer_VertexDepth is the depth a layer draws at.
void Layer_ForceDrawDepth(bool force, float depth);
bool Layer_IsDepthForced();
float Layer_GetForcedDepth();
float Layer_VertexDepth(const CLayer* layer);
// shader_set / shader_reset around a layer's drawing; nothing for -1.
void Layer_SetShader(int32_t shader);
void Layer_ResetShader(int32_t shader);

// Sets the GUI viewport, projection and view and the visible area (the last
// surface popped during the GUI pass puts the GUI transform back).
void Draw_SetGUITransform();
// The visible area of the pass running now.
const VisibleArea& Room_GetVisibleArea();

// The factors that map the ports of the visible views onto the application
// surface: its size over the extent of the ports (1 when no view is visible
// or the extent is empty).
void Room_ComputePortScale(const CRoom* room, int surfaceWidth, int surfaceHeight, float* scaleX, float* scaleY);

// The GUI transform for a window of (windowW, windowH) whose application
// surface is shown in a (shownW, shownH) rectangle and whose GUI size is
// (guiW, guiH) (-1: the surface size (surfaceW, surfaceH)).
struct GUITransform {
  float scaleX = 1, scaleY = 1, offsetX = 0, offsetY = 0;
};
GUITransform GUI_ComputeTransform(int windowW, int windowH, int shownW, int shownH, int guiW, int guiH, int surfaceW,
                                  int surfaceH);

// Moves a legacy view to keep the followed point (px, py) inside its
// borders, within the room and at most its speed per frame.
void Room_FollowView(RoomView* view, float px, float py, int32_t roomW, int32_t roomH);

// The draw of one instance: its draw event, or its sprite when the object
// has none.
void Room_DrawInstance(CInstance* instance);
// A sequence element: its instance's evaluated tracks, placed by the element.
void LayerElement_DrawSequence(const VisibleArea& area, CLayer* layer, CLayerSequenceElement* element);
// The content of the room through the view that is set up.
void Layers_Draw(const VisibleArea& area);
void Room_DrawLegacy(const VisibleArea& area);

// Legacy drawing by depth (tiles, active instances and depth-drawn particle
// systems merged, deepest first; at one depth: instances, particles, tiles),
// without tiles, and instances alone.
void Room_DrawLegacyDepthOrder(const VisibleArea& area);
void Room_DrawLegacyInstancesAndParticles(const VisibleArea& area);
void Room_DrawLegacyInstances();
// The order the legacy merge draws given depths in (each list deepest first):
// 'i', 'p' or 't' per item with the vertex depth it is drawn at.
struct LegacyDrawn {
  char kind;
  float depth;
};
std::vector<LegacyDrawn> Room_LegacyMergeOrder(const std::vector<float>& instances, const std::vector<float>& particles,
                                               const std::vector<float>& tiles);

// The global tile mask every tilemap's own mask is ANDed with when drawn
// (0x7FFFFFFF at start; kept across rooms).
uint32_t Tilemap_GetGlobalMask();
void Tilemap_SetGlobalMask(uint32_t mask);

// Where a tile set's tiles lie in its texture: the first tile's top-left,
// the tile size and the step between tiles in texture units, the packing
// scales of a page entry, and whether the tiles can be written straight into
// the batch (false for a trimmed entry: only the scales are given). False
// when the tile set has no texture.
struct TilesetTexCoords {
  GR_D3DTexture* texture = nullptr;
  float u0 = 0, v0 = 0;
  float tileU = 0, tileV = 0;
  float stepU = 0, stepV = 0;
  float scaleX = 1, scaleY = 1;
  bool simple = false;
};
bool Tileset_GetTexCoords(const CBackground* tileset, TilesetTexCoords* out);
// The texture corners (top-left, top-right, bottom-right, bottom-left) of a
// cell showing `tile` of a tile set of `columns` columns: bit 28 of the word
// mirrors, bit 29 flips, then bit 30 turns a quarter turn clockwise.
struct TileCornerUV {
  float u[4], v[4];
};
void Tilemap_CellTexCoords(const TilesetTexCoords& tc, int32_t columns, int32_t tile, uint32_t word,
                           TileCornerUV* out);
// One tile of a tile set (draw_tile): the word ANDed with the global mask,
// the tile shown at the frame (modulo the frames per tile), its top-left at
// (x, y), at the depth.
void Tileset_DrawTile(const VisibleArea& area, CBackground* tileset, uint32_t word, int32_t frame, float x, float y,
                      float depth);

// The cells of a tilemap that the area can show: columns [*c0, *c1), rows
// [*r0, *r1) for a map at (originX, originY) of cells tileW x tileH.
void Tilemap_VisibleCells(const VisibleArea& area, float originX, float originY, int32_t tileW, int32_t tileH,
                          int32_t mapW, int32_t mapH, int32_t* c0, int32_t* c1, int32_t* r0, int32_t* r1);
// The tile shown for a tile index at an animation frame from a tile set's
// frame table; 0 (nothing) for an index at or beyond the tile count.
int32_t Tileset_ShownTile(const CBackground* tileset, int32_t tileIndex, int32_t frame);
// Draws a tilemap: with a layer at the element's place offset by the layer,
// else at (x, y) and the given depth.
void Tilemap_Draw(const VisibleArea& area, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                  float depth);
