// The SDL back end of the main window and the decoding of SDL events into
// typed window events.
#include <SDL2/SDL.h>

#include "Linux/GPU/GPUDevice.h"
#include "Linux/Window/WindowBackend.h"
#include "Linux/Window/WindowHandle.h"
#include "Linux/Window/X11Desktop.h"
#include "Platform/Console.h"

namespace {

SDL_Window* s_window = nullptr;
PlatformWindowHandle s_handle;
bool s_videoStarted = false;

// Alt and Ctrl on either side as seen by the events decoded so far (for the
// system keys and the control characters, decided when an event is decoded).
bool s_altHeld[2];
bool s_ctrlHeld[2];
// The client size and place before full screen.
int s_windowedWidth = 0, s_windowedHeight = 0;
int s_windowedX = 0, s_windowedY = 0;
// Full screen where no window manager runs: nothing there would answer the
// request (SDL waits 100 ms for an answer, and the window keeps its size), so
// the window covers its display itself, as a full-screen window would.
bool s_coversDisplay = false;
// Where no window manager runs, the window is mapped with its first frame:
// until then it would stand empty on the screen (and a full-screen request
// before the first frame moves and sizes it unseen).
bool s_hiddenUntilFrame = false;

// SDL reads a display's size once, when video starts; on X11 it does not see
// a mode change that another program makes (xrandr, the desktop's display
// settings). The window manager fits a full-screen window to its display as
// the display is now, so the sizes it gives that window stand for the
// display's size, until SDL's own answer for the display changes.
struct FittedDisplay {
  int display = -1;
  SDL_Rect sdlBounds{};  // SDL's bounds of the display when the size was seen
  int width = 0, height = 0;
};
FittedDisplay s_fitted;

// The size a full-screen window on the display was fitted to, while SDL's
// bounds of the display are still those it had then.
bool FittedSize(int display, int* width, int* height) {
  SDL_Rect bounds;
  if (display != s_fitted.display || SDL_GetDisplayBounds(display, &bounds) != 0 ||
      !SDL_RectEquals(&bounds, &s_fitted.sdlBounds))
    return false;
  *width = s_fitted.width;
  *height = s_fitted.height;
  return true;
}

// The display's bounds as they are now.
bool CurrentBounds(int display, SDL_Rect* bounds) {
  if (SDL_GetDisplayBounds(display, bounds) != 0) return false;
  FittedSize(display, &bounds->w, &bounds->h);
  return true;
}

// Whether the window is in full screen, either way.
bool IsFullscreen() { return s_coversDisplay || (SDL_GetWindowFlags(s_window) & SDL_WINDOW_FULLSCREEN) != 0; }

// Moves and sizes the window to cover its display (where no window manager
// runs), or back to its windowed size and place. Only what differs is asked
// for: SDL waits for the change of each request. False when the display's
// bounds cannot be read (the window stays as it is).
bool CoverDisplay(bool on) {
  int x = s_windowedX, y = s_windowedY, w = s_windowedWidth, h = s_windowedHeight;
  if (on) {
    SDL_Rect bounds;
    if (!CurrentBounds(SDL_GetWindowDisplayIndex(s_window), &bounds)) return false;
    x = bounds.x, y = bounds.y, w = bounds.w, h = bounds.h;
  }
  s_coversDisplay = on;
  int nowX = 0, nowY = 0, nowW = 0, nowH = 0;
  SDL_GetWindowPosition(s_window, &nowX, &nowY);
  SDL_GetWindowSize(s_window, &nowW, &nowH);
  if (w > 0 && h > 0 && (w != nowW || h != nowH)) SDL_SetWindowSize(s_window, w, h);
  if (x != nowX || y != nowY) SDL_SetWindowPosition(s_window, x, y);
  return true;
}

// A size the window was given while it is full screen.
void NoteFullScreenSize(int width, int height) {
  if (!s_window || width < 1 || height < 1) return;
  if ((SDL_GetWindowFlags(s_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != SDL_WINDOW_FULLSCREEN_DESKTOP) return;
  const int display = SDL_GetWindowDisplayIndex(s_window);
  SDL_Rect bounds;
  if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return;
  s_fitted = FittedDisplay{display, bounds, width, height};
}

SDL_Cursor* s_cursors[PLATFORM_CURSOR_COUNT];
bool s_cursorNative[PLATFORM_CURSOR_COUNT];
bool s_cursorMade[PLATFORM_CURSOR_COUNT];
bool s_cursorsLoaded = false;

// The system cursor of a slot, made on its first use (null for a slot that
// has none: the arrow stands in where SDL has no cursor of that kind).
SDL_Cursor* Cursor(int slot) {
  // -1: none; -2: no SDL cursor of that kind.
  static const int kKinds[PLATFORM_CURSOR_COUNT] = {
      SDL_SYSTEM_CURSOR_ARROW,    -1, SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
      SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZENWSE,
      SDL_SYSTEM_CURSOR_SIZEWE,   -2, SDL_SYSTEM_CURSOR_WAIT, SDL_SYSTEM_CURSOR_HAND,
      SDL_SYSTEM_CURSOR_NO,       SDL_SYSTEM_CURSOR_WAITARROW, -2, SDL_SYSTEM_CURSOR_SIZEALL, -1};
  if (slot < 0 || slot >= PLATFORM_CURSOR_COUNT) return nullptr;
  if (!s_cursorMade[slot]) {
    s_cursorMade[slot] = true;
    if (kKinds[slot] >= 0) s_cursors[slot] = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(kKinds[slot]));
    s_cursorNative[slot] = s_cursors[slot] != nullptr;
  }
  return s_cursors[slot];
}

void Push(const WindowEvent& e) { WindowQueue_Push(e); }

bool AltHeld() { return s_altHeld[0] || s_altHeld[1]; }
bool CtrlHeld() { return s_ctrlHeld[0] || s_ctrlHeld[1]; }

void ForgetModifiers() { s_altHeld[0] = s_altHeld[1] = s_ctrlHeld[0] = s_ctrlHeld[1] = false; }

// The engine's button number of an SDL button; 0 for one it does not read.
int ButtonNumber(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
  }
}

// The control character that a key press types, or 0.
int ControlCharacter(int vk) {
  const bool ctrl = CtrlHeld();
  switch (vk) {
    case VK_BACK: return ctrl ? 127 : 8;
    case VK_TAB: return ctrl ? 0 : 9;
    case VK_RETURN: return ctrl ? 10 : 13;
    case VK_ESCAPE: return 27;
    default: break;
  }
  if (!ctrl) return 0;
  if (vk >= 'A' && vk <= 'Z') return vk - 'A' + 1;
  if (vk == VK_OEM_4) return 27;
  if (vk == VK_OEM_5) return 28;
  if (vk == VK_OEM_6) return 29;
  return 0;
}

void DecodeKey(const SDL_KeyboardEvent& e) {
  const bool down = e.type == SDL_KEYDOWN;
  bool extended = false;
  const int vk = PlatformWindow_VirtualKey(e.keysym.sym, e.keysym.scancode, e.keysym.mod, &extended);
  // Track the modifiers first: pressing Alt is itself a system key.
  if (vk == VK_MENU) s_altHeld[extended ? 1 : 0] = down;
  if (vk == VK_CONTROL) s_ctrlHeld[extended ? 1 : 0] = down;
  if (vk == 0) return;

  const bool alt = AltHeld() || (vk == VK_MENU && !down) || (e.keysym.mod & KMOD_ALT);
  const bool ctrl = CtrlHeld() || (e.keysym.mod & KMOD_CTRL);
  const bool system = alt && !ctrl;
  const bool right = vk == VK_SHIFT ? e.keysym.sym == SDLK_RSHIFT : extended;
  Push(WindowEvent::Key(down, vk, e.repeat != 0, right, system));
  if (!down || system) return;
  const int ch = ControlCharacter(vk);
  if (ch != 0) Push(WindowEvent::Char(ch));
}

void DecodeText(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = p + SDL_strlen(text);
  while (p < end) {
    uint32_t c = *p;
    int extra = 0;
    if (c >= 0xF0 && c < 0xF8) { c &= 0x07; extra = 3; }
    else if (c >= 0xE0) { c &= 0x0F; extra = 2; }
    else if (c >= 0xC0) { c &= 0x1F; extra = 1; }
    else if (c >= 0x80) { ++p; continue; }  // a stray continuation byte
    ++p;
    bool ok = true;
    for (int i = 0; i < extra; ++i) {
      if (p >= end || (*p & 0xC0) != 0x80) { ok = false; break; }
      c = (c << 6) | (*p++ & 0x3F);
    }
    if (ok && c >= 32 && c != 127) Push(WindowEvent::Char(int(c)));
  }
}

void DecodeWindowEvent(const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      Push(WindowEvent::Of(WindowEventKind::Close));
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      Push(WindowEvent::Of(WindowEventKind::FocusGained));
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      Push(WindowEvent::Of(WindowEventKind::FocusLost));
      // Keys held while the focus leaves are never released to us.
      ForgetModifiers();
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      NoteFullScreenSize(e.data1, e.data2);
      Push(WindowEvent::Resized(e.data1, e.data2));
      break;
    default:
      break;
  }
}

