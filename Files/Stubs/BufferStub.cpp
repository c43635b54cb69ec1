// Stand-in for buffers and vertex buffers: no buffer exists, so nothing is
// freed; the families register no built-ins. The last indices asked to be
// freed are kept for the tests. The secure map built-ins of buffers answer as
// for an index that names no buffer.
#include "Files/Stubs/BufferStub.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Function/Function_DsRoutines.h"
#include "Files/Function/Function_Families.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Buffers");
int32_t s_freed[kBufferStubFreesKept];
int s_freeCount = 0;
}  // namespace

void Buffer_RegisterFunctions() { s_standIn.Missing(); }
void Vertex_RegisterFunctions() { s_standIn.Missing(); }
int32_t Buffer_Count() { return 0; }

void Buffer_Free(int32_t index) {
  s_standIn.Missing();
  s_freed[s_freeCount % kBufferStubFreesKept] = index;
  ++s_freeCount;
}

std::vector<int32_t> BufferStub_FreedIndices() {
  std::vector<int32_t> freed;
  const int kept = s_freeCount < kBufferStubFreesKept ? s_freeCount : kBufferStubFreesKept;
  for (int i = s_freeCount - kept; i < s_freeCount; ++i) freed.push_back(s_freed[i % kBufferStubFreesKept]);
  return freed;
}
void BufferStub_Reset() { s_freeCount = 0; }

TESSARO_DS_BUILTIN(F_ds_map_secure_load_buffer) {
  s_standIn.Missing();
  RValue_SetReal(result, -1.0);
}

TESSARO_DS_BUILTIN(F_ds_map_secure_save_buffer) {
  s_standIn.Missing();
  RValue_SetReal(result, -1.0);
  Error_Report("Illegal Buffer Index %d", Arg_GetInt32(args, 1));
}
