// The asynchronous phase of the frame step.
#include "Files/Run/Run_AsyncPhase.h"

#include "Files/Debug/InputQuery.h"
#include "Files/Run/Run_EventPhases.h"
#include "Files/Run/Run_Services.h"
#include "Files/Support/Support_Async.h"

void Run_HttpRequests() {
  if (g_RunServices.asyncPlatformStep) g_RunServices.asyncPlatformStep();
  InputQuery_ShowDialog();  // the oldest waiting dialog, shown outside the list's lock
  Async_DeliverEvents(&Run_DispatchAsyncEvent);
}
