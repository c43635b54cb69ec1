// The ordered registry of static set-up and tear-down steps of engine globals.
// Set-up runs once per process before the entry's work; tear-downs run in
// reverse order of registration at exit.
#pragma once

#include <vector>

void StaticSetup_Run();
void StaticSetup_TearDown();

using StaticSetupFn = void (*)();

// One registry: steps run in ascending step order (registration order among
// equal numbers); each step's tear-down is armed once its set-up has run, and
// the armed tear-downs run in reverse order. Run and TearDown act once each.
class StaticSetupRegistry {
 public:
  void Register(int step, const char* name, StaticSetupFn setup, StaticSetupFn teardown);
  void Run();
  void TearDown();
  bool HasRun() const { return m_ran; }

 private:
  struct Step {
    int step;
    const char* name;
    StaticSetupFn setup;
    StaticSetupFn teardown;
  };
  std::vector<Step> m_steps;
  std::vector<const Step*> m_armed;  // tear-downs in the order they were armed
  bool m_ran = false;
  bool m_tornDown = false;
};

// Adds a step to the engine's registry. The registry holds only the mechanism:
// the areas above it register their steps (the engine's table of steps lives
// with the run loop's start-up).
void StaticSetup_Register(int step, const char* name, StaticSetupFn setup, StaticSetupFn teardown);
