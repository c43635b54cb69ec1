// Stand-ins for the shutdown and set-up hooks of physics and the
// profiler, until their subsystems land.
#pragma once

void Physics_InstallErrorHook(); // physics: the library's assertion hook ("-debug")
void CProfiler_Finish();         // profiler: writes the profile dump when one was asked for
