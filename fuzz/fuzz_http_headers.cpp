// Parses arbitrary bytes as the header block of an HTTP response, as the
// request worker hands it over, into the request's ds map; then reads every
// key back and frees the request.
#include <cstddef>
#include <cstdint>

#include "Files/IO/Http.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  if (size > 256 * 1024) return 0;
  auto* request = new HTTP_REQ_CONTEXT("http://localhost/", 0, nullptr, nullptr, nullptr, false);
  Http_ParseResponseHeaders(request, reinterpret_cast<const char*>(data), size);
  if (CDS_Map* map = DS_Map(request->m_mapIndex))
    for (DsMapEntry* e = map->FindFirst(); e; e = map->FindNext(&e->key)) map->FindText(RValue_GetString(&e->value));
  Async_FreeAll();
  DS_FreeAll();
  return 0;
}
