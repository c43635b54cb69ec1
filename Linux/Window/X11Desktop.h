// Private to the window layer: what the X display a window is on offers beyond
// the window library's own view of it.
#pragma once

struct SDL_Window;

// Whether the window is on an X display where no window manager runs (none
// announces itself on the root window). There, nothing answers a request for
// full screen: the window library waits for an answer that never comes and
// the window keeps its size. False for any other video driver, or when it
// cannot be told.
bool X11Desktop_NoWindowManager(SDL_Window* window);
