/*
 * Opens shared libraries at run time and looks up their entry points, reporting failures on the
 * debug console.
 */
#include "Linux/LazyLibrary.h"

#include <dlfcn.h>

#include "Platform/Console.h"

void* LazyLibrary_Open(std::initializer_list<const char*> names) {
  const char* why = nullptr;
  for (const char* name : names) {
    if (void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL)) return library;
    why = dlerror();
  }
  // Pairs the first name with the loader's message for the last one tried.
  g_DebugConsole->Output("Unable to load %s: %s\n", names.size() ? *names.begin() : "", why ? why : "not found");
  return nullptr;
}

void* LazyLibrary_Symbol(void* library, const char* name) {
  void* entry = library ? dlsym(library, name) : nullptr;
  if (!entry && library) g_DebugConsole->Output("Unable to find %s in its library\n", name);
  return entry;
}
