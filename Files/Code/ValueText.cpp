// The text form of values: numbers, strings, nested arrays and structs.
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Javascript/Javascript.h"
#include "Platform/MemoryManager.h"

namespace {
// Nesting depth: strings are quoted inside arrays and structs.
int s_textDepth = 0;
// Grows with every conversion; stamps the arrays on the path being printed.
uint32_t s_textVisit = 0;
// Structs on the path being printed.
std::vector<QBObjectBase*> s_structPath;

// Both texts carry their own quote marks, so they are put as they are, without the quoting that
// strings get.
const char kRecursiveArray[] = "\"Warning: recursive array found\"";
const char kRecursiveStruct[] = "\"Warning: recursive struct found\"";

// Appends n bytes and grows the buffer to twice its capacity, or to the needed size plus one spare
// byte if that is more. With capacity 16, 10 bytes used and 10 to add, 21 are needed, so it grows
// to 32. A null buffer must come with capacity 0, or the growth that allocates it may be skipped.
void Put(char** pos, char** buffer, int* capacity, const char* s, size_t n) {
  const size_t used = *buffer ? static_cast<size_t>(*pos - *buffer) : 0;
  if (static_cast<size_t>(*capacity) < used + n + 1) {
    size_t cap = used + n + 1 + 1;
    if (cap < static_cast<size_t>(*capacity) * 2) cap = static_cast<size_t>(*capacity) * 2;
    char* grown = static_cast<char*>(MEM_REALLOC(*buffer, cap));
    *buffer = grown;
    *capacity = static_cast<int>(cap);
    *pos = grown + used;
  }
  // pos is left on the terminator, so the next piece overwrites it and the text is a valid C
  // string after each call.
  std::memcpy(*pos, s, n);
  *pos += n;
  **pos = '\0';
}
void Put(char** pos, char** buffer, int* capacity, const char* s) { Put(pos, buffer, capacity, s, std::strlen(s)); }

// The destructor also runs when a toString throws; otherwise the depth would stay raised and later
// top-level strings would come out quoted.
struct DepthScope {
  DepthScope() { ++s_textDepth; }
  ~DepthScope() { --s_textDepth; }
};

// An array that already carries the path's stamp is inside itself and gives the warning text, as
// does a null array. The numbers 1 and 2 print as "[ 1,2 ]", and an empty array as "[  ]" with two
// spaces.
void ArrayText(char** pos, char** buffer, int* capacity, RefDynamicArrayOfRValue* a, uint32_t pathStamp) {
  if (a == nullptr || a->m_printMark == pathStamp) {
    Put(pos, buffer, capacity, kRecursiveArray, sizeof kRecursiveArray - 1);
    return;
  }
  struct MarkScope {
    RefDynamicArrayOfRValue* a;
    uint32_t old;
    // Putting the old mark back takes the array off the path, so one array held twice side by side
    // prints twice, and only real nesting counts as recursion.
    ~MarkScope() { a->m_printMark = old; }
  } mark{a, a->m_printMark};
  a->m_printMark = pathStamp;
  Put(pos, buffer, capacity, "[ ", 2);
  // Elements are read by index each time: a toString may change the array.
  for (int32_t i = 0; i < a->m_length; ++i) {
    if (i > 0) Put(pos, buffer, capacity, ",", 1);
    RValue element;
    // The copy keeps the element usable if its conversion changes the array, so it has to be freed
    // on both ways out.
    RValue_Copy(&element, &a->m_items[i]);
    try {
      RValue_ToText(pos, buffer, capacity, &element);
    } catch (...) {
      RValue_Free(&element);
      throw;
    }
    RValue_Free(&element);
  }
  Put(pos, buffer, capacity, " ]", 2);
}

// The text is whatever the struct's toString returns, put without quotes. A member that is not
// callable, or a call that gives a nonzero code, adds nothing. The path list stops a struct that
// reaches itself.
void StructText(char** pos, char** buffer, int* capacity, QBObjectBase* o) {
  for (QBObjectBase* on : s_structPath) {
    if (on == o) {
      Put(pos, buffer, capacity, kRecursiveStruct, sizeof kRecursiveStruct - 1);
      return;
    }
  }
  s_structPath.push_back(o);
  struct PathScope {
    ~PathScope() { s_structPath.pop_back(); }
  } path;
  RValue member, result;
  RValue_Init(&member);
  RValue_Init(&result);
  try {
    JS_GetPropertyValue(o, &member, "toString");
    if (JS_IsCallable(&member) && JS_Call(o, &result, &member, 0, nullptr) == 0) {
      const char* text = RValue_GetString(&result);
      if (text) Put(pos, buffer, capacity, text);
    }
  } catch (...) {
    RValue_Free(&member);
    RValue_Free(&result);
    throw;
  }
  RValue_Free(&member);
  RValue_Free(&result);
  ++s_textVisit;
}
}  // namespace

