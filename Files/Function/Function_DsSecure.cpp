// The secure map built-ins over files in the save area (the buffer forms wait
// for the buffer table). See Support_DsSecure.h for the stored form.
#include "Files/Code/ArgReaders.h"
#include "Files/Function/Function_DsRoutines.h"
#include "Files/IO/FileAccess.h"
#include "Files/Support/Support_DsSecure.h"
#include "Platform/MemoryManager.h"

TESSARO_DS_BUILTIN(F_ds_map_secure_save) {
  // 0 whatever happens: a missing map writes "{ }", a failed write is quiet.
  RValue_SetReal(result, 0.0);
  const int32_t map = Arg_GetInt32(args, 0);
  const char* name = Arg_GetString(args, 1);
  size_t size = 0;
  char* data = DsSecure_Encode(map, &size);
  File_WriteSaveFile(name, data, size);
  MEM_FREE(data);
}

TESSARO_DS_BUILTIN(F_ds_map_secure_load) {
  RValue_SetReal(result, -1.0);
  size_t size = 0;
  char* data = File_ReadSaveFile(Arg_GetString(args, 0), &size);
  if (!data) return;
  result->val = DsSecure_Decode(data, size);
  MEM_FREE(data);
}
