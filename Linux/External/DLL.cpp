// Shared objects through dlopen/dlsym. On x86-64 the integer and the floating
// point arguments travel in separate register files in their own order, so
// every defined function is called through one shape: up to four texts, then
// sixteen doubles (the first eight in registers, the rest on the stack in
// order). A callee reads the arguments it declares and ignores the rest.
#include "Linux/External/DLL.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Console.h"

namespace {

// An open shared object. Open adds it, and it stays loaded until DLL_FreeByName or DLL_FreeAll
// closes it.
struct Library {
  std::string path;
  void* handle = nullptr;
};

// One defined function; its index in s_definitions is the id that scripts hold. Freeing a library
// blanks the entry instead of erasing it, so the other ids keep their meaning.
struct Definition {
  bool used = false;
  std::string path;
  void* symbol = nullptr;
  int32_t resultType = DLL_TYPE_REAL;
  std::vector<int32_t> argTypes;
};

std::vector<Library> s_libraries;
std::vector<Definition> s_definitions;
// Null until DLL_SetCallbacks runs, which therefore has to come before a library with a
// registration function is defined.
void* s_callbacks[4] = {};

using Texts = const char*;
using RealCall = double (*)(Texts, Texts, Texts, Texts, double, double, double, double, double, double, double, double,
                            double, double, double, double, double, double, double, double);
using TextCall = const char* (*)(Texts, Texts, Texts, Texts, double, double, double, double, double, double, double,
                                 double, double, double, double, double, double, double, double, double);

// The library at the path, loaded once. A library that is missing or does not
// load is named on the debug console with the error code and the loader's text.
void* Open(const std::string& path) {
  for (const Library& l : s_libraries)
    if (l.path == path) return l.handle;
  // dlopen need not set errno, so it is cleared to keep an older error out of the message.
  errno = 0;
  // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a later call;
  // RTLD_LOCAL keeps the library's symbols from serving other libraries.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const int code = errno;
    const char* why = dlerror();
    g_DebugConsole->Output("LoadLibraryA failed with error code %d (%s)\n", code, why ? why : "no loader message");
    return nullptr;
  }
  s_libraries.push_back({path, handle});
  return handle;
}

// Null for an id out of range or freed. The pointer holds only until s_definitions next grows or
// is cleared.
const Definition* Find(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= s_definitions.size() || !s_definitions[size_t(id)].used) return nullptr;
  return &s_definitions[size_t(id)];
}

}  // namespace

int32_t DLL_Define(const char* library, const char* name, int32_t, int32_t resultType, int32_t argCount,
                   const int32_t* argTypes) {
  if (!name) return -1;
  if (argCount > DLL_MAX_ARGUMENTS) {
    g_ReleaseConsole->Output("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n", name,
                             argCount);
    return -1;
  }
  if (argCount < 0 || (argCount > 0 && !argTypes)) return -1;
  int32_t texts = 0;
  for (int32_t i = 0; i < argCount; ++i) texts += argTypes[i] == DLL_TYPE_STRING;
  // Keeps the texts within the four text places of the call shape: four strings pass, five
  // arguments with one string among them are refused.
  if (argCount > 4 && texts > 0) {
    g_ReleaseConsole->Output(
        "ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n", name);
    return -1;
  }
  const std::string path = library ? library : "";
  if (path.empty()) return -1;
  void* handle = Open(path);
  if (!handle) return -1;
  void* symbol = dlsym(handle, name);
  // The library stays loaded even when it lacks the symbol, ready for the next definition from it.
  if (!symbol) return -1;
  Definition d;
  d.used = true;
  d.path = path;
  d.symbol = symbol;
  // Any other type code counts as a real.
  d.resultType = resultType == DLL_TYPE_STRING ? DLL_TYPE_STRING : DLL_TYPE_REAL;
  d.argTypes.assign(argTypes, argTypes + argCount);
  s_definitions.push_back(std::move(d));
  if (std::strstr(name, "RegisterCallbacks")) {
    using Register = void (*)(void*, void*, void*, void*);
    reinterpret_cast<Register>(symbol)(s_callbacks[0], s_callbacks[1], s_callbacks[2], s_callbacks[3]);
  }
  return static_cast<int32_t>(s_definitions.size() - 1);
}

