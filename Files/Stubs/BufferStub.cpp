// STAND-IN buffer table: no buffer exists yet, so nothing is freed; each
// request is noted for the tests and the missing table is logged once. The
// secure map built-ins of buffers answer as for an index that names no
// buffer; the buffer table's owner defines them over DsSecure_Encode and
// DsSecure_Decode (Files/Support/Support_DsSecure.h).
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Function/Function_DsRoutines.h"
#include "Files/Stubs/BufferStub.h"
#include "Files/Stubs/StandIn.h"
#include "Platform/Console.h"

namespace {
std::vector<int32_t>& Freed() {
  static std::vector<int32_t> freed;
  return freed;
}
bool s_logged = false;
constinit StandIn s_standIn("Buffers");
}  // namespace

void Buffer_Free(int32_t index) {
  if (!s_logged) {
    s_logged = true;
    g_DebugConsole->Output("Buffers are not available: buffer %d was not freed\n", index);
  }
  Freed().push_back(index);
}

TESSARO_DS_BUILTIN(F_ds_map_secure_load_buffer) {
  s_standIn.Missing();
  RValue_SetReal(result, -1.0);
}

TESSARO_DS_BUILTIN(F_ds_map_secure_save_buffer) {
  s_standIn.Missing();
  RValue_SetReal(result, -1.0);
  Error_Report("Illegal Buffer Index %d", Arg_GetInt32(args, 1));
}

const std::vector<int32_t>& BufferStub_FreedIndices() { return Freed(); }
void BufferStub_Reset() { Freed().clear(); }
