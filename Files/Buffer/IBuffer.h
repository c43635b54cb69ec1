// Binary buffers: a block of bytes read and written as typed values (8 to 64
// bit integers, half, single and double floats, booleans, strings) at an
// aligned position, with a buffer type that decides what happens at the end
// (fixed, grow, wrap, fast, vertex) and range operations over the bytes
// (digests, Base64, zlib, fill, copy, resize, files, surfaces).
//
// Everything a buffer reads comes from outside (files, packets, scripts):
// every access is checked against the buffer's size and never touches memory
// outside its block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Code/RValue.h"

// Data types (the values of the buffer_* script constants).
enum BufferDataType : int32_t {
  BUFFER_U8 = 1,
  BUFFER_S8 = 2,
  BUFFER_U16 = 3,
  BUFFER_S16 = 4,
  BUFFER_U32 = 5,
  BUFFER_S32 = 6,
  BUFFER_F16 = 7,
  BUFFER_F32 = 8,
  BUFFER_F64 = 9,
  BUFFER_BOOL = 10,
  BUFFER_STRING = 11,
  BUFFER_U64 = 12,
  BUFFER_TEXT = 13,
};

// Buffer types.
enum BufferType : int32_t {
  BUFFER_FIXED = 0,
  BUFFER_GROW = 1,
  BUFFER_WRAP = 2,
  BUFFER_FAST = 3,
  BUFFER_VBUFFER = 4,
};

// Seek bases.
enum BufferSeekBase : int32_t { BUFFER_SEEK_START = 0, BUFFER_SEEK_RELATIVE = 1, BUFFER_SEEK_END = 2 };

constexpr int32_t BUFFER_MAX_ALIGNMENT = 1024;

// Bytes of a data type; 0 for strings, texts and numbers outside 1..13.
int32_t Buffer_SizeOfType(int32_t type);
// IEEE binary16 from binary32: ties away from zero for normal results,
// subnormals truncated, 65520 and above infinity, NaN 0x7E00 (with the sign).
uint16_t Half_FromFloat(float value);
float Half_ToFloat(uint16_t half);

struct IBuffer {
  // No block, size 0, alignment 1, a grow buffer that owns its (future) block.
  IBuffer();
  // A zero-filled block of size bytes; the alignment becomes the smallest power
  // of two not below the request, at most 1024 (0 gives 1).
  IBuffer(int32_t size, int32_t type, int32_t alignment);
  virtual ~IBuffer();
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;

  // Makes the buffer a view over an existing block (not realigned): position
  // and used size 0; `owns` decides whether the block is freed with it (it
  // must then be a memory-manager block).
  void ConstructOver(void* data, int32_t size, int32_t type, int32_t alignment, bool owns);

  // One typed value at the aligned position, advancing. 0; -1 unknown type or
  // a string value without text; -2 no room; -4 (fast buffers) not u8.
  virtual int Write(int32_t type, const RValue* value);
  // count raw u8 bytes at the position, without alignment: 0, -2 or -4.
  virtual int WriteRaw(int32_t type, const void* bytes, int32_t count);
  // One typed value at the aligned position, advancing. 0; -1 with out = -3
  // at the end or when the value does not fit, -1 with out = 0 for an
  // unknown type (fast buffers: -2 at the end, -4 not u8, out = 0).
  virtual int Read(int32_t type, RValue* out);
  // Bases 0 start, 1 relative, 2 end (offset counted back); the new position.
  virtual int32_t Seek(int32_t base, int32_t offset);
  // Typed access at an absolute offset, no alignment, position unchanged.
  // Peek leaves out untouched when the offset is out of range.
  virtual void Peek(int32_t offset, int32_t type, RValue* out);
  virtual void Poke(int32_t offset, int32_t type, const RValue* value);
  // The used range written as a whole file in the save area.
  virtual bool Save(const char* name, int32_t offset, int32_t size);
  // A file (save area, then program folder) written in at bufferOffset: 1, or 0.
  virtual int Load(const char* name, int32_t sourceOffset, int32_t size, int32_t bufferOffset);
  virtual void Base64Encode(RValue* out, int32_t offset, int32_t size);
  virtual int Base64Decode(const char* text, int32_t bufferOffset, int32_t size);
  virtual void Md5(RValue* out, int32_t offset, int32_t size);
  virtual void Sha1(RValue* out, int32_t offset, int32_t size);
  virtual void Crc32(RValue* out, int32_t offset, int32_t size);
  // Negative sizes are refused (the buffer stays as it is).
  virtual void Resize(int32_t newSize);
  virtual void Copy(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset);
  virtual void Fill(int32_t offset, int32_t size, int32_t type, const RValue* value);
  // New memory-manager blocks the caller owns, or null.
  virtual uint8_t* Compress(int32_t offset, int32_t size, int32_t* compressedSize);
  virtual uint8_t* Decompress(int32_t* decompressedSize);
  // Bytes a read could still take from the position (for plausibility checks
  // of counts read from the buffer).
  virtual int64_t BytesLeft() const;