int32_t DLL_ArgumentCount(int32_t id) {
  const Definition* d = Find(id);
  return d ? static_cast<int32_t>(d->argTypes.size()) : 0;
}

int32_t DLL_ArgumentType(int32_t id, int32_t i) {
  const Definition* d = Find(id);
  if (!d || i < 0 || static_cast<size_t>(i) >= d->argTypes.size()) return DLL_TYPE_REAL;
  return d->argTypes[size_t(i)];
}

// Sorts the arguments into texts and reals, each group in its own order. For (1, "a", 2) texts[0]
// is "a" and reals starts 1, 2; a callee declared (double, const char*, double) finds each in the
// register it expects.
bool DLL_Call(int32_t id, const DLLArgument* args, DLLResult* result) {
  const Definition* found = Find(id);
  if (!found || !result) return false;
  const Definition& d = *found;
  // Unused text places hold empty strings rather than null.
  const char* texts[4] = {"", "", "", ""};
  double reals[DLL_MAX_ARGUMENTS] = {};
  int32_t t = 0, r = 0;
  for (size_t i = 0; i < d.argTypes.size(); ++i) {
    const DLLArgument arg = args ? args[i] : DLLArgument{};
    // DLL_Define admits at most four strings and sixteen arguments in all, so neither index can
    // run past its array.
    if (d.argTypes[i] == DLL_TYPE_STRING) texts[t++] = arg.text ? arg.text : "";
    else reals[r++] = arg.real;
  }
  result->type = d.resultType;
  if (d.resultType == DLL_TYPE_STRING) {
    const char* text = reinterpret_cast<TextCall>(d.symbol)(
        texts[0], texts[1], texts[2], texts[3], reals[0], reals[1], reals[2], reals[3], reals[4], reals[5], reals[6],
        reals[7], reals[8], reals[9], reals[10], reals[11], reals[12], reals[13], reals[14], reals[15]);
    // Copied into the result, so it no longer depends on the callee's buffer; null becomes an
    // empty text.
    result->text = text ? text : "";
  } else {
    result->real = reinterpret_cast<RealCall>(d.symbol)(
        texts[0], texts[1], texts[2], texts[3], reals[0], reals[1], reals[2], reals[3], reals[4], reals[5], reals[6],
        reals[7], reals[8], reals[9], reals[10], reals[11], reals[12], reals[13], reals[14], reals[15]);
  }
  return true;
}

// Only stored here: a library that has already registered is not told of new callbacks.
void DLL_SetCallbacks(void* postEvent, void* createMap, void* addReal, void* addText) {
  s_callbacks[0] = postEvent;
  s_callbacks[1] = createMap;
  s_callbacks[2] = addReal;
  s_callbacks[3] = addText;
}

void DLL_FreeByName(const char* library) {
  const std::string path = library ? library : "";
  if (path.empty()) return;
  // Blanked before the library is closed, so that Find refuses these ids instead of handing out
  // symbols in unloaded code.
  for (Definition& d : s_definitions)
    if (d.used && d.path == path) d = Definition();
  for (size_t i = 0; i < s_libraries.size(); ++i) {
    if (s_libraries[i].path != path) continue;
    dlclose(s_libraries[i].handle);
    s_libraries.erase(s_libraries.begin() + static_cast<std::ptrdiff_t>(i));
    // Open keeps one entry per path, so there is no second one to look for.
    return;
  }
}

// Clears the definitions as well, so ids start again at 0.
void DLL_FreeAll() {
  for (const Library& l : s_libraries) dlclose(l.handle);
  s_libraries.clear();
  s_definitions.clear();
}
