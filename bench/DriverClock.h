// The calling thread's CPU time spent inside the OpenGL driver, for the
// benchmarks that split a frame's main-thread CPU into the engine's own work
// and the driver's.
//
// The GPU layer issues every GL call through one table of entry points (the
// gl:: pointers loaded from the context). Install() replaces each pointer with
// a wrapper that reads the thread's CPU clock before and after the call and
// adds the difference to a tally; the window system's swap
// (SDL_GL_SwapWindow, the one driver call the layer makes outside that table)
// is passed on to SDL's own entry by a definition in the program that uses
// this clock, which the engine's call binds to. Only the calling thread is
// charged: the work the driver hands to its own threads is not in the tally.
//
// Reading the thread's clock is a system call, about as dear as a cheap GL
// call, so the reads' own cost is measured where they are made: each wrapper
// reads the clock a third time right after the second read, and that empty
// interval (the end of one read and the start of the next, the cost of one
// read) is summed too. SplitOf() takes one read's cost per call out of the
// driver's interval and two out of the rest of the thread's time. What the
// reads cost beyond that (the caches and predictors a system call disturbs
// for the code after it) stays on both sides: each part is an upper bound,
// and the two add up to more than the thread's CPU without the clock, which a
// benchmark measures in stretches with the wrappers taken out (Uninstall).
#pragma once

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "Linux/GPU/GLFunctions.h"

namespace driverclock {

inline int64_t ThreadNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct Tally {
  int64_t ns = 0;       // CPU time between the reads around the driver's calls
  int64_t readsNs = 0;  // the empty intervals: one read's cost per call
  int64_t calls = 0;    // driver calls made

  Tally operator-(const Tally& earlier) const {
    return {ns - earlier.ns, readsNs - earlier.readsNs, calls - earlier.calls};
  }
};
inline Tally g_tally;

template <auto& Slot, typename F = std::remove_cvref_t<decltype(Slot)>>
struct Timed;

template <auto& Slot, typename R, typename... A>
struct Timed<Slot, R (*)(A...)> {
  static inline R (*original)(A...) = nullptr;
  static R Call(A... args) {
    struct Charge {
      int64_t start = ThreadNs();
      ~Charge() {
        const int64_t end = ThreadNs();
        g_tally.readsNs += ThreadNs() - end;
        g_tally.ns += end - start;
        ++g_tally.calls;
      }
    } charge;
    return original(args...);
  }
  static void Install() {
    if (!Slot || Slot == &Call) return;
    original = Slot;
    Slot = &Call;
  }
  static void Uninstall() {
    if (Slot == &Call) Slot = original;
  }
};

// The swap, passed on to SDL's entry point of the same name. A program that
// uses this clock defines SDL_GL_SwapWindow as a call of Swap().
inline void (*g_swapWindow)(SDL_Window*) = nullptr;

inline void Swap(SDL_Window* window) {
  if (!g_swapWindow) g_swapWindow = reinterpret_cast<void (*)(SDL_Window*)>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  if (g_swapWindow) g_swapWindow(window);
}

// Wraps every entry point of the layer's table (after the context has loaded
// them; a context made later loads the driver's own pointers again).
inline void Install() {
#define TESSARO_DRIVERCLOCK_WRAP(type, name) Timed<gl::name>::Install();
  TESSARO_GL_FUNCTIONS(TESSARO_DRIVERCLOCK_WRAP)
#undef TESSARO_DRIVERCLOCK_WRAP
  Timed<gl::ClipControl>::Install();
  if (!g_swapWindow) g_swapWindow = reinterpret_cast<void (*)(SDL_Window*)>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  Timed<g_swapWindow>::Install();
}

// Puts the driver's own entry points back.
inline void Uninstall() {
#define TESSARO_DRIVERCLOCK_UNWRAP(type, name) Timed<gl::name>::Uninstall();
  TESSARO_GL_FUNCTIONS(TESSARO_DRIVERCLOCK_UNWRAP)
#undef TESSARO_DRIVERCLOCK_UNWRAP
  Timed<gl::ClipControl>::Uninstall();
  Timed<g_swapWindow>::Uninstall();
}

// The thread's CPU over a stretch (mainNs, reads included) split into the
// engine's and the driver's, the reads' cost taken out of both: of the three
// reads per call, one falls inside the driver's interval (the end of the
// first and the start of the second) and two outside it.
struct Split {
  double engineNs = 0, driverNs = 0;
};

inline Split SplitOf(int64_t mainNs, const Tally& t) {
  const double read = double(t.readsNs);
  return {std::max(0.0, double(mainNs - t.ns) - 2.0 * read), std::max(0.0, double(t.ns) - read)};
}

}  // namespace driverclock
