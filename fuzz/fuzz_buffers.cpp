// Feeds arbitrary bytes to the buffer and memory-stream readers: byte 0 picks
// a buffer type, byte 1 an alignment; the rest is loaded as a file with
// buffer_load's road, copied into a buffer of that type and walked by typed
// reads, peeks, seeks, fills and copies that the bytes themselves choose;
// then inflated as a buffer, decoded as Base64, and read as a memory stream
// (string fields, numbers, hex text and zlib windows). Nothing may crash or
// touch memory outside a block.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Error.h"
#include "Files/Code/RValue.h"
#include "Files/IO/FileAccess.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"
#include "fuzz/FuzzSupport.h"

namespace {

// A folder of this process for the loaded file (program and save area),
// removed at exit; kept in plain storage that outlives the exit handlers.
char s_folder[64];
char s_file[96];

const char* InputFile() {
  if (!s_folder[0]) {
    std::snprintf(s_folder, sizeof s_folder, "/tmp/tessaro-fuzz-buffers-XXXXXX");
    const bool made = mkdtemp(s_folder) != nullptr;
    if (!made) std::snprintf(s_folder, sizeof s_folder, "/tmp");
    std::snprintf(s_file, sizeof s_file, "%s/input.bin", s_folder);
    const std::string folder = std::string(s_folder) + "/";
    File_SetFolders(folder, folder, folder);
    // Exit handlers run last-registered first: the file goes before its folder.
    if (made) std::atexit([] { rmdir(s_folder); });
    std::atexit([] { std::remove(s_file); });
  }
  return s_file;
}

// Reads the op stream as small numbers.
struct Ops {
  const uint8_t* p;
  size_t n, at = 0;
  bool More() const { return at < n; }
  uint8_t Byte() { return at < n ? p[at++] : 0; }
  int32_t Small() { return static_cast<int16_t>(Byte() | Byte() << 8); }
};

void Walk(IBuffer& b, IBuffer& other, const uint8_t* ops, size_t n) {
  Ops o{ops, n};
  RValue v;
  RValue_SetUndefined(&v);
  for (int step = 0; step < 256 && o.More(); ++step) {
    const uint8_t op = o.Byte();
    const int32_t type = o.Byte() % 15;
    switch (op % 10) {
      case 0: b.Seek(o.Byte() % 4, o.Small()); break;
      case 1:
      case 2: b.Read(type, &v); break;
      case 3: b.Peek(o.Small(), type, &v); break;
      case 4: {
        const RValue value = RValue_MakeReal(o.Small());
        b.Poke(o.Small(), type, &value);
        break;
      }
      case 5: {
        const RValue value = RValue_MakeReal(o.Small());
        b.Fill(o.Small(), o.Small(), type, &value);
        break;
      }
      case 6: b.Copy(o.Small(), o.Small(), &other, o.Small()); break;
      case 7: {
        uint8_t bytes[64];
        b.ReadBytes(bytes, 1, o.Byte() % 64);
        b.WriteBytes(bytes, 1, o.Byte() % 64);
        break;
      }
      case 8: {
        char* text = b.ReadString();
        MEM_FREE(text);
        break;
      }
      default: {
        const RValue value = RValue_MakeReal(o.Small());
        b.Write(type, &value);
        break;
      }
    }
    RValue_Free(&v);
    RValue_SetUndefined(&v);
  }
  RValue digest;
  RValue_SetUndefined(&digest);
  b.Crc32(&digest, o.Small(), o.Small());
  b.Md5(&digest, o.Small(), o.Small());
  b.Base64Encode(&digest, o.Small(), o.Small());
  RValue_Free(&digest);
}

void ReadStream(const uint8_t* data, size_t size) {
  CStream s;
  s.Attach(const_cast<uint8_t*>(data), static_cast<int64_t>(size));
  s.m_borrowed = true;
  for (int i = 0; i < 64 && s.Remaining() > 0; ++i) {
    switch (data[i % size] % 4) {
      case 0: MEM_FREE(s.ReadString()); break;
      case 1: s.ReadInteger(); break;
      case 2: s.ReadInt64(); break;
      default: s.ReadDouble(); break;
    }
  }
  s.SetPosition(0);
  for (int i = 0; i < 4 && s.Remaining() > 0; ++i) CStream::Delete(ZDecompressStream(&s));
  CStream window;
  s.SetPosition(static_cast<int32_t>(size / 3));
  window.ReadSubStream(&s, static_cast<int64_t>(data[0]) * 7, (data[0] & 1) != 0);
  CStream hex;
  hex.FromHex(std::string(reinterpret_cast<const char*>(data), size).c_str());
  MEM_FREE(hex.ToHex());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  if (size < 3) return 0;
  const int32_t type = data[0] % 5;
  const int32_t alignment = 1 << (data[1] % 11);
  const uint8_t* payload = data + 2;
  const size_t length = size - 2;
  if (FILE* f = std::fopen(InputFile(), "wb")) {
    std::fwrite(payload, 1, length, f);
    std::fclose(f);
  }
  try {
    // buffer_load's road: an empty grow buffer takes the whole file.
    Buffer_Standard loaded;
    loaded.Load("input.bin", 0, -1, 0);
    IBuffer* typed = type == BUFFER_FAST ? static_cast<IBuffer*>(new Buffer_Fast(loaded.m_Size, alignment))
                                         : new Buffer_Standard(loaded.m_Size, type, alignment);
    loaded.Copy(0, -1, typed, 0);
    Buffer_Standard other(64, data[0] & 0x80 ? BUFFER_WRAP : BUFFER_GROW, alignment);
    Walk(*typed, other, payload, length);
    delete typed;

    int32_t inflated = 0;
    MEM_FREE(loaded.Decompress(&inflated));
    Buffer_Standard decoded;
    decoded.Base64Decode(std::string(reinterpret_cast<const char*>(payload), length).c_str(), 0, -1);
    MEM_FREE(decoded.Decompress(&inflated));
    ReadStream(payload, length);
  } catch (const QBTSLException&) {
  }
  return 0;
}
