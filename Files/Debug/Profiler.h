// The profiler as the program's end sees it.
#pragma once

class CProfiler {
 public:
  // Writes the profile dump when one was asked for ("-profiledump").
  static void Finish();
};
