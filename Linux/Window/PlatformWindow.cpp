// The main window's shared parts: the event queue, the key state seen by the
// events taken, and the back end that every other call goes to.
#include "Linux/Window/PlatformWindow.h"

#include <deque>

#include "Linux/Window/WindowBackend.h"
#include "Linux/Window/WindowHandle.h"

namespace {

// Decoded events in the order they are taken: back ends and PlatformWindow_PostEvent add at the
// end, PlatformWindow_NextEvent takes from the front.
std::deque<WindowEvent> s_queue;
// Null stands for the SDL back end, so code here goes through Backend() rather than reading this
// directly.
WindowBackend* s_backend = nullptr;

// Key state as seen by the events taken so far.
bool s_keys[256];

WindowBackend* Backend() { return s_backend ? s_backend : SdlWindow_Backend(); }

// Updated as key events are taken from the queue: the modifiers held on
// either side, and the generic key while either is held.
void NoteKeyEvent(const WindowEvent& e) {
  const bool down = e.kind == WindowEventKind::KeyDown;
  if (!down && e.kind != WindowEventKind::KeyUp) return;
  // The key indexes s_keys, so a code outside its 256 entries is dropped.
  if (e.key < 0 || e.key > 255) return;
  // The generic key is worked out from both sides: with both Shift keys down, releasing the left
  // one clears VK_LSHIFT but VK_SHIFT stays held through VK_RSHIFT.
  auto pair = [&](int generic, int left, int right) {
    s_keys[e.right ? right : left] = down;
    s_keys[generic] = s_keys[left] || s_keys[right];
  };
  if (e.key == VK_CONTROL) pair(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
  else if (e.key == VK_MENU) pair(VK_MENU, VK_LMENU, VK_RMENU);
  else if (e.key == VK_SHIFT) pair(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
  else s_keys[e.key] = down;
}

}  // namespace

void WindowQueue_Push(const WindowEvent& event) { s_queue.push_back(event); }
bool WindowQueue_Empty() { return s_queue.empty(); }

WindowBackend* PlatformWindow_Backend() { return Backend(); }

// Null selects the SDL back end. The choices are compared after that is resolved, so passing null
// while SDL is already in use keeps its window and the queued events.
void PlatformWindow_SetBackend(WindowBackend* backend) {
  WindowBackend* next = backend ? backend : SdlWindow_Backend();
  if (next == Backend()) return;
  // This must run before s_backend changes, while Backend() still names the old one; the events
  // cleared next came from the window being left.
  Backend()->Destroy();
  s_queue.clear();
  s_backend = backend;
}

bool PlatformWindow_InitVideo() { return Backend()->InitVideo(); }

void PlatformWindow_ShutdownVideo() {
  Backend()->ShutdownVideo();
  s_queue.clear();
}

void PlatformWindow_GetScreenSize(int* width, int* height) { Backend()->GetScreenSize(width, height); }

bool PlatformWindow_Create(const char* caption, int x, int y, int width, int height, uint32_t options) {
  return Backend()->Create(caption, x, y, width, height, options);
}

// Queued events stay and can still be taken afterwards, unlike on a shutdown or a change of back
// end.
void PlatformWindow_Destroy() { Backend()->Destroy(); }
bool PlatformWindow_Exists() { return Backend()->Handle() != nullptr; }
PlatformWindowHandle* PlatformWindow_Handle() { return Backend()->Handle(); }

void PlatformWindow_SetCaption(const char* caption) { Backend()->SetCaption(caption); }
void PlatformWindow_GetClientSize(int* width, int* height) { Backend()->GetClientSize(width, height); }
void PlatformWindow_SetClientSize(int width, int height) { Backend()->SetClientSize(width, height); }
bool PlatformWindow_SetFullscreen(bool on) { return Backend()->SetFullscreen(on); }
void PlatformWindow_SetResizable(bool on) { Backend()->SetResizable(on); }
void PlatformWindow_SetMinMaxSize(int minWidth, int minHeight, int maxWidth, int maxHeight) {
  Backend()->SetMinMaxSize(minWidth, minHeight, maxWidth, maxHeight);
}
void PlatformWindow_GetPosition(int* x, int* y) { Backend()->GetPosition(x, y); }
void PlatformWindow_SetPosition(int x, int y) { Backend()->SetPosition(x, y); }
void PlatformWindow_GetBordersSize(int* top, int* left, int* bottom, int* right) {
  Backend()->GetBordersSize(top, left, bottom, right);
}
void PlatformWindow_Show() { Backend()->Show(); }
void PlatformWindow_FrameReady() { Backend()->FrameReady(); }
void PlatformWindow_Raise() { Backend()->Raise(); }
void PlatformWindow_Minimise() { Backend()->Minimise(); }
void PlatformWindow_Restore() { Backend()->Restore(); }
void PlatformWindow_Centre() { Backend()->Centre(); }
bool PlatformWindow_HasFocus() { return Backend()->HasFocus(); }

int PlatformWindow_DisplayIndex() { return Backend()->DisplayIndex(); }
int PlatformWindow_DisplayCount() { return Backend()->DisplayCount(); }
bool PlatformWindow_GetDisplayMode(int display, bool desktop, PlatformDisplayMode* out) {
  return Backend()->GetDisplayMode(display, desktop, out);
}
bool PlatformWindow_GetDisplayBounds(int display, int* x, int* y, int* width, int* height) {
  return Backend()->GetDisplayBounds(display, x, y, width, height);
}
bool PlatformWindow_ShowMessageBox(const char* text, const char* title) {
  return Backend()->ShowMessageBox(text, title);
}

bool PlatformWindow_HasClipboardText() { return Backend()->HasClipboardText(); }
std::string PlatformWindow_GetClipboardText() { return Backend()->GetClipboardText(); }
// Null becomes an empty text here because the SDL back end hands the pointer on to SDL unchecked.
void PlatformWindow_SetClipboardText(const char* text) { Backend()->SetClipboardText(text ? text : ""); }

void PlatformWindow_WarpMouse(int x, int y) { Backend()->WarpMouse(x, y); }
void PlatformWindow_WarpMouseGlobal(int x, int y) { Backend()->WarpMouseGlobal(x, y); }
bool PlatformWindow_GetGlobalMouse(int* x, int* y) { return Backend()->GetGlobalMouse(x, y); }

void PlatformWindow_LoadCursors() { Backend()->LoadCursors(); }

bool PlatformWindow_SetCursor(int slot) {
  if (slot < 0 || slot >= PLATFORM_CURSOR_COUNT) return false;
  return Backend()->SetCursor(slot);
}

// The range check has to come before the call: the SDL back end indexes its cursor table with the
// slot as given.
bool PlatformWindow_CursorIsNative(int slot) {
  if (slot < 0 || slot >= PLATFORM_CURSOR_COUNT) return false;
  return Backend()->CursorIsNative(slot);
}

void PlatformWindow_FreeCursors() { Backend()->FreeCursors(); }
void PlatformWindow_SetCapture(bool on) { Backend()->SetCapture(on); }

// The back end is polled only when nothing waits, and with false it stops once an event is queued.
// One SDL event can give several: Ctrl+A queues a key press and character 1, so the second call
// returns the character without polling.
bool PlatformWindow_NextEvent(WindowEvent* out) {
  if (s_queue.empty()) Backend()->PollEvents(false);
  if (s_queue.empty()) return false;
  *out = s_queue.front();
  s_queue.pop_front();
  // Keys are noted as events are taken, not as they are decoded, so PlatformWindow_KeyDown matches
  // the event the caller is handling even while later ones wait.
  NoteKeyEvent(*out);
  return true;
}

void PlatformWindow_PostEvent(const WindowEvent& event) {
  // Waiting system events come first, as they were sent before.
  Backend()->PollEvents(true);
  WindowQueue_Push(event);
}

// Events wait in two places, undecoded in the back end and decoded in s_queue, and both are
// emptied. Dropped key events never reach NoteKeyEvent, so s_keys keeps its state until
// PlatformWindow_ClearKeyState.
void PlatformWindow_DiscardEvents() {
  Backend()->DiscardEvents();
  s_queue.clear();
}

bool PlatformWindow_KeyDown(int vk) { return vk >= 0 && vk < 256 && s_keys[vk]; }

// The generic entries are read, so either side's key counts: Shift and Ctrl held together give 1 |
// 4 = 5.
int PlatformWindow_ModifierMask() {
  int mask = 0;
  if (s_keys[VK_SHIFT]) mask |= 1;
  if (s_keys[VK_MENU]) mask |= 2;
  if (s_keys[VK_CONTROL]) mask |= 4;
  return mask;
}

// Modifiers are tracked twice: s_keys follows the events taken, the SDL back end's flags the
// events decoded. Clearing only s_keys would let an Alt remembered there still mark later presses
// as system keys. Events already queued are kept and change s_keys again when taken.
void PlatformWindow_ClearKeyState() {
  for (bool& k : s_keys) k = false;
  Backend()->ClearModifiers();
}
