/*
 * Keeps a growing list of named values, filled at start from the built-in table and later by
 * single additions. Table rows are filtered by the run-mode flags at the moment they are appended,
 * so those flags must be settled before Code_Constant_Init. Additions do not look for duplicates;
 * lookups walk from the newest entry back, so a later definition hides an earlier one of the same
 * name. Code_Constant_Free empties the list, after which it can be filled again.
 */
#include "Files/Code/Constants.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Code/Constants_Table.h"
#include "Platform/GameData.h"
#include "Files/Code/Error.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// s_names[i] and s_values[i] belong to the same constant for i below s_count. The names are
// private copies, released in Code_Constant_Free.
char** s_names = nullptr;
RValue* s_values = nullptr;
int s_count = 0;

void AppendRows(int begin, int end) {
  for (int i = begin; i < end; ++i) {
    const ConstantRow& row = kConstantTable[i];
    if (row.condition == CONST_LAYER && !g_LayerMode) continue;
    if (row.condition == CONST_NO_LAYER && g_LayerMode) continue;
    if (row.condition == CONST_EXTERNAL && g_ExternalCallsRestricted) continue;
    Code_Constant_AddReal(row.name, row.value);
  }
}

bool EqualsIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    // Only A to Z are folded ('A' 65 becomes 97), so bytes above ASCII must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    // Testing for a difference before the end makes "ab" and "abc" differ at the terminator, so
    // neither string is read past its end.
    if (x != y) return false;
    if (!x) return true;
  }
}

// Drops leading and trailing bytes that read as at most 32 when signed
// (blanks, control characters and bytes of 0x80 and above).
std::string Trimmed(const char* text) {
  if (!text) return {};
  const size_t n = std::strlen(text);
  // For "  ab " b stops at 2 and e at 4, giving "ab". An all-blank text brings b up to e and gives
  // an empty string.
  size_t b = 0, e = n;
  while (b < e && static_cast<signed char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<signed char>(text[e - 1]) <= 32) --e;
  return std::string(text + b, e - b);
}

void ShowInvalid(const std::string& name) {
  char text[1024];
  std::snprintf(text, sizeof text, "Constant name %s  is not valid.", name.c_str());
  ShowMessageUtf8(text);
}

}  // namespace


void Code_Constant_Init() {
  AppendRows(0, kDeviceConstantsBegin);
  InitQuboConstants();
}

void InitQuboConstants() { AppendRows(kDeviceConstantsBegin, kConstantTableCount); }

void Code_Constant_Add(const char* name, const RValue* value, bool) {
  const size_t n = std::strlen(name);
  char* copy = static_cast<char*>(MEM_ALLOC(n + 1));
  std::memcpy(copy, name, n + 1);
  s_names = static_cast<char**>(MEM_REALLOC(s_names, sizeof(char*) * (s_count + 1)));
  s_values = static_cast<RValue*>(MEM_REALLOC(s_values, sizeof(RValue) * (s_count + 1)));
  s_names[s_count] = copy;
  // This copies the value's bits, so a string is shared with the caller and its count has to be
  // raised by hand.
  s_values[s_count] = *value;
  // A shared text takes a reference.
  if (value->Kind() == VALUE_STRING && value->pRefString) ++value->pRefString->m_refCount;
  ++s_count;
}

void Code_Constant_AddReal(const char* name, double value) {
  RValue v{};
  v.val = value;
  v.kind = VALUE_REAL;
  Code_Constant_Add(name, &v, true);
}

bool Code_Constant_IsValidName(const char* text) {
  if (!text || !*text) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(text[0])) return false;
  for (const char* p = text + 1; *p; ++p)
    if (!letter(*p) && !(*p >= '0' && *p <= '9')) return false;
  return true;
}

bool Code_Constant_AddDefinition(const char* name, const char*) {
  const std::string trimmed = Trimmed(name);
  // Checked after trimming, so " lives " is accepted as "lives", while a null or blank name ends
  // up empty and is refused.
  if (!Code_Constant_IsValidName(trimmed.c_str())) {
    ShowInvalid(trimmed);
    return false;
  }
  Code_Constant_AddReal(trimmed.c_str(), 0.0);
  return true;
}

bool Code_Constant_Prepare(int32_t count, char* const* names) {
  for (int32_t i = 0; i < count; ++i) {
    const std::string trimmed = Trimmed(names[i]);
    if (!Code_Constant_IsValidName(trimmed.c_str())) {
      ShowInvalid(trimmed);
      // Names ahead of the invalid one stay defined.
      return false;
    }
    Code_Constant_AddReal(trimmed.c_str(), 0.0);
  }
  return true;
}

RValue* Code_Constant_Find(const char* name) {
  if (!name) return nullptr;
  for (int i = s_count - 1; i >= 0; --i)
    if (EqualsIgnoringCase(s_names[i], name)) return &s_values[i];
  return nullptr;
}

bool Code_Constant_GetValue(const char* name, RValue* out) {
  // Setting the result first means that both failing paths, a null name and an unknown one, leave
  // a real -1 behind.
  out->val = -1.0;
  out->flags = 0;
  out->kind = VALUE_REAL;
  if (!name) return false;
  for (int i = s_count - 1; i >= 0; --i) {
    if (std::strcmp(s_names[i], name) == 0) {
      *out = s_values[i];
      // The caller receives a string reference of its own, besides the one the list holds.
      if (out->Kind() == VALUE_STRING && out->pRefString) ++out->pRefString->m_refCount;
      return true;
    }
  }
  return false;
}

void Code_Constant_Free() {
  for (int i = 0; i < s_count; ++i) {
    MEM_FREE(s_names[i]);
    RValue& v = s_values[i];
    if (v.Kind() == VALUE_STRING && v.pRefString) --v.pRefString->m_refCount;
    else if (v.Kind() == VALUE_PTR && (v.flags & RVALUE_FLAG_OWNED) && v.ptr) delete static_cast<OwnedPointer*>(v.ptr);
  }
  MEM_FREE(s_names);
  MEM_FREE(s_values);
  // Resetting pointers and count together lets the next Code_Constant_Add start from an empty
  // list.
  s_names = nullptr;
  s_values = nullptr;
  s_count = 0;
}

void Code_Constant_OnLoad() {}

int Code_Constant_Count() { return s_count; }

bool Code_Constant_GetEntry(int index, const char** name, const RValue** value) {
  if (index < 0 || index >= s_count) return false;
  *name = s_names[index];
  *value = &s_values[index];
  return true;
}
