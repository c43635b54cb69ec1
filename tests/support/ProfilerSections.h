// The engine sections the profiler enters while some engine code runs: the
// profiler is switched on for one frame around it (or, with `withinFrames`,
// the caller runs whole frames of the main loop itself).
#pragma once

#include <functional>
#include <set>
#include <string>

#include "Files/Debug/Profiler.h"

// The names of the engine sections (kind 6) in the profiler's tree.
inline std::set<std::string> ProfilerSectionsInTree() {
  std::set<std::string> names;
  for (int32_t i = 1; i < CProfiler::NodeCount(); ++i) {
    const uint32_t key = CProfiler::Node(i)->key;
    if ((key >> 28) != uint32_t(PROFILE_ENGINE)) continue;
    const char* name = CProfiler_SectionName(int32_t(key & 0x0FFFFFFFu));
    names.insert(name ? name : "?");
  }
  return names;
}

// Runs `run` inside one profiled frame and gives the sections it entered.
inline std::set<std::string> ProfilerSectionsEntered(const std::function<void()>& run) {
  CProfiler::Init(nullptr, 0);
  CProfiler::SetEnabled(true);
  CProfiler::BeginFrame();
  run();
  CProfiler::EndFrame();
  std::set<std::string> names = ProfilerSectionsInTree();
  CProfiler::Free();
  return names;
}
