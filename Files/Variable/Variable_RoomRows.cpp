// The room settings, legacy backgrounds and views that the room variables
// read and write: fields of the running room.
#include <cstring>

#include "Files/Background/Background_Main.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Main.h"
#include "Files/Variable/Variable_OwnerServices.h"
#include "Platform/MemoryManager.h"

// The pointer is the room's own buffer and not a copy. VarRoom_SetCaption frees that buffer, so a
// caller must not keep the pointer across a change of caption.
const char* VarRoom_GetCaption() { return g_RunRoom ? g_RunRoom->m_caption : nullptr; }

void VarRoom_SetCaption(const char* text) {
  if (!g_RunRoom) return;
  MEM_FREE(g_RunRoom->m_caption);
  // Cleared before the null test, so that a null text leaves no caption instead of a pointer to
  // freed memory.
  g_RunRoom->m_caption = nullptr;
  if (!text) return;
  const size_t n = std::strlen(text);
  g_RunRoom->m_caption = static_cast<char*>(MEM_ALLOC(n + 1));
  // The extra byte carries the terminator: "abc" has n = 3 and takes 4 bytes.
  std::memcpy(g_RunRoom->m_caption, text, n + 1);
}

int32_t VarRoom_GetSpeed() { return g_RunRoom ? g_RunRoom->m_speed : -1; }
void VarRoom_SetSpeed(int32_t speed) {
  if (g_RunRoom) g_RunRoom->m_speed = speed;
}
// The cast keeps the 32 bits, so a colour set as -1 reads back as 4294967295. With no running room
// the answer is 0, which is also a valid stored colour.
uint32_t VarRoom_GetColour() { return g_RunRoom ? static_cast<uint32_t>(g_RunRoom->m_colour) : 0; }
void VarRoom_SetColour(int32_t colour) {
  if (g_RunRoom) g_RunRoom->m_colour = colour;
}
bool VarRoom_GetShowColour() { return g_RunRoom && g_RunRoom->m_showColour; }
void VarRoom_SetShowColour(bool on) {
  if (g_RunRoom) g_RunRoom->m_showColour = on;
}
// False means either that views are off or that no room runs; the two cases look alike to the
// caller.
bool VarRoom_GetViewsEnabled() { return g_RunRoom && g_RunRoom->m_viewsEnabled; }
void VarRoom_SetViewsEnabled(bool on) {
  if (g_RunRoom) g_RunRoom->m_viewsEnabled = on;
}
int32_t VarRoom_First() { return Room_First(); }
int32_t VarRoom_Last() { return Room_Last(); }

// The mask keeps the slot within 0..7 whatever the index (9 would reach slot 1). With no room or
// an empty slot the result is -1, which a field may also hold, such as an x of -1, so it is no
// sure sign of failure.
double VarRoom_GetBackground(int32_t index, BackgroundField field) {
  const RoomBackground* b = g_RunRoom ? g_RunRoom->m_backgrounds[index & 7] : nullptr;
  if (!b) return -1;
  switch (field) {
    case BackgroundField::Visible: return b->visible;
    case BackgroundField::Foreground: return b->foreground;
    case BackgroundField::Index: return b->index;
    case BackgroundField::X: return b->x;
    case BackgroundField::Y: return b->y;
    case BackgroundField::HTiled: return b->tileX;
    case BackgroundField::VTiled: return b->tileY;
    case BackgroundField::XScale: return b->xscale;
    case BackgroundField::YScale: return b->yscale;
    case BackgroundField::HSpeed: return b->hspeed;
    case BackgroundField::VSpeed: return b->vspeed;
    case BackgroundField::Blend: return b->blend;
    case BackgroundField::Alpha: return b->alpha;
  }
  // Reached only by a value outside the enumerators, since each of them returns above. A new
  // BackgroundField needs a case both here and in VarRoom_SetBackground.
  return -1;
}

