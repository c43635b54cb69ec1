// CStream: the engine's growable memory stream: a block of bytes with a size
// and a position, little-endian typed reads and writes, the conversion to and
// from hexadecimal text, windows onto part of another stream, whole-file
// loading and zlib inflation. Reads past the end give 0, none or short copies
// and never touch memory outside the block.
#pragma once

#include <cstddef>
#include <cstdint>

class CStream {
 public:
  // With a size above 0, a zero-filled block of that size; with 0, no block.
  explicit CStream(int64_t size = 0);
  ~CStream() { Free(); }
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  // Frees an owned block (the position stays).
  void Free();
  static void Delete(CStream* stream) { delete stream; }
  // Reads the given block from position 0 (not owned unless borrowed is cleared).
  void Attach(void* block, int64_t size);
  // The whole file (save area first, then the program folder) from offset on,
  // as a new block at position 0; empty when the file is in neither place or
  // the offset lies outside it.
  void LoadFromFile(const char* name, int64_t offset = 0);
  // Makes this stream a window on the parent: count 0 copies the parent's
  // whole block (the parent ends at its end); otherwise the next count bytes
  // of the parent (cut at what it has), borrowed (size and position = count)
  // or copied; the parent's position moves past them. Returns the count taken.
  int64_t ReadSubStream(CStream* parent, int64_t count, bool borrow);
  // Replaces each byte from start, for length bytes (below 1: to the end), by
  // its image in the byte table of the seed (Stream_ByteTable).
  void ApplyByteTable(int32_t seed, int64_t start, int64_t length);

  uint8_t* GetData() const { return m_data; }
  uint32_t GetSize() const { return static_cast<uint32_t>(m_size); }
  uint32_t GetPosition() const { return static_cast<uint32_t>(m_position); }
  // Bytes between the position and the end of the block.
  uint64_t Remaining() const {
    return m_position >= 0 && static_cast<uint64_t>(m_position) < m_size ? m_size - static_cast<uint64_t>(m_position)
                                                                          : 0;
  }
  void SetPosition(int32_t position) { m_position = static_cast<uint32_t>(position); }
  // Origin 0: from the start; 1: from the position; 2: from the end. Returns
  // the new position.
  uint32_t Seek(int32_t offset, int16_t origin);

  // Copies up to count bytes from the position; returns how many.
  int64_t Read(void* destination, int64_t count);
  int64_t ReadBytes(void* destination, int64_t count) { return Read(destination, count); }
  // 0 when fewer bytes than needed remain (position unchanged).
  int32_t ReadInteger();
  int64_t ReadInt64();
  double ReadDouble();
  // A string field: a new terminated memory-manager text of up to length bytes
  // (fewer when the stream ends first); null for a length of 0 or less.
  char* ReadString();

  void WriteInt32(int32_t value);
  void WriteInt64(int64_t value);
  void WriteDouble(double value);
  // The length (0 for none) as an i32, then the bytes.
  void WriteString(const char* text);
  // Returns count, or 0 for no block, a count of 0 or with bit 31 set.
  int32_t WriteBlock(const void* block, int32_t count);

  // Two uppercase hex digits per byte written (0 .. position - 1): a new
  // memory-manager text, or null when nothing was written.
  char* ToHex() const;
  // Decodes the leading pairs of hex digits (either case) into a new block:
  // size = their count, position 0. An empty text changes nothing.
  void FromHex(const char* text);

  bool m_borrowed = false;

 private:
  friend CStream* ZDecompressStream(CStream* source);
  bool Ensure(uint64_t needed);
  // One fixed-size value at the position (a short read gives zero).
  template <typename T>
  T ReadValue();
  template <typename T>
  void WriteValue(T value);

  uint64_t m_size = 0;
  int64_t m_position = 0;
  uint8_t* m_data = nullptr;
};

// The 256-entry byte table of a seed: pairs of byte values swapped, chosen by
// a generator started from the seed, so applying the table twice gives the
// bytes back (the producer of the game data scrambles with the same table).
void Stream_ByteTable(int32_t seed, uint8_t table[256]);

// Inflates the zlib data at the source's position into a new stream at
// position 0 holding exactly the inflated bytes: an i32 length n, then n bytes
// of compressed data (n = 0: the whole block is the compressed data). None
// when n is negative or larger than what follows, or inflation fails.
CStream* ZDecompressStream(CStream* source);
// Inflates the source from its position to its end, appending the output to
// the destination: 0, or a zlib error code (-3 also when the input ran out
// before the stream's end, -1 when the destination could not grow).
int ZInflateStream(CStream* source, CStream* destination);