// Writes into out, which must hold 512 bytes, and returns the length without the terminator. Whole
// numbers have no decimals and others have two: 3.0 gives "3" and 2.5 gives "2.50".
int Real_FormatText(char* out, double d) {
  if (std::isnan(d)) {
    std::memcpy(out, "NaN", 4);
    return 3;
  }
  // std::to_chars gives exactly the digits of "%lld" and "%.2f", without the
  // cost of the formatted-output machinery.
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
    // The bounds above keep this cast defined, since 2^63 does not fit in an int64_t. Negative
    // zero compares equal to 0 and prints as "0".
    const int64_t i = static_cast<int64_t>(d);
    if (static_cast<double>(i) == d) {
      const auto r = std::to_chars(out, out + 255, i);
      *r.ptr = '\0';
      return static_cast<int>(r.ptr - out);
    }
  }
  // The largest double has 309 digits before the point, so with sign, point and two decimals it
  // fits. Infinity fails the range test above and ends up here too.
  const auto r = std::to_chars(out, out + 511, d, std::chars_format::fixed, 2);
  if (r.ec != std::errc()) return std::snprintf(out, 512, "%.2f", d);
  *r.ptr = '\0';
  return static_cast<int>(r.ptr - out);
}

void RValue_ToText(char** pos, char** buffer, int* capacity, const RValue* v) {
  char num[512];
  switch (v->Kind()) {
    case VALUE_REAL: {
      const int n = Real_FormatText(num, v->val);
      Put(pos, buffer, capacity, num, static_cast<size_t>(n));
      break;
    }
    case VALUE_STRING: {
      const RefString* s = v->pRefString;
      const bool quoted = s_textDepth > 0;
      if (quoted) Put(pos, buffer, capacity, "\"", 1);
      if (s && s->m_pString) Put(pos, buffer, capacity, s->m_pString, static_cast<size_t>(s->m_size));
      if (quoted) Put(pos, buffer, capacity, "\"", 1);
      break;
    }
    case VALUE_ARRAY: {
      DepthScope depth;
      // The outermost array of a conversion starts a new path stamp.
      if (s_textDepth == 1) ++s_textVisit;
      // Stamp 0 is skipped, also after the counter wraps, so an array whose mark is 0 is not taken
      // for one on the path.
      if (s_textVisit == 0) s_textVisit = 1;
      ArrayText(pos, buffer, capacity, v->pArray, s_textVisit);
      break;
    }
    case VALUE_PTR: {
      const int n = std::snprintf(num, 256, "%p", v->ptr);
      Put(pos, buffer, capacity, num, static_cast<size_t>(n));
      break;
    }
    case VALUE_UNDEFINED:
      Put(pos, buffer, capacity, "undefined", 9);
      break;
    case VALUE_OBJECT:
      if (v->pObj == nullptr) {
        Put(pos, buffer, capacity, "null", 4);
      } else {
        DepthScope depth;
        StructText(pos, buffer, capacity, v->pObj);
      }
      break;
    case VALUE_INT32: {
      const int n = std::snprintf(num, 256, "%d", v->v32);
      Put(pos, buffer, capacity, num, static_cast<size_t>(n));
      break;
    }
    case VALUE_INT64: {
      const int n = std::snprintf(num, 256, "%" PRId64, v->v64);
      Put(pos, buffer, capacity, num, static_cast<size_t>(n));
      break;
    }
    case VALUE_BOOL:
      // A bool keeps its value in the real field, and anything but 0 prints as "1".
      Put(pos, buffer, capacity, v->val == 0.0 ? "0" : "1", 1);
      break;
    case VALUE_UNSET:
      Error_Report("STRING argument is unset");
      break;
    default:
      // vec3, vec4, vec44, accessor, null, iterator: nothing.
      break;
  }
}

// Appends after the text already in out, working on local copies of its fields.
void RValue_ToText(TextBuffer* out, const RValue* v) {
  char* buffer = out->m_data;
  char* pos = buffer ? buffer + out->m_length : nullptr;
  int capacity = out->m_capacity;
  try {
    RValue_ToText(&pos, &buffer, &capacity, v);
  } catch (...) {
    // The buffer may have moved before the throw, so the fields are written back here too;
    // otherwise out would keep a pointer to freed memory. The partial text stays in it.
    out->m_data = buffer;
    out->m_capacity = capacity;
    out->m_length = buffer ? static_cast<int32_t>(pos - buffer) : 0;
    throw;
  }
  out->m_data = buffer;
  out->m_capacity = capacity;
  out->m_length = buffer ? static_cast<int32_t>(pos - buffer) : 0;
}
