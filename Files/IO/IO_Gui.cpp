/*
 * Holds the screen mapping that turns window positions into room or GUI coordinates, an identity
 * mapping until the run loop supplies its own, and answers the resolution and raw pointer queries.
 */
#include "Files/IO/IO_Gui.h"

#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_ScreenMapping.h"

namespace {

// The resolution assumed when the screen does not report one.
constexpr float kDefaultDpi = 96.0f;

// Before the run loop hands in the view ports' mapping.
class IdentityMapping final : public InputScreenMapping {
 public:
  void WindowToRoom(int x, int y, int* roomX, int* roomY) const override {
    *roomX = x;
    *roomY = y;
  }
  void WindowToGui(float x, float y, float* guiX, float* guiY) const override {
    *guiX = x;
    *guiY = y;
  }
};

const IdentityMapping s_identity;
const InputScreenMapping* s_mapping = &s_identity;

}  // namespace

// Keeps the pointer without copying, so the mapping must outlive its use here. Null restores the
// identity, so s_mapping is never null.
void IO_SetScreenMapping(const InputScreenMapping* mapping) { s_mapping = mapping ? mapping : &s_identity; }
const InputScreenMapping& IO_GetScreenMapping() { return *s_mapping; }

void IO_TransformToGUI(float x, float y, float* guiX, float* guiY) {
  IO_GetScreenMapping().WindowToGui(x, y, guiX, guiY);
}

float Display_GetDpiX() { return kDefaultDpi; }
float Display_GetDpiY() { return kDefaultDpi; }

int IO_GetDeviceRawX(int device) { return IO_GetWindowMouseX(device); }
int IO_GetDeviceRawY(int device) { return IO_GetWindowMouseY(device); }
