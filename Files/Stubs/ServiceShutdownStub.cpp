#include "Files/Stubs/ServiceShutdownStub.h"

void SoundSlot_Quit() {}
void Physics_InstallErrorHook() {}
void CProfiler_Finish() {}
