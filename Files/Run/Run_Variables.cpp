// What the built-in variables read of the run loop: fps, fps_real, delta_time
// and the frame timer's game speed.
#include "Files/Run/Run_Main.h"
#include "Files/Variable/Variable_OwnerServices.h"

int32_t VarRun_Fps() { return g_Fps; }
float VarRun_FpsReal() { return g_FpsReal; }
int64_t VarRun_DeltaTime() { return g_FrameDelta; }
double VarRun_FrameTimerGetFPS() { return FrameTimer_GetFPS(); }
void VarRun_FrameTimerSetFPS(double fps) { FrameTimer_SetFPS(fps); }
