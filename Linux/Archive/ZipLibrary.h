// libzip's entry points, loaded by the first archive a game unpacks (see
// Linux/LazyLibrary.h). The types and constants come from its header.
#pragma once

#include <zip.h>

#define TESSARO_ZIP_ENTRIES(X) \
  X(open)                      \
  X(get_num_entries)           \
  X(get_name)                  \
  X(stat_init)                 \
  X(stat_index)                \
  X(fopen_index)               \
  X(fread)                     \
  X(fclose)                    \
  X(discard)

struct ZipLibrary {
#define TESSARO_ZIP_FIELD(name) decltype(&::zip_##name) name = nullptr;
  TESSARO_ZIP_ENTRIES(TESSARO_ZIP_FIELD)
#undef TESSARO_ZIP_FIELD
};

// The library with every entry bound, loaded on the first call; nullptr when
// it is missing or lacks an entry (every later call says the same).
const ZipLibrary* ZipLibrary_Get();
