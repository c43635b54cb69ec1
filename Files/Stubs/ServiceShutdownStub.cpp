/*
 * Both hooks do nothing, so callers link and run unchanged.
 */
#include "Files/Stubs/ServiceShutdownStub.h"

void Physics_InstallErrorHook() {}
void CProfiler_Finish() {}
