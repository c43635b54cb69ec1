#include "Files/Support/Support_DsSecure.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/DeviceId.h"
#include "Files/Support/Support_Json.h"
#include "Platform/Base64.h"
#include "Platform/MemoryManager.h"
#include "Platform/Sha1.h"

namespace {

char* NewBlock(size_t size) { return static_cast<char*>(MEM_ALLOC_CLEAR(size)); }

}  // namespace

char* DsSecure_BuildHeaderFor(const char* identifier) {
  const std::string id = identifier ? identifier : "";
  // The identifier's own bytes choose where a three-digit number goes in and
  // which number it is: the same identifier gives the same header, and any
  // length (none included) has a place for it.
  uint32_t sum = 0;
  for (unsigned char c : id) sum = sum * 31u + c;
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03u", sum % 1000u);
  const size_t at = sum % (id.size() + 1);
  const std::string textA = id.substr(0, at) + digits + id.substr(at);

  // Each digest covers its text and the text's terminating zero byte.
  char a[41], b[41];
  SHA1_HexDigest(textA.c_str(), static_cast<uint32_t>(textA.size() + 1), a);
  SHA1_HexDigest(digits, 4, b);
  char* header = NewBlock(DS_SECURE_HEADER_SIZE + 1);
  for (int piece = 0; piece < 5; piece++) {
    std::memcpy(header + piece * 16, a + piece * 8, 8);
    std::memcpy(header + piece * 16 + 8, b + piece * 8, 8);
  }
  header[DS_SECURE_HEADER_SIZE] = '\0';
  return header;
}

char* DsSecure_BuildHeader() {
  char* identifier = nullptr;
  OS_GetInfo(&identifier);
  char* header = DsSecure_BuildHeaderFor(identifier);
  MEM_FREE(identifier);
  return header;
}

bool DsSecure_CheckHeader(const char* data) {
  char* header = DsSecure_BuildHeader();
  bool same = true;
  for (size_t piece = 0; piece < DS_SECURE_HEADER_SIZE && same; piece += 8)
    same = std::strncmp(data + piece, header + piece, 8) == 0;
  MEM_FREE(header);
  return same;
}

char* DsSecure_Encode(int32_t map, size_t* size) {
  char* header = DsSecure_BuildHeader();
  char* json = nullptr;
  Json_EncodeMap(map, &json);
  const char* text = json ? json : "{ }";
  const size_t length = std::strlen(text) + 1;  // with its terminator
  char* base64 = NewBlock(4 * ((length + 2) / 3) + 1);
  Base64_Encode(text, length, base64);
  const size_t base64Length = std::strlen(base64);

  *size = DS_SECURE_HEADER_SIZE + base64Length;
  char* block = NewBlock(*size + 1);
  std::memcpy(block, header, DS_SECURE_HEADER_SIZE);
  std::memcpy(block + DS_SECURE_HEADER_SIZE, base64, base64Length);
  MEM_FREE(base64);
  if (json) MEM_FREE(json);
  MEM_FREE(header);
  return block;
}

int32_t DsSecure_Decode(const char* data, size_t size) {
  if (!data || size < DS_SECURE_HEADER_SIZE) return -1;
  // The header is compared as text: a zero byte inside it fails the check
  // instead of reading on.
  char header[DS_SECURE_HEADER_SIZE + 1];
  std::memcpy(header, data, DS_SECURE_HEADER_SIZE);
  header[DS_SECURE_HEADER_SIZE] = '\0';
  if (!DsSecure_CheckHeader(header)) return -1;

  const size_t payload = size - DS_SECURE_HEADER_SIZE;
  char* text = NewBlock(payload + 1);
  std::memcpy(text, data + DS_SECURE_HEADER_SIZE, payload);
  const size_t decodedSize = (payload * 3) / 4 + 4;
  char* decoded = NewBlock(decodedSize);
  const bool fits = decodedSize <= static_cast<size_t>(INT32_MAX);
  int32_t index = -1;
  if (fits) {
    Base64_Decode(text, static_cast<int32_t>(decodedSize), decoded, true);
    index = Json_DecodeIntoMap(decoded, -1);
  }
  MEM_FREE(decoded);
  MEM_FREE(text);
  return index;
}