void Decode(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      DecodeKey(e.key);
      break;
    case SDL_TEXTINPUT:
      DecodeText(e.text.text);
      break;
    case SDL_MOUSEMOTION:
      Push(WindowEvent::Mouse(WindowEventKind::MouseMove, e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int button = ButtonNumber(e.button.button);
      if (button == 0) break;
      const auto kind = e.type == SDL_MOUSEBUTTONDOWN ? WindowEventKind::ButtonDown : WindowEventKind::ButtonUp;
      Push(WindowEvent::Mouse(kind, e.button.x, e.button.y, button));
      break;
    }
    case SDL_MOUSEWHEEL: {
      int steps = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
      if (steps != 0) Push(WindowEvent::Wheel(steps));
      break;
    }
    case SDL_WINDOWEVENT:
      DecodeWindowEvent(e.window);
      break;
    case SDL_QUIT:
      Push(WindowEvent::Of(WindowEventKind::Close));
      break;
    case SDL_DISPLAYEVENT:
      Push(WindowEvent::Of(WindowEventKind::DisplayChanged));
      break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
      Push(WindowEvent::Of(WindowEventKind::DevicesChanged));
      break;
    default:
      break;
  }
}

// SDL's video drivers that draw to no display.
bool NoDisplay(const char* driver) {
  return !driver || SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0;
}

