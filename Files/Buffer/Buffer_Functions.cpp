// The buffer_* built-ins.
#include <cstring>

#include "Files/Buffer/Buffer_Async.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/Function_Rows.h"
#include "Platform/Console.h"


namespace {

// Releases the old value first, so a built-in can set a failure result at its start and replace it
// later without leaking.
void SetReal(RValue* result, double d) {
  RValue_Free(result);
  RValue_SetReal(result, d);
}

// The buffer named by argument i, or null after "Illegal Buffer Index %d".
IBuffer* BufferArg(RValue* args, int i) {
  // The error is reported here, so callers only need to test for null and leave the result as it
  // is.
  const int32_t index = Arg_GetInt32(args, i);
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) Error_Report("Illegal Buffer Index %d", index);
  return buffer;
}

// The buffer an argument of a plain kind names, without any report.
IBuffer* QuietBufferArg(const RValue* v) {
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64:
      return Buffer_Get(RValue_ToInt32(v));
    case VALUE_STRING: {
      double d;
      const char* text = RValue_GetString(v);
      // d is set only if Text_RealPrefix succeeds, so the order of the tests matters. The number
      // is then cut to an integer index.
      return text && Text_RealPrefix(text, &d) ? Buffer_Get(Real_TruncInt32(d)) : nullptr;
    }
    default:
      // Arrays, undefined and other kinds name no buffer, so the callers answer "not there"
      // instead of raising a type error.
      return nullptr;
  }
}

// The result is -1 from the start, so both refusals return it without setting it again.
TESSARO_BUILTIN(F_BufferCreate) {
  SetReal(result, -1);
  const int32_t size = Arg_GetInt32(args, 0);
  const int32_t type = Arg_GetInt32(args, 1);
  const int32_t alignment = Arg_GetInt32(args, 2);
  if (size < 0) {
    Error_Report("buffer_create: Illegal size %d", size);
    return;
  }
  // The limits are inclusive: 1 and BUFFER_MAX_ALIGNMENT are both accepted.
  if (alignment < 1 || alignment > BUFFER_MAX_ALIGNMENT) {
    Error_Report("buffer_create: Illegal alignment size %d", alignment);
    return;
  }
  SetReal(result, Buffer_Create(size, type, alignment));
}

// An unknown index is passed over without a report, so deleting a buffer twice does nothing the
// second time unless the index has been given out again.
TESSARO_BUILTIN(F_BufferDelete) {
  const int32_t index = Arg_GetInt32(args, 0);
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) return;
  // A pending asynchronous load holds a reference, so its target cannot be deleted until the group
  // completes.
  if (buffer->m_RefCount > 0) {
    Error_Report("Cannot delete buffer, it's in use by %d others", buffer->m_RefCount);
    return;
  }
  Buffer_Free(index);
}

// The value is passed on as an RValue, since its conversion depends on the data type in the second
// argument.
TESSARO_BUILTIN(F_BufferWrite) {
  SetReal(result, -1);
  if (IBuffer* buffer = BufferArg(args, 0)) SetReal(result, buffer->Write(Arg_GetInt32(args, 1), &args[2]));
}

TESSARO_BUILTIN(F_BufferRead) {
  SetReal(result, 0);
  IBuffer* buffer = BufferArg(args, 0);
  if (!buffer) return;
  // Read writes into result itself and marks a read outside the buffer with the real -3. Both the
  // return code and the value are tested, because -3 can also be a number properly read from the
  // buffer. The mark is replaced by 0 before the error is reported.
  if (buffer->Read(Arg_GetInt32(args, 1), result) != 0 && result->Kind() == VALUE_REAL && result->val == -3.0) {
    SetReal(result, 0);
    Error_Report("Attempting to read from outside the buffer, returning 0");
  }
}

TESSARO_BUILTIN(F_BufferPoke) {
  if (IBuffer* buffer = BufferArg(args, 0)) buffer->Poke(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]);
}

// The result is undefined before the buffer is looked up, so that is what a bad index gives, not a
// number that could pass for data.
TESSARO_BUILTIN(F_BufferPeek) {
  RValue_Free(result);
  RValue_SetUndefined(result);
  if (IBuffer* buffer = BufferArg(args, 0)) buffer->Peek(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), result);
}

