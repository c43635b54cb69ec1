/*
 * Supplies debugger calls that report a connection and otherwise do nothing; the installed pointer
 * refers to a static constant, so it stays valid for the whole run.
 */
#include "support/CheckedLoop.h"

#include <cstdlib>
#include <cstring>

#include "Files/Code/VM_Debugger.h"

namespace {

bool Connected() { return true; }
void Update() {}
uint32_t AtBreak(VMFrame*, int32_t, uint32_t wordThere) { return wordThere; }
void AfterBreak() {}
bool TakeError(const char*) { return false; }

const VMDebugger kCheckedLoop{&Connected, &Update, &AtBreak, &AfterBreak, &TakeError};

}  // namespace

void CheckedLoop_Install() { g_VMDebugger = &kCheckedLoop; }

bool CheckedLoop_Requested() {
  const char* loop = std::getenv("TESSARO_TEST_LOOP");
  // An unset variable gives false.
  return loop && std::strcmp(loop, "checked") == 0;
}
