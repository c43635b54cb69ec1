// The program's entry point.
#include "Files/Run/Run_StaticSetup.h"
#include "Files/Runner/Entry.h"
#include "Linux/Window/PlatformWindow.h"
#include "Platform/StaticSetup.h"

int main(int argc, char** argv) {
  Run_StaticSetup();
  int code = Entry_Run(argc, argv);
  Entry_FreeAll();
  PlatformWindow_ShutdownVideo();
  StaticSetup_TearDown();
  return code;
}
