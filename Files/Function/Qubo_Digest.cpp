// The digest and Base64 built-ins of the platform family: MD5 and SHA-1 of a
// text (its UTF-8 bytes or its 16-bit units) or of a file, as lower-case
// hexadecimal text; Base64 of a text's bytes and back.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/UTF8.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Qubo_Digest.h"
#include "Files/Function/Qubo_Routines.h"
#include "Files/IO/FileAccess.h"
#include "Platform/Base64.h"
#include "Platform/Md5.h"
#include "Platform/MemoryManager.h"
#include "Platform/Sha1.h"

namespace {

constexpr size_t kFileChunk = 2048;

// One digest fed in pieces: MD5 or SHA-1.
class Digest {
 public:
  // Only the chosen context is set up; the other stays uninitialised, so each method has to branch
  // on m_sha1 before it touches one.
  explicit Digest(bool sha1) : m_sha1(sha1) {
    if (sha1) SHA1Reset(&m_sha);
    else MD5Init(&m_md5);
  }
  void Feed(const void* bytes, size_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (n > 0) {
      // Keeps each length within 32 bits: 0x90000000 bytes go in as two full pieces and one of
      // 0x10000000. The digest runs on across pieces, so the split doesn't change it.
      const uint32_t piece = n > 0x40000000u ? 0x40000000u : uint32_t(n);
      if (m_sha1) SHA1Input(&m_sha, p, piece);
      else MD5Update(&m_md5, p, piece);
      p += piece;
      n -= piece;
    }
  }
  std::string Hex() {
    char out[41];
    // Finishing alters the context, so Hex is called once per object, after the last Feed.
    if (m_sha1) {
      SHA1Result(&m_sha);
      SHA1_ToHex(&m_sha, out);
    } else {
      MD5Final(&m_md5);
      MD5_ToHex(&m_md5, out);
    }
    return out;
  }

 private:
  bool m_sha1;
  MD5_CTX m_md5;
  SHA1Context m_sha;
};

void HashUtf8(RValue* result, const RValue* args, bool sha1) {
  const char* text = Arg_GetString(args, 0);
  Digest d(sha1);
  d.Feed(text, std::strlen(text));
  RValue_SetString(result, d.Hex().c_str());
}

void HashUnicode(RValue* result, const RValue* args, bool sha1) {
  const char* text = Arg_GetString(args, 0);
  // A code point takes at least one byte and gives at most two units, so twice the byte length
  // plus the ending 0 unit is enough.
  std::vector<uint16_t> units(std::strlen(text) * 2 + 1);
  const int32_t count = Digest_ToUnicodeUnits(text, units.data());
  std::vector<uint8_t> bytes;
  bytes.reserve(size_t(count) * 2);
  for (int32_t i = 0; i < count; ++i) {
    // The low byte goes first whatever the host's byte order: "A" is hashed as 41 00. The ending 0
    // unit isn't in count and isn't hashed.
    bytes.push_back(uint8_t(units[size_t(i)] & 0xFF));
    bytes.push_back(uint8_t(units[size_t(i)] >> 8));
  }
  Digest d(sha1);
  d.Feed(bytes.data(), bytes.size());
  RValue_SetString(result, d.Hex().c_str());
}

void HashFile(RValue* result, const RValue* args, bool sha1) {
  const std::string name = Arg_GetString(args, 0);
  // Set early so that the returns below, for a file that is missing or can't be opened, answer
  // with an empty text. An empty file still gets a digest, that of no bytes.
  RValue_SetString(result, "");
  Digest d(sha1);
  // The save area is asked first, so a saved file hides a bundled one of the same name.
  if (File_SaveExists(name.c_str())) {
    char path[FILE_PATH_MAX];
    if (File_SavePath(path, sizeof path, name.c_str()) != 0 || !path[0]) return;
    FILE* f = File_OpenUtf8(path, "rb");
    if (!f) return;
    std::fseek(f, 0, SEEK_END);
    long remaining = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    uint8_t chunk[kFileChunk];
    // Reads up to the size measured at opening, so 5000 bytes come as 2048, 2048 and 904. A read
    // that gives nothing has to end the loop, since remaining would no longer shrink.
    while (remaining > 0) {
      const size_t want = size_t(remaining) < kFileChunk ? size_t(remaining) : kFileChunk;
      const size_t got = std::fread(chunk, 1, want, f);
      if (got == 0) break;
      d.Feed(chunk, got);
      remaining -= long(got);
    }
    std::fclose(f);
  } else if (File_BundleExists(name.c_str())) {
    size_t size = 0;
    char* bytes = File_ReadBundleFile(name.c_str(), &size);
    if (!bytes) return;
    d.Feed(bytes, size);
    MEM_FREE(bytes);
  } else {
    return;
  }
  RValue_SetString(result, d.Hex().c_str());
}

}  // namespace

int32_t Digest_ToUnicodeUnits(const char* text, uint16_t* out) {
  int32_t count = 0;
  const char* cursor = text;
  while (*cursor) {
    const uint32_t cp = UTF8_DecodeChar(&cursor);
    // U+1F600 gives 0xF600 here and 0x0001 as its second unit.
    out[count++] = uint16_t(cp & 0xFFFF);
    // Above 0xFFFF the bits above the 16th follow as a unit of their own (not
    // a surrogate pair).
    if (cp > 0xFFFF) out[count++] = uint16_t(cp >> 16);
  }
  out[count] = 0;
  return count;
}

TESSARO_BUILTIN(F_md5_string_utf8) { HashUtf8(result, args, false); }
TESSARO_BUILTIN(F_sha1_string_utf8) { HashUtf8(result, args, true); }
TESSARO_BUILTIN(F_md5_string_unicode) { HashUnicode(result, args, false); }
TESSARO_BUILTIN(F_sha1_string_unicode) { HashUnicode(result, args, true); }
TESSARO_BUILTIN(F_md5_file) { HashFile(result, args, false); }
TESSARO_BUILTIN(F_sha1_file) { HashFile(result, args, true); }

TESSARO_BUILTIN(F_base64_encode) {
  const char* text = Arg_GetString(args, 0);
  const size_t n = std::strlen(text);
  // Each started group of 3 bytes becomes 4 characters: 4 bytes need 8, plus the ending zero.
  std::vector<char> out(4 * ((n + 2) / 3) + 1, 0);
  Base64_Encode(text, n, out.data());
  RValue_SetString(result, out.data());
}

TESSARO_BUILTIN(F_base64_decode) {
  const char* text = Arg_GetString(args, 0);
  const size_t n = std::strlen(text);
  // Four characters carry at most 3 bytes, so 8 characters need 6 bytes and get 10.
  const size_t size = n * 3 / 4 + 4;
  std::vector<char> out(size, 0);
  Base64_Decode(text, int32_t(size < 0x7FFFFFFF ? size : 0x7FFFFFFF), out.data(), true);
  RValue_SetString(result, out.data());  // ends at the first zero byte
}
