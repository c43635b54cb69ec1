// The window manager's presence on an X display, asked through the X library
// the window library has loaded already (the program links no X library of
// its own).
#include "Linux/Window/X11Desktop.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <dlfcn.h>

namespace {

using InternAtom = Atom (*)(Display*, const char*, Bool);
using GetWindowProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                  unsigned long*, unsigned char**);
using FreeData = int (*)(void*);

struct Xlib {
  InternAtom internAtom = nullptr;
  GetWindowProperty getWindowProperty = nullptr;
  FreeData free = nullptr;
};

// The entry points of the X library when it is loaded already; all null
// otherwise.
const Xlib& LoadedXlib() {
  static const Xlib x = [] {
    Xlib found;
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return found;
    found.internAtom = reinterpret_cast<InternAtom>(dlsym(lib, "XInternAtom"));
    found.getWindowProperty = reinterpret_cast<GetWindowProperty>(dlsym(lib, "XGetWindowProperty"));
    found.free = reinterpret_cast<FreeData>(dlsym(lib, "XFree"));
    if (!found.internAtom || !found.getWindowProperty || !found.free) found = Xlib{};
    // The handle stays open: the window library holds the library as well.
    return found;
  }();
  return x;
}

}  // namespace

bool X11Desktop_NoWindowManager(SDL_Window* window) {
  if (!window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return false;
  const Xlib& x = LoadedXlib();
  if (!x.internAtom) return false;
  Display* dpy = info.info.x11.display;
  // A window manager that follows the desktop conventions names its check
  // window on the root window. The atom's name is interned by the first
  // client that uses it: without it no such manager ever ran here.
  const Atom check = x.internAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return true;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = x.getWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type, &format,
                                         &count, &after, &data);
  const bool named = status == Success && type == XA_WINDOW && format == 32 && count == 1;
  if (data) x.free(data);
  return !named;
}
