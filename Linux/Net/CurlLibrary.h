// libcurl's entry points, loaded by the first HTTP request (see
// Linux/LazyLibrary.h). The types and constants come from its header.
#pragma once

// The plain functions, not the header's type-checking macros around them
// (those call the library's own symbols, which the program does not link).
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#define TESSARO_CURL_ENTRIES(X) \
  X(global_init)                \
  X(easy_init)                  \
  X(easy_setopt)                \
  X(easy_perform)               \
  X(easy_getinfo)               \
  X(easy_strerror)              \
  X(easy_cleanup)               \
  X(slist_append)               \
  X(slist_free_all)             \
  X(url)                        \
  X(url_set)                    \
  X(url_get)                    \
  X(url_cleanup)                \
  X(free)

struct CurlLibrary {
#define TESSARO_CURL_FIELD(name) decltype(&::curl_##name) name = nullptr;
  TESSARO_CURL_ENTRIES(TESSARO_CURL_FIELD)
#undef TESSARO_CURL_FIELD
};

// The library with every entry bound, loaded and globally initialised on the
// first call; nullptr when it is missing or lacks an entry (every later call
// says the same without trying again). The first call comes from the main
// thread, before any request's worker starts.
const CurlLibrary* CurlLibrary_Get();
