// STAND-IN buffer table: no buffer exists yet, so nothing is freed; each
// request is noted for the tests and the missing table is logged once.
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Stubs/BufferStub.h"
#include "Platform/Console.h"

namespace {
std::vector<int32_t>& Freed() {
  static std::vector<int32_t> freed;
  return freed;
}
bool s_logged = false;
}  // namespace

void Buffer_Free(int32_t index) {
  if (!s_logged) {
    s_logged = true;
    g_DebugConsole->Output("Buffers are not available: buffer %d was not freed\n", index);
  }
  Freed().push_back(index);
}

const std::vector<int32_t>& BufferStub_FreedIndices() { return Freed(); }
void BufferStub_Reset() { Freed().clear(); }