  // fread / fwrite: no alignment; the number of bytes moved.
  int64_t ReadBytes(void* destination, int64_t elementSize, int64_t count);
  int64_t WriteBytes(const void* source, int64_t elementSize, int64_t count);
  // One buffer_string value as a new memory-manager text, or null.
  char* ReadString();
  // The text as buffer_string (null: the text "\x04"); Write's answer.
  int WriteString(const char* text);
  // A new copy of a range of the used bytes (null and 0 when empty).
  void GetRange(uint8_t** block, int32_t* blockSize, int32_t offset, int32_t size);
  // A memory block copied in with the buffer's own grow and wrap behaviour:
  // 1, or 0 when the block is missing.
  int WriteBlockAt(const void* block, int32_t length, int32_t sourceOffset, int32_t size, int32_t bufferOffset);

  uint8_t* m_pBlock = nullptr;  // the allocation
  size_t m_AllocatedSize = 0;   // size + alignment
  uint8_t* m_pData = nullptr;   // the first byte, aligned
  int32_t m_Size = 0;           // capacity in bytes
  int32_t m_Alignment = 1;
  int32_t m_Type = BUFFER_GROW;
  int32_t m_Position = 0;
  int32_t m_UsedSize = 0;       // one past the highest byte written
  int32_t m_WrapPhase = 0;      // wrap buffers: bytes wrapped, modulo the alignment
  RValue m_Scratch;             // the string helpers' value
  bool m_OwnsData = true;
  int32_t m_RefCount = 0;       // asynchronous operations and buffer sounds that need the buffer
  int32_t m_AudioRefCount = 0;  // buffer sounds whose mixer buffers point into the block: it never moves

 protected:
  // Snaps the position to the alignment (continuing the grid across wraps)
  // and folds it back into the buffer for wrap buffers.
  void AlignPosition() {
    if (m_Alignment > 1 || m_Type == BUFFER_WRAP || m_Position < 0) AlignPositionSlow();
  }
  void AlignPositionSlow();
  // Resizes to exactly newSize; false (and nothing changed) when the block
  // cannot be allocated.
  bool ResizeTo(int64_t newSize);
  bool Wraps() const { return m_Type == BUFFER_WRAP && m_Size > 0; }
  // Raises the used size to end (at most the size).
  void RaiseUsed(int64_t end);
  friend int32_t Buffer_CopyMemory(IBuffer*, const void*, int32_t, int32_t, int32_t, int32_t, bool, bool, bool);
};

// Types 0, 1, 2 and 4.
struct Buffer_Standard : IBuffer {
  Buffer_Standard() = default;
  Buffer_Standard(int32_t size, int32_t type, int32_t alignment) : IBuffer(size, type, alignment) {}
  ~Buffer_Standard() override;
};

// Type 3: bytes only, no alignment, no growth, no wrapping.
struct Buffer_Fast : IBuffer {
  Buffer_Fast(int32_t size, int32_t alignment) : IBuffer(size, BUFFER_FAST, alignment) {}
  ~Buffer_Fast() override;
  int Write(int32_t type, const RValue* value) override;
  int Read(int32_t type, RValue* out) override;
  void Peek(int32_t offset, int32_t type, RValue* out) override;
  void Poke(int32_t offset, int32_t type, const RValue* value) override;
};

// The copy engine behind Copy, WriteBlockAt, group loads and vertex copies:
// size bytes of the source (negative: all of it) from sourceOffset to
// destinationOffset. Returns the destination offset after the last byte, or -1.
int32_t Buffer_CopyMemory(IBuffer* destination, const void* source, int32_t sourceLength, int32_t sourceOffset,
                          int32_t size, int32_t destinationOffset, bool grow, bool destinationWraps,
                          bool sourceWraps);
// The same rules between two plain blocks (never resizes).
int32_t Buffer_CopyMemoryRegion(void* destination, int32_t destinationLength, const void* source,
                                int32_t sourceLength, int32_t sourceOffset, int32_t size, int32_t destinationOffset,
                                bool destinationWraps, bool sourceWraps);
