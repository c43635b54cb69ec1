/*
 * Binds libcurl's functions at run time into one static table and hands out its address only when
 * every bind and the global initialisation succeeded.
 */
#include "Linux/Net/CurlLibrary.h"

#include "Linux/LazyLibrary.h"

namespace {

CurlLibrary s_curl;

bool Load() {
  void* library = LazyLibrary_Open({"libcurl.so.4", "libcurl-gnutls.so.4"});
  if (!library) return false;
  bool all = true;
// The bind stands before && so one failure does not skip the rest.
#define TESSARO_CURL_BIND(name) all = LazyLibrary_Bind(library, "curl_" #name, &s_curl.name) && all;
  TESSARO_CURL_ENTRIES(TESSARO_CURL_BIND)
#undef TESSARO_CURL_BIND
  return all && s_curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

}  // namespace

const CurlLibrary* CurlLibrary_Get() {
  static const bool loaded = Load();
  return loaded ? &s_curl : nullptr;
}
