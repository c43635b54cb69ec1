// Reads arbitrary bytes as a secure map twice: as they come (mostly a foreign
// or short header) and behind this machine's header, so the Base64 and JSON
// readers behind it see every payload. Must never crash or read past the data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Code/GC.h"
#include "Files/Support/Support_DsPools.h"
#include "Files/Support/Support_DsSecure.h"
#include "Platform/MemoryManager.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  static char* header = DsSecure_BuildHeader();
  // Exactly the input's bytes, so a read past them is caught.
  std::vector<char> raw(data, data + size);
  DsSecure_Decode(raw.data(), raw.size());
  std::vector<char> stored(DS_SECURE_HEADER_SIZE + size);
  std::memcpy(stored.data(), header, DS_SECURE_HEADER_SIZE);
  if (size) std::memcpy(stored.data() + DS_SECURE_HEADER_SIZE, data, size);
  DsSecure_Decode(stored.data(), stored.size());
  DS_FreeAll();
  GC_FreeAllObjects();
  return 0;
}
