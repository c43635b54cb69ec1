// SDL keys to virtual-key codes.
#include <SDL2/SDL.h>

#include "Linux/Window/PlatformWindow.h"

namespace {

// Maps by the key's meaning in the current layout. The result is 0, with ext false, when no case
// matches; ext is true only for keys found in the second switch.
int FromKeycode(int key, uint16_t mod, bool* ext) {
  *ext = false;
  // SDL letter keycodes are lower-case ASCII and virtual-key codes upper-case: 'c' gives 'A' + 2,
  // which is 'C'.
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
  // SDL's codes for F13 to F24 do not follow on from F12, while the virtual-key codes do, hence a
  // second range starting at VK_F1 + 12.
  if (key >= SDLK_F13 && key <= SDLK_F24) return VK_F1 + 12 + (key - SDLK_F13);
  const bool numLock = (mod & KMOD_NUM) != 0;
  switch (key) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_CLEAR: return VK_CLEAR;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_SELECT: return VK_SELECT;
    case SDLK_EXECUTE: return VK_EXECUTE;
    case SDLK_HELP: return VK_HELP;
    case SDLK_SLEEP: return VK_SLEEP;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: return VK_CONTROL;
    case SDLK_LALT: return VK_MENU;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PLUS: return VK_ADD;
    default: break;
  }
  *ext = true;
  switch (key) {
    // Right Ctrl and right Alt return the same codes as the left ones; only the extended flag
    // tells them apart. The keypad's Enter differs from Return in the same way.
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_RALT: return VK_MENU;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_APPLICATION: return VK_APPS;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_KP_ENTER: return VK_RETURN;
    default: break;
  }
  // The keypad: digits with Num Lock on, else the navigation keys (not extended).
  *ext = false;
  // SDL numbers the keypad 1 to 9 and then 0, so 0 is tested separately. Keypad 7 has offset 6:
  // with Num Lock on it gives VK_NUMPAD0 + 7, otherwise kNav[6], VK_HOME.
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
    if (numLock) return VK_NUMPAD0 + 1 + (key - SDLK_KP_1);
    static const int kNav[9] = {VK_END, VK_DOWN, VK_NEXT, VK_LEFT, VK_CLEAR, VK_RIGHT, VK_HOME, VK_UP, VK_PRIOR};
    return kNav[key - SDLK_KP_1];
  }
  if (key == SDLK_KP_0) return numLock ? VK_NUMPAD0 : VK_INSERT;
  if (key == SDLK_KP_PERIOD) return numLock ? VK_DECIMAL : VK_DELETE;
  return 0;
}

// Maps by physical position, whatever the layout prints there. Zero has its own case because SDL
// places it after 9, not before 1.
int FromScancode(int sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  switch (sc) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
    default: return 0;
  }
}

}  // namespace

// The keycode goes first so that letters follow the user's layout: on a French keyboard the key at
// the US Q position gives 'A'. The position decides only when the keycode has no match, as for
// that layout's é key, which gives '2'. Returns 0 when neither lookup knows the key; extended may
// be null.
int PlatformWindow_VirtualKey(int sdlKeycode, int sdlScancode, uint16_t sdlMod, bool* extended) {
  bool ext = false;
  int vk = FromKeycode(sdlKeycode, sdlMod, &ext);
  if (vk == 0) {
    // Punctuation, and letters of layouts whose keys give other characters:
    // the key's position as on a US layout.
    ext = false;
    vk = FromScancode(sdlScancode);
  }
  if (extended) *extended = ext;
  return vk;
}