class SdlWindowBackend final : public WindowBackend {
 public:
  bool InitVideo() override {
    if (s_videoStarted) return true;
    // The click that gives the window the focus is a click like any other (SDL
    // drops it otherwise, and a player's first click after another window
    // would be lost).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      g_DebugConsole->Output("Unable to start the video system: %s\n", SDL_GetError());
      return false;
    }
    s_videoStarted = true;
    // A driver that is no display (SDL's own fallback when there is none, or
    // the one asked for) runs the game invisibly: say so, and which.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (NoDisplay(driver))
      g_ReleaseConsole->Output("Video driver \"%s\" has no display: the game window is not shown\n",
                               driver ? driver : "none");
    // The OpenGL library stays loaded while video runs, rather than being loaded
    // and unloaded with every window.
    if (SDL_GL_LoadLibrary(nullptr) != 0) g_DebugConsole->Output("No OpenGL library: %s\n", SDL_GetError());
    return true;
  }

  void ShutdownVideo() override {
    Destroy();
    if (s_videoStarted) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      SDL_Quit();
      s_videoStarted = false;
      s_fitted = FittedDisplay{};
    }
  }

  void GetScreenSize(int* width, int* height) override {
    SDL_DisplayMode mode{};
    int w = 1024, h = 768;
    if (InitVideo() && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
      w = mode.w;
      h = mode.h;
      FittedSize(0, &w, &h);
    }
    if (width) *width = w;
    if (height) *height = h;
  }

  bool Create(const char* caption, int x, int y, int width, int height, uint32_t options) override {
    if (!InitVideo()) return false;
    Destroy();
    Uint32 flags = 0;
    if (options & PLATFORM_WINDOW_RESIZABLE) flags |= SDL_WINDOW_RESIZABLE;
    if (options & PLATFORM_WINDOW_BORDERLESS) flags |= SDL_WINDOW_BORDERLESS;
    if (options & PLATFORM_WINDOW_FULLSCREEN) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (options & PLATFORM_WINDOW_OPENGL) flags |= SDL_WINDOW_OPENGL;
    int px = x < 0 ? int(SDL_WINDOWPOS_CENTERED) : x;
    int py = y < 0 ? int(SDL_WINDOWPOS_CENTERED) : y;
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    if (flags & SDL_WINDOW_OPENGL) GPUDevice::PrepareWindowPixelFormat();
    // The window is shown once it is known whether a window manager runs.
    flags |= SDL_WINDOW_HIDDEN;
    s_window = SDL_CreateWindow(caption ? caption : "", px, py, width, height, flags);
    if (!s_window && (flags & SDL_WINDOW_OPENGL)) {
      // Any OpenGL pixel format (the frame is then copied to the window).
      SDL_GL_ResetAttributes();
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
      s_window = SDL_CreateWindow(caption ? caption : "", px, py, width, height, flags);
    }
    if (!s_window && (flags & SDL_WINDOW_OPENGL)) {
      g_DebugConsole->Output("Unable to create an OpenGL window (%s), trying without\n", SDL_GetError());
      s_window = SDL_CreateWindow(caption ? caption : "", px, py, width, height, flags & ~SDL_WINDOW_OPENGL);
    }
    if (!s_window) {
      g_DebugConsole->Output("SDL_CreateWindow failed: %s\n", SDL_GetError());
      return false;
    }
    s_handle.sdl = s_window;
    s_coversDisplay = false;
    const bool noWindowManager = X11Desktop_NoWindowManager(s_window);
    if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) && noWindowManager) {
      SDL_Rect bounds{0, 0, width, height};
      CurrentBounds(SDL_GetWindowDisplayIndex(s_window), &bounds);
      s_windowedWidth = width;
      s_windowedHeight = height;
      s_windowedX = x < 0 ? bounds.x + (bounds.w - width) / 2 : x;
      s_windowedY = y < 0 ? bounds.y + (bounds.h - height) / 2 : y;
      SDL_SetWindowFullscreen(s_window, 0);
      CoverDisplay(true);
    }
    s_hiddenUntilFrame = noWindowManager;
    if (!noWindowManager) SDL_ShowWindow(s_window);
    SDL_ShowCursor((options & PLATFORM_WINDOW_HIDE_CURSOR) ? SDL_DISABLE : SDL_ENABLE);
    SDL_StartTextInput();
    // A window reports its first size as it is made; SDL reports only later
    // changes. The engine takes that first report as no change.
    int w = 0, h = 0;
    SDL_GetWindowSize(s_window, &w, &h);
    Push(WindowEvent::Resized(w, h));
    return true;
  }

  void Destroy() override {
    if (s_window) {
      SDL_CaptureMouse(SDL_FALSE);
      SDL_DestroyWindow(s_window);
      s_window = nullptr;
      s_handle.sdl = nullptr;
    }
    s_coversDisplay = false;
    s_hiddenUntilFrame = false;
    FreeCursors();
  }

  PlatformWindowHandle* Handle() override { return s_window ? &s_handle : nullptr; }

  void SetCaption(const char* caption) override {
    if (s_window) SDL_SetWindowTitle(s_window, caption ? caption : "");
  }

  void GetClientSize(int* width, int* height) override {
    int w = 0, h = 0;
    if (s_window) SDL_GetWindowSize(s_window, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
  }

  void SetClientSize(int width, int height) override {
    if (s_window && width > 0 && height > 0) SDL_SetWindowSize(s_window, width, height);
  }

  bool SetFullscreen(bool on) override {
    if (!s_window) return false;
    const bool wasFullscreen = IsFullscreen();
    if (on && !wasFullscreen) {
      SDL_GetWindowSize(s_window, &s_windowedWidth, &s_windowedHeight);
      SDL_GetWindowPosition(s_window, &s_windowedX, &s_windowedY);
    }
    if (s_coversDisplay || (on && !wasFullscreen && X11Desktop_NoWindowManager(s_window))) {
      return CoverDisplay(on);
    }
    if (SDL_SetWindowFullscreen(s_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
    // Back in a window, the window has its size from before (not every video
    // driver gives it back by itself).
    if (!on && wasFullscreen && s_windowedWidth > 0) {
      int w = 0, h = 0;
      SDL_GetWindowSize(s_window, &w, &h);
      if (w != s_windowedWidth || h != s_windowedHeight) SDL_SetWindowSize(s_window, s_windowedWidth, s_windowedHeight);
    }
    return true;
  }

  void SetResizable(bool on) override {
    if (s_window) SDL_SetWindowResizable(s_window, on ? SDL_TRUE : SDL_FALSE);
  }

  void SetMinMaxSize(int minWidth, int minHeight, int maxWidth, int maxHeight) override {
    if (!s_window) return;
    // SDL takes no "no maximum": the largest size a window can have stands in.
    constexpr int kNoLimit = 16384;
    const int minW = minWidth > 0 ? minWidth : 1, minH = minHeight > 0 ? minHeight : 1;
    int maxW = maxWidth > 0 ? maxWidth : kNoLimit, maxH = maxHeight > 0 ? maxHeight : kNoLimit;
    if (maxW < minW) maxW = minW;
    if (maxH < minH) maxH = minH;
    SDL_SetWindowMaximumSize(s_window, maxW, maxH);
    SDL_SetWindowMinimumSize(s_window, minW, minH);
  }

  void GetPosition(int* x, int* y) override {
    int px = 0, py = 0;
    if (s_window) SDL_GetWindowPosition(s_window, &px, &py);
    if (x) *x = px;
    if (y) *y = py;
  }

  void SetPosition(int x, int y) override {
    if (s_window) SDL_SetWindowPosition(s_window, x, y);
  }

  void GetBordersSize(int* top, int* left, int* bottom, int* right) override {
    int t = 0, l = 0, b = 0, r = 0;
    if (!s_window || SDL_GetWindowBordersSize(s_window, &t, &l, &b, &r) != 0) t = l = b = r = 0;
    if (top) *top = t;
    if (left) *left = l;
    if (bottom) *bottom = b;
    if (right) *right = r;
  }

  void Show() override {
    s_hiddenUntilFrame = false;
    if (s_window) SDL_ShowWindow(s_window);
  }
  void FrameReady() override {
    if (s_hiddenUntilFrame) Show();
  }
  void Raise() override {
    if (s_window) SDL_RaiseWindow(s_window);
  }
  void Minimise() override {
    if (s_window) SDL_MinimizeWindow(s_window);
  }
  void Restore() override {
    if (s_window) SDL_RestoreWindow(s_window);
  }
  // Centred on the display as it is now (SDL's own centring takes the size
  // the display had when video started).
  void Centre() override {
    if (!s_window) return;
    SDL_Rect bounds;
    if (!CurrentBounds(DisplayIndex(), &bounds)) {
      SDL_SetWindowPosition(s_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
      return;
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(s_window, &w, &h);
    SDL_SetWindowPosition(s_window, bounds.x + (bounds.w - w) / 2, bounds.y + (bounds.h - h) / 2);
  }
  bool HasFocus() override { return s_window && (SDL_GetWindowFlags(s_window) & SDL_WINDOW_INPUT_FOCUS) != 0; }

  // The slots' cursors are made when a slot is first used, not all at once
  // here: each system cursor is read from the cursor theme's files.
  void LoadCursors() override {
    FreeCursors();
    for (int i = 0; i < PLATFORM_CURSOR_COUNT; ++i) {
      s_cursors[i] = nullptr;
      s_cursorNative[i] = false;
      s_cursorMade[i] = false;
    }
    s_cursorsLoaded = true;
  }

  bool SetCursor(int slot) override {
    if (!s_cursorsLoaded) LoadCursors();
    if (slot == 1 || slot == 15) {
      SDL_ShowCursor(SDL_DISABLE);
      return true;
    }
    SDL_Cursor* cursor = Cursor(slot) ? Cursor(slot) : Cursor(0);
    if (!cursor) cursor = SDL_GetDefaultCursor();
    if (cursor) SDL_SetCursor(cursor);
    SDL_ShowCursor(SDL_ENABLE);
    return true;
  }

  bool CursorIsNative(int slot) override {
    if (!s_cursorsLoaded) LoadCursors();
    Cursor(slot);
    return s_cursorNative[slot];
  }

  void FreeCursors() override {
    if (!s_cursorsLoaded) return;
    for (int i = 0; i < PLATFORM_CURSOR_COUNT; ++i) {
      if (s_cursors[i]) SDL_FreeCursor(s_cursors[i]);
      s_cursors[i] = nullptr;
      s_cursorNative[i] = false;
      s_cursorMade[i] = false;
    }
    s_cursorsLoaded = false;
  }

  void SetCapture(bool on) override {
    if (s_videoStarted) SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
  }

  void PollEvents(bool all) override {
    if (!s_videoStarted) return;
    SDL_Event e;
    while ((all || WindowQueue_Empty()) && SDL_PollEvent(&e)) Decode(e);
  }

  void DiscardEvents() override {
    if (s_videoStarted) SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  void ClearModifiers() override { ForgetModifiers(); }

  int DisplayCount() override {
    if (!InitVideo()) return 0;
    const int n = SDL_GetNumVideoDisplays();
    return n > 0 ? n : 0;
  }

  int DisplayIndex() override {
    const int display = s_window ? SDL_GetWindowDisplayIndex(s_window) : 0;
    return display < 0 ? 0 : display;
  }

  bool GetDisplayMode(int display, bool desktop, PlatformDisplayMode* out) override {
    SDL_DisplayMode mode;
    if (!out || display < 0 || !InitVideo()) return false;
    const int r = desktop ? SDL_GetDesktopDisplayMode(display, &mode) : SDL_GetCurrentDisplayMode(display, &mode);
    if (r != 0) return false;
    out->width = mode.w;
    out->height = mode.h;
    FittedSize(display, &out->width, &out->height);
    out->bitsPerPixel = SDL_BYTESPERPIXEL(mode.format) * 8;
    out->refreshRate = mode.refresh_rate;
    return true;
  }

  bool GetDisplayBounds(int display, int* x, int* y, int* width, int* height) override {
    SDL_Rect bounds;
    if (display < 0 || !InitVideo() || !CurrentBounds(display, &bounds)) return false;
    if (x) *x = bounds.x;
    if (y) *y = bounds.y;
    if (width) *width = bounds.w;
    if (height) *height = bounds.h;
    return true;
  }

  bool ShowMessageBox(const char* text, const char* title) override {
    // The offscreen and dummy drivers have nobody to show a box to.
    if (NoDisplay(SDL_GetCurrentVideoDriver())) return false;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title ? title : "", text ? text : "", nullptr) == 0;
  }

  // SDL keeps the text itself when the video driver has no clipboard.
  bool HasClipboardText() override { return InitVideo() && SDL_HasClipboardText() == SDL_TRUE; }

  std::string GetClipboardText() override {
    if (!InitVideo()) return {};
    char* text = SDL_GetClipboardText();
    std::string copy = text ? text : "";
    SDL_free(text);
    return copy;
  }

  void SetClipboardText(const char* text) override {
    if (InitVideo()) SDL_SetClipboardText(text);
  }

  void WarpMouse(int x, int y) override {
    if (s_window) SDL_WarpMouseInWindow(s_window, x, y);
  }

  void WarpMouseGlobal(int x, int y) override {
    if (s_videoStarted) SDL_WarpMouseGlobal(x, y);
  }

  bool GetGlobalMouse(int* x, int* y) override {
    if (!s_videoStarted) return false;
    int gx = 0, gy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    if (x) *x = gx;
    if (y) *y = gy;
    return true;
  }
};

SdlWindowBackend s_backend;

}  // namespace

WindowBackend* SdlWindow_Backend() { return &s_backend; }
