// System libraries that only some games use (HTTP, zip archives), opened when
// a feature first needs one instead of at start-up: a game that never makes a
// request or unpacks an archive never maps them, their dependencies, or their
// relocations.
#pragma once

#include <initializer_list>

// The first of the names (sonames, looked up the loader's usual way) that
// loads, with every symbol bound now and kept private to the library; nullptr
// when none loads (what the loader said is on the debug console).
void* LazyLibrary_Open(std::initializer_list<const char*> names);

// The address of an entry point of a library LazyLibrary_Open gave; nullptr
// when the library lacks it (named on the debug console).
void* LazyLibrary_Symbol(void* library, const char* name);

// Binds *entry to the named entry point; false when it is missing.
template <typename F>
bool LazyLibrary_Bind(void* library, const char* name, F* entry) {
  *entry = reinterpret_cast<F>(LazyLibrary_Symbol(library, name));
  return *entry != nullptr;
}
