// The room drawing frame: the application surface, the pre-draw, view, draw,
// post-draw and GUI passes, the view ports the window-to-room mapping reads,
// and the drawing of a room's content through one view (layers and their
// elements, or the legacy backgrounds, tiles and instances by depth).
#pragma once

#include <cstdint>

class CRoom;
class CInstance;
class CLayer;
struct CLayerTilemapElement;
class CBackground;
struct RoomView;

// The room-space rectangle being drawn.
struct VisibleArea {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Draws one whole frame of the current room through its views (the draw,
// pre/post-draw and GUI events) onto the window.
void Room_DrawFrame();
// The index of the view being drawn (the built-in variable view_current).
int32_t Room_ViewCurrent();
// Makes the default camera show that room rectangle and makes it the active
// camera (surfaces call it in layer mode when one becomes or stops being the
// target).
void Room_SetupViewForCamera(float x, float y, float width, float height, float angle);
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
// The content of the room through the view that is set up.
void Layers_Draw(const VisibleArea& area);
void Room_DrawLegacy(const VisibleArea& area);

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
