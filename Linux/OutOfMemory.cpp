/*
 * Ends the process when memory runs out, with one handler serving both operator new and the memory
 * manager.
 */
#include "Linux/OutOfMemory.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "Linux/Dialog/Dialog.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"

namespace {

// operator new gives no size.
void NewHandler() { OutOfMemory(0); }

}  // namespace

void OutOfMemory(size_t size) {
  if (!g_HeadlessRun && g_ErrorDialogsEnabled) Dialog_Backend()->ShowFatal("Fatal Memory Error", "Out of Memory!");
  std::printf("Out of Memory allocating %zu bytes\n", size);
  std::fflush(stdout);
  std::exit(-1);
}

int OutOfMemory_Install() {
  // Both handlers are set before MemoryManager_Init, so a failure during initialisation can
  // already reach them.
  std::set_new_handler(NewHandler);
  MemoryManager_SetOutOfMemoryHandler(OutOfMemory);
  MemoryManager_Init();
  return 0;
}

int MemoryManager_TermEntry() {
  MemoryManager_Term();
  return 0;
}