// The value arrives converted for its field (0/1, a float or an integer, widened).
void VarRoom_SetBackground(int32_t index, BackgroundField field, double value) {
  RoomBackground* b = g_RunRoom ? g_RunRoom->m_backgrounds[index & 7] : nullptr;
  if (!b) return;
  // The value is converted three ways at once and each case takes the form its field stores. For
  // 2.75, f is 2.75, i is 2 (cut toward zero) and on is true.
  const float f = static_cast<float>(value);
  const int32_t i = static_cast<int32_t>(value);
  // Tested on the double and not on i, so 0.25 counts as on although i is 0.
  const bool on = value != 0;
  switch (field) {
    case BackgroundField::Visible: b->visible = on; break;
    case BackgroundField::Foreground: b->foreground = on; break;
    case BackgroundField::Index: b->index = i; break;
    case BackgroundField::X: b->x = f; break;
    case BackgroundField::Y: b->y = f; break;
    case BackgroundField::HTiled: b->tileX = on; break;
    case BackgroundField::VTiled: b->tileY = on; break;
    case BackgroundField::XScale: b->xscale = f; break;
    case BackgroundField::YScale: b->yscale = f; break;
    case BackgroundField::HSpeed: b->hspeed = f; break;
    case BackgroundField::VSpeed: b->vspeed = f; break;
    case BackgroundField::Blend: b->blend = i; break;
    case BackgroundField::Alpha: b->alpha = f; break;
  }
}

// Follows VarRoom_GetBackground: the same slot mask, and -1 for no room or an empty slot. Integers
// and floats both widen to double without loss.
double VarRoom_GetView(int32_t index, ViewField field) {
  const RoomView* v = g_RunRoom ? g_RunRoom->m_views[index & 7] : nullptr;
  if (!v) return -1;
  switch (field) {
    case ViewField::Visible: return v->visible;
    case ViewField::XView: return v->viewX;
    case ViewField::YView: return v->viewY;
    case ViewField::WView: return v->viewW;
    case ViewField::HView: return v->viewH;
    case ViewField::XPort: return v->portX;
    case ViewField::YPort: return v->portY;
    case ViewField::WPort: return v->portW;
    case ViewField::HPort: return v->portH;
    case ViewField::Angle: return v->angle;
    case ViewField::HBorder: return v->hborder;
    case ViewField::VBorder: return v->vborder;
    case ViewField::HSpeed: return v->hspeed;
    case ViewField::VSpeed: return v->vspeed;
    case ViewField::Object: return v->followObject;
    case ViewField::SurfaceId: return v->surfaceId;
    case ViewField::Camera: return v->cameraId;
  }
  return -1;
}

void VarRoom_SetView(int32_t index, ViewField field, double value) {
  RoomView* v = g_RunRoom ? g_RunRoom->m_views[index & 7] : nullptr;
  if (!v) return;
  const float f = static_cast<float>(value);
  const int32_t i = static_cast<int32_t>(value);
  switch (field) {
    // Compares the double itself, because 0.5 would be cut to 0 in i and hide the view.
    case ViewField::Visible: v->visible = value != 0; break;
    case ViewField::XView: v->viewX = f; break;
    case ViewField::YView: v->viewY = f; break;
    case ViewField::WView: v->viewW = f; break;
    case ViewField::HView: v->viewH = f; break;
    // The port is kept in whole numbers while the view rectangle above is kept in floats: 10.5
    // stays 10.5 in viewX but becomes 10 in portX.
    case ViewField::XPort: v->portX = i; break;
    case ViewField::YPort: v->portY = i; break;
    case ViewField::WPort: v->portW = i; break;
    case ViewField::HPort: v->portH = i; break;
    case ViewField::Angle: v->angle = f; break;
    case ViewField::HBorder: v->hborder = i; break;
    case ViewField::VBorder: v->vborder = i; break;
    // View speeds are stored as integers, unlike the background speeds, so 1.5 is kept as 1.
    case ViewField::HSpeed: v->hspeed = i; break;
    case ViewField::VSpeed: v->vspeed = i; break;
    case ViewField::Object: v->followObject = i; break;
    case ViewField::SurfaceId: v->surfaceId = i; break;
    case ViewField::Camera: v->cameraId = i; break;
  }
}

bool VarAsset_BackgroundSize(int32_t index, int32_t* width, int32_t* height) {
  // Tested before the sizes are asked for; on false, width and height are left untouched, so the
  // caller must check the result before using them.
  if (!Background_Exists(index)) return false;
  *width = Background_GetWidth(index);
  *height = Background_GetHeight(index);
  return true;
}