TESSARO_BUILTIN(F_BufferSeek) {
  SetReal(result, -1);
  if (IBuffer* buffer = BufferArg(args, 0)) SetReal(result, buffer->Seek(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}

// The same call as buffer_save_ext makes, with 0 and -1 in place of the script's last two
// arguments.
TESSARO_BUILTIN(F_BufferSave) {
  SetReal(result, 0);
  if (IBuffer* buffer = BufferArg(args, 0)) buffer->Save(Arg_GetString(args, 1), 0, -1);
}

TESSARO_BUILTIN(F_BufferSaveExt) {
  if (IBuffer* buffer = BufferArg(args, 0))
    buffer->Save(Arg_GetString(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3));
}

// The buffer gets an index only after a successful load; until then this function owns it and must
// delete it on failure. Buffer_Adopt then takes it over. The failure goes to the console, not to
// Error_Report, and the script sees -1.
TESSARO_BUILTIN(F_BufferLoad) {
  SetReal(result, -1);
  const char* name = Arg_GetString(args, 0);
  auto* buffer = new Buffer_Standard();
  if (!buffer->Load(name, 0, -1, 0)) {
    delete buffer;
    g_ReleaseConsole->Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
    return;
  }
  SetReal(result, Buffer_Adopt(buffer));
}

// Loads into an existing buffer. The script's third argument becomes the fourth of Load, and the
// two between are fixed at 0 and -1 as in buffer_load.
TESSARO_BUILTIN(F_BufferLoadExt) {
  if (IBuffer* buffer = BufferArg(args, 0)) buffer->Load(Arg_GetString(args, 1), 0, -1, Arg_GetInt32(args, 2));
}

// The full form of Load: all of its arguments come from the script in the same order.
TESSARO_BUILTIN(F_BufferLoadPartial) {
  if (IBuffer* buffer = BufferArg(args, 0))
    buffer->Load(Arg_GetString(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
}

// Inside an open group the result is -1 and the id comes from buffer_async_group_end; outside one
// it is the id of a group with this single item.
TESSARO_BUILTIN(F_BufferSaveAsync) {
  SetReal(result, -1);
  SetReal(result, BufferAsync_AddSave(Arg_GetInt32(args, 0), Arg_GetString(args, 1), Arg_GetInt32(args, 2),
                                      Arg_GetInt32(args, 3)));
}

// Returns as buffer_save_async does, but the target buffer stays referenced until the group
// completes.
TESSARO_BUILTIN(F_BufferLoadAsync) {
  SetReal(result, -1);
  SetReal(result, BufferAsync_AddLoad(Arg_GetInt32(args, 0), Arg_GetString(args, 1), Arg_GetInt32(args, 2),
                                      Arg_GetInt32(args, 3)));
}

TESSARO_BUILTIN(F_BufferAsyncGroupBegin) { BufferAsync_GroupBegin(Arg_GetString(args, 0)); }

// The id returned here is the one that appears as "id" in the map of the completion event.
TESSARO_BUILTIN(F_BufferAsyncGroupEnd) {
  SetReal(result, -1);
  SetReal(result, BufferAsync_GroupEnd());
}

TESSARO_BUILTIN(F_BufferAsyncGroupOption) {
  SetReal(result, BufferAsync_GroupOption(Arg_GetString(args, 0), &args[1]));
}

// The source is the first argument and the destination the fourth. The source is checked first, so
// with two bad indexes only that one is reported. The result is set to 0 only once the copy has
// been called.
TESSARO_BUILTIN(F_BufferCopy) {
  const int32_t from = Arg_GetInt32(args, 0), to = Arg_GetInt32(args, 3);
  IBuffer* source = Buffer_Get(from);
  if (!source) {
    Error_Report("Illegal Source Buffer Index %d", from);
    return;
  }
  IBuffer* destination = Buffer_Get(to);
  if (!destination) {
    Error_Report("Illegal Destination Buffer Index %d", to);
    return;
  }
  if (source == destination) {
    Error_Report("Source and Destination buffers can't be the same");
    return;
  }
  source->Copy(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), destination, Arg_GetInt32(args, 4));
  SetReal(result, 0);
}

// Uses the lookup that makes no report, because asking about a missing buffer is the normal use of
// this function.
TESSARO_BUILTIN(F_BufferExists) {
  RValue_Free(result);
  RValue_SetBool(result, QuietBufferArg(&args[0]) != nullptr);
}

// A missing buffer gives -1 without an error, unlike buffer_get_size, which reports it as well.
TESSARO_BUILTIN(F_BufferGetType) {
  const IBuffer* buffer = QuietBufferArg(&args[0]);
  SetReal(result, buffer ? buffer->m_Type : -1);
}

TESSARO_BUILTIN(F_BufferGetAlignment) {
  const IBuffer* buffer = QuietBufferArg(&args[0]);
  SetReal(result, buffer ? buffer->m_Alignment : -1);
}

TESSARO_BUILTIN(F_BufferFill) {
  // The order differs from the script's: the fifth argument goes second, ahead of the third, and
  // the value goes last.
  if (IBuffer* buffer = BufferArg(args, 0))
    buffer->Fill(Arg_GetInt32(args, 1), Arg_GetInt32(args, 4), Arg_GetInt32(args, 2), &args[3]);
}

TESSARO_BUILTIN(F_BufferGetSize) {
  SetReal(result, -1);
  if (IBuffer* buffer = BufferArg(args, 0)) SetReal(result, buffer->m_Size);
}

// Returns the current position without moving it; -1 stands for a bad index.
TESSARO_BUILTIN(F_BufferTell) {
  SetReal(result, -1);
  if (IBuffer* buffer = BufferArg(args, 0)) SetReal(result, buffer->m_Position);
}

TESSARO_BUILTIN(F_BufferResize) {
  IBuffer* buffer = BufferArg(args, 0);
  if (!buffer) return;
  const int32_t size = Arg_GetInt32(args, 1);
  // Only negative sizes are refused here; zero goes on to Resize.
  if (size < 0) {
    Error_Report("buffer_resize: Illegal size %d", size);
    return;
  }
  if (buffer->m_AudioRefCount > 0) {
    Error_Report("Cannot resize buffer, it's in use by %d others", buffer->m_RefCount);
    return;
  }
  buffer->Resize(size);
}

// The method writes the digest into result itself. With a bad index, result stays as the caller
// passed it, as in the other two checksum functions.
TESSARO_BUILTIN(F_BufferMd5) {
  if (IBuffer* buffer = BufferArg(args, 0)) buffer->Md5(result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

TESSARO_BUILTIN(F_BufferSha1) {
  if (IBuffer* buffer = BufferArg(args, 0)) buffer->Sha1(result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

TESSARO_BUILTIN(F_BufferCrc32) {
  if (IBuffer* buffer = BufferArg(args, 0)) buffer->Crc32(result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

// Encodes straight into result; no new buffer is made, while buffer_base64_decode does make one.
TESSARO_BUILTIN(F_BufferBase64Encode) {
  if (IBuffer* buffer = BufferArg(args, 0))
    buffer->Base64Encode(result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

// Works like buffer_load: the new buffer is adopted only if the decoding succeeds, and is deleted
// otherwise, leaving -1.
TESSARO_BUILTIN(F_BufferBase64Decode) {
  SetReal(result, -1);
  const char* text = Arg_GetString(args, 0);
  auto* buffer = new Buffer_Standard();
  if (!buffer->Base64Decode(text, 0, -1)) {
    delete buffer;
    return;
  }
  SetReal(result, Buffer_Adopt(buffer));
}

// Decodes into an existing buffer, with the third argument in the place where buffer_base64_decode
// passes 0.
TESSARO_BUILTIN(F_BufferBase64DecodeExt) {
  if (IBuffer* buffer = BufferArg(args, 0)) buffer->Base64Decode(Arg_GetString(args, 1), Arg_GetInt32(args, 2), -1);
}

TESSARO_BUILTIN(F_BufferSizeof) { SetReal(result, Buffer_SizeOfType(Arg_GetInt32(args, 0))); }

// Hands out the buffer's own memory and takes no reference, so the pointer does not keep the
// buffer alive.
TESSARO_BUILTIN(F_BufferGetAddress) {
  IBuffer* buffer = BufferArg(args, 0);
  if (!buffer) return;
  RValue_Free(result);
  result->v64 = 0;
  result->ptr = buffer->m_pData;
  result->flags = 0;
  result->kind = VALUE_PTR;
}

// The compressed or decompressed block becomes a new buffer of the source's
// type and alignment.
void WrapBlock(RValue* result, const IBuffer* source, uint8_t* block, int32_t length) {
  // No block means that the operation failed; the -1 set by the caller stays as the result.
  if (!block) return;
  SetReal(result, Buffer_CreateFromData(block, length, true, source->m_Type, source->m_Alignment));
}

TESSARO_BUILTIN(F_BufferCompress) {
  SetReal(result, -1);
  const int32_t index = Arg_GetInt32(args, 0);
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) {
    Error_Report("Error in buffer_compress(): Illegal Buffer Index");
    return;
  }
  int32_t length = 0;
  // The method returns a new block and stores its size in length; WrapBlock passes both on to a
  // new buffer, and the source keeps its own data.
  uint8_t* block = buffer->Compress(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &length);
  WrapBlock(result, buffer, block, length);
}

TESSARO_BUILTIN(F_BufferDecompress) {
  SetReal(result, -1);
  const int32_t index = Arg_GetInt32(args, 0);
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) {
    Error_Report("Error in buffer_decompress(): Illegal Buffer Index %d", index);
    return;
  }
  int32_t length = 0;
  // Takes no range, unlike Compress. The source's type and alignment carry over to the result, so
  // a compressed buffer passes them on through both steps.
  uint8_t* block = buffer->Decompress(&length);
  WrapBlock(result, buffer, block, length);
}

// Script name, function and argument count. Each count is one more than the highest args index the
// function reads, so a function that reads a further argument needs a higher count here. A new row
// also needs the number in the static_assert raised.
constexpr BuiltinRow kBufferRows[] = {
    {"buffer_create", &F_BufferCreate, 3},
    {"buffer_delete", &F_BufferDelete, 1},
    {"buffer_write", &F_BufferWrite, 3},
    {"buffer_read", &F_BufferRead, 2},
    {"buffer_poke", &F_BufferPoke, 4},
    {"buffer_peek", &F_BufferPeek, 3},
    {"buffer_seek", &F_BufferSeek, 3},
    {"buffer_save", &F_BufferSave, 2},
    {"buffer_save_ext", &F_BufferSaveExt, 4},
    {"buffer_load", &F_BufferLoad, 1},
    {"buffer_load_ext", &F_BufferLoadExt, 3},
    {"buffer_load_partial", &F_BufferLoadPartial, 5},
    {"buffer_save_async", &F_BufferSaveAsync, 4},
    {"buffer_load_async", &F_BufferLoadAsync, 4},
    {"buffer_async_group_begin", &F_BufferAsyncGroupBegin, 1},
    {"buffer_async_group_end", &F_BufferAsyncGroupEnd, 0},
    {"buffer_async_group_option", &F_BufferAsyncGroupOption, 2},
    {"buffer_copy", &F_BufferCopy, 5},
    {"buffer_exists", &F_BufferExists, 1},
    {"buffer_get_type", &F_BufferGetType, 1},
    {"buffer_get_alignment", &F_BufferGetAlignment, 1},
    {"buffer_fill", &F_BufferFill, 5},
    {"buffer_get_size", &F_BufferGetSize, 1},
    {"buffer_tell", &F_BufferTell, 1},
    {"buffer_resize", &F_BufferResize, 2},
    {"buffer_md5", &F_BufferMd5, 3},
    {"buffer_sha1", &F_BufferSha1, 3},
    {"buffer_crc32", &F_BufferCrc32, 3},
    {"buffer_base64_encode", &F_BufferBase64Encode, 3},
    {"buffer_base64_decode", &F_BufferBase64Decode, 1},
    {"buffer_base64_decode_ext", &F_BufferBase64DecodeExt, 3},
    {"buffer_sizeof", &F_BufferSizeof, 1},
    {"buffer_get_address", &F_BufferGetAddress, 1},
    {"buffer_compress", &F_BufferCompress, 3},
    {"buffer_decompress", &F_BufferDecompress, 1},
};
// The surface and vertex-buffer copies register with the vertex buffers.
static_assert(sizeof kBufferRows / sizeof kBufferRows[0] == 35);

}  // namespace

// The rows are local to the file, so this call is what makes the built-ins known by name.
void Buffer_RegisterFunctions() { Function_AddRows(kBufferRows); }
