// The view-port slots that map window positions to room positions: the views
// the room drawing placed on the window in the frame drawn last. A window
// point passes the letterbox placement of the application surface, the scale
// from the surface to the area the ports cover (the room drawing's port
// scale), the port of one view and the view (its room rectangle and angle,
// or in layer mode its camera). Main thread only.
#pragma once

#include <cstdint>

constexpr int VIEW_PORT_SLOTS = 32;

struct ViewPortSlot {
  bool active = false;
  float viewX = 0, viewY = 0, viewW = 0, viewH = 0;
  float portX = 0, portY = 0, portW = 0, portH = 0;
  float angle = 0;        // degrees
  int32_t surfaceId = -1;  // -1: the view draws to the screen
  int32_t cameraId = -1;
};

// Engine start: all 32 slots inactive, the application surface enabled.
void View_InitPorts();
// Fills a slot and marks it active; slots above 31 are ignored.
void View_SetPort(int slot, float portX, float portY, float portW, float portH, float viewX, float viewY, float viewW,
                  float viewH, float angle, int32_t surfaceId, int32_t cameraId);
void View_Deactivate(int slot);
// The slot (null outside 0..31).
const ViewPortSlot* View_GetPort(int slot);

// Where the application surface lies in the window (right and bottom are
// edges): the whole client area, or with the keep-aspect option the largest
// centred rectangle of the surface's aspect.
void GR_GetAppSurfaceRect(int* left, int* top, int* right, int* bottom);
// Maps a window point through one slot; nothing is written when the slot is
// above 31, inactive or has an empty port.
void View_WindowToRoom(int slot, int windowX, int windowY, int* roomX, int* roomY);
// Maps a room point to port space through one slot (the rounded room point
// when the slot cannot map).
void View_RoomToWindow(int slot, float roomX, float roomY, int* x, int* y);
// Maps through the topmost view whose port holds the point (outside every
// port: the lowest qualifying view); without a room or without a qualifying
// view, scales the window point by the room size over the displayed size.
void View_WindowToRoomPos(int windowX, int windowY, int* roomX, int* roomY);
// The topmost view that holds the point, or -1.
int View_FindAtWindowPos(int windowX, int windowY);
// The room x or y of mouse device 0 through that slot (its window position
// when the slot cannot map).
int View_WindowMouseX(int slot);
int View_WindowMouseY(int slot);
