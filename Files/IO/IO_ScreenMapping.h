// How input turns window points into room and GUI coordinates. The view ports
// and the GUI layer stand above input: the run loop's start-up hands input
// their mapping before input starts. Until one is handed in, a window point
// maps to itself in both.
#pragma once

class InputScreenMapping {
 public:
  virtual ~InputScreenMapping() = default;
  // A window point in room coordinates (the mouse's room position).
  virtual void WindowToRoom(int x, int y, int* roomX, int* roomY) const = 0;
  // A window point in GUI coordinates.
  virtual void WindowToGui(float x, float y, float* guiX, float* guiY) const = 0;
};

// Hands input its mapping, which must outlive its use; null goes back to
// points that map to themselves.
void IO_SetScreenMapping(const InputScreenMapping* mapping);
const InputScreenMapping& IO_GetScreenMapping();
