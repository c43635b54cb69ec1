// Every test program runs headless: SDL gets Mesa's offscreen video driver and
// the dummy audio driver unless the caller chose others.
#include <cstdlib>

namespace {
struct HeadlessEnvironment {
  HeadlessEnvironment() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
  }
} s_headless;
}  // namespace
