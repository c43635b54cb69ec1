/*
 * Binds the libzip functions into one static table on first use and hands that table out only if
 * every entry was found.
 */
#include "Linux/Archive/ZipLibrary.h"

#include "Linux/LazyLibrary.h"

namespace {

ZipLibrary s_zip;

bool Load() {
  void* library = LazyLibrary_Open({"libzip.so.4", "libzip.so.5"});
  if (!library) return false;
  bool all = true;
// The bind stands before && so that it runs even after an earlier failure.
#define TESSARO_ZIP_BIND(name) all = LazyLibrary_Bind(library, "zip_" #name, &s_zip.name) && all;
  TESSARO_ZIP_ENTRIES(TESSARO_ZIP_BIND)
#undef TESSARO_ZIP_BIND
  return all;
}

}  // namespace

const ZipLibrary* ZipLibrary_Get() {
  static const bool loaded = Load();
  return loaded ? &s_zip : nullptr;
}
