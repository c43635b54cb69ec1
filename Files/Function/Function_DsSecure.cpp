// The secure map built-ins over files in the save area and over buffers. See
// Support_DsSecure.h for the stored form.
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_DsRoutines.h"
#include "Files/IO/FileAccess.h"
#include "Files/Support/Support_DsSecure.h"
#include "Platform/MemoryManager.h"

TESSARO_BUILTIN(F_ds_map_secure_save) {
  // 0 whatever happens: a missing map writes "{ }"; a failed write is told on the console.
  RValue_SetReal(result, 0.0);
  const int32_t map = Arg_GetInt32(args, 0);
  const char* name = Arg_GetString(args, 1);
  size_t size = 0;
  char* data = DsSecure_Encode(map, &size);
  File_WriteSaveFile(name, data, size);
  MEM_FREE(data);
}

TESSARO_BUILTIN(F_ds_map_secure_load) {
  RValue_SetReal(result, -1.0);
  size_t size = 0;
  char* data = File_ReadSaveFile(Arg_GetString(args, 0), &size);
  if (!data) return;
  result->val = DsSecure_Decode(data, size);
  MEM_FREE(data);
}

TESSARO_BUILTIN(F_ds_map_secure_save_buffer) {
  // The stored form goes in at the buffer's position as text without a
  // terminator; the answer is that write's (-1 and the error for no buffer).
  RValue_SetReal(result, 0.0);
  const int32_t map = Arg_GetInt32(args, 0);
  const int32_t buffer = Arg_GetInt32(args, 1);
  if (!Buffer_Get(buffer)) {
    // The error may leave the routine: nothing is built before it.
    const RValue nothing = RValue_MakeReal(0.0);
    result->val = Buffer_WriteValue(buffer, BUFFER_TEXT, &nothing);
    return;
  }
  size_t size = 0;
  char* data = DsSecure_Encode(map, &size);
  RValue text{};
  RValue_SetStringN(&text, data, static_cast<int32_t>(size));
  MEM_FREE(data);
  result->val = Buffer_WriteValue(buffer, BUFFER_TEXT, &text);
  RValue_Free(&text);
}

TESSARO_BUILTIN(F_ds_map_secure_load_buffer) {
  // From the buffer's position: the header, then what is left of the buffer
  // (the read stops at its end). No buffer, or another machine's header: -1.
  RValue_SetReal(result, -1.0);
  IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 0));
  if (!buffer) return;
  const int64_t rest = int64_t{buffer->m_Size} - static_cast<int64_t>(DS_SECURE_HEADER_SIZE) + 1;
  if (rest <= 0) return;
  const size_t capacity = DS_SECURE_HEADER_SIZE + static_cast<size_t>(rest) + 1;
  auto* data = static_cast<char*>(MEM_ALLOC_CLEAR(capacity));
  buffer->ReadBytes(data, 1, static_cast<int64_t>(DS_SECURE_HEADER_SIZE));
  if (DsSecure_CheckHeader(data)) {
    const int64_t read = buffer->ReadBytes(data + DS_SECURE_HEADER_SIZE, 1, rest);
    result->val = DsSecure_Decode(data, DS_SECURE_HEADER_SIZE + static_cast<size_t>(read));
  }
  MEM_FREE(data);
}
