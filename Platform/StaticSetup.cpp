/*
 * Keeps set-up steps in a list, runs them sorted by number, and later undoes them backwards.
 * Registration must come before the run, which closes the list. The free functions forward to one
 * registry shared by the process.
 */
#include "Platform/StaticSetup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

void StaticSetupRegistry::Register(int step, const char* name, StaticSetupFn setup,
                                   StaticSetupFn teardown) {
  if (m_ran) {
    std::fprintf(stderr, "Static set-up step %d (%s) registered after set-up ran; ignored\n", step,
                 name ? name : "");
    return;
  }
  m_steps.push_back(Step{step, name ? name : "", setup, teardown});
}

void StaticSetupRegistry::Run() {
  if (m_ran) return;
  // Set before any step runs, so a step that registers another is refused; growing the list here
  // would invalidate the loop and the armed pointers.
  m_ran = true;
  std::stable_sort(m_steps.begin(), m_steps.end(),
                   [](const Step& a, const Step& b) { return a.step < b.step; });
  m_armed.reserve(m_steps.size());
  for (const Step& s : m_steps) {
    if (s.setup) s.setup();
    // Armed only after set-up returns, so a step whose set-up throws is not torn down.
    if (s.teardown) m_armed.push_back(&s);
  }
}

void StaticSetupRegistry::TearDown() {
  if (m_tornDown) return;
  m_tornDown = true;
  for (auto it = m_armed.rbegin(); it != m_armed.rend(); ++it) {
    const Step& s = **it;
    try {
      s.teardown();
    } catch (...) {
      // A failing tear-down leaves the process in no state to go on.
      std::fprintf(stderr, "Static tear-down step %d (%s) failed\n", s.step, s.name);
      std::fflush(stderr);
      // Skips exit handlers and static destructors, so the remaining tear-downs do not run either.
      std::_Exit(EXIT_FAILURE);
    }
  }
  m_armed.clear();
}

namespace {
StaticSetupRegistry& EngineRegistry() {
  static StaticSetupRegistry registry;
  return registry;
}
}  // namespace

void StaticSetup_Register(int step, const char* name, StaticSetupFn setup, StaticSetupFn teardown) {
  EngineRegistry().Register(step, name, setup, teardown);
}

void StaticSetup_Run() {
  StaticSetupRegistry& registry = EngineRegistry();
  if (registry.HasRun()) return;
  registry.Run();
}

void StaticSetup_TearDown() { EngineRegistry().TearDown(); }
