// Release and copy by kind, conversions to native types, kind names.
#include "Files/Code/RValue.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/RefString.h"
#include "Files/Javascript/Javascript.h"

// Does the work the inline RValue functions hand over when a payload needs more than its bytes
// copied, and turns values into native types. Release and copy act on the payload by kind; the
// bytes are already in the target when the copy step runs. Each conversion switches on the masked
// kind: numbers are cast or truncated and text goes through the prefix helpers. An object is first
// made a number that runs through the same conversion again, except for a pointer, which takes its
// address. A kind the target refuses goes to Error_Report, and the zero, false or null behind it
// counts only when that call returns.
double g_MathEpsilon = 0.00001;

void RValue_FreeSlow(RValue* v) {
  switch (v->Kind()) {
    case VALUE_STRING:
      if (v->pRefString) RefString_Release(v->pRefString);
      break;
    case VALUE_ARRAY:
      if (v->pArray) {
        Array_DecRef(v->pArray);
        Array_SetOwnerIfNone(v->pArray);
      }
      break;
    case VALUE_PTR:
      // Without the flag the pointer is left alone. The stored address must be that of the
      // OwnedPointer base itself, because a cast from void* cannot adjust it.
      if ((v->flags & RVALUE_FLAG_OWNED) && v->ptr) delete static_cast<OwnedPointer*>(v->ptr);
      break;
    default:
      break;
  }
}

// RValue_Copy has already copied payload, flags and kind, so only the side effects are left:
// counting the new holder, telling the collector about the reference, or dropping ownership.
// Strings are counted inline there and reach this switch only by a direct call.
void RValue_CopySlow(RValue* dst, const RValue* src) {
  switch (src->Kind()) {
    case VALUE_STRING:
      if (src->pRefString) RefString_AddRef(src->pRefString);
      break;
    case VALUE_ARRAY:
      if (src->pArray) {
        Array_IncRef(src->pArray);
        Array_SetOwnerIfNone(src->pArray);
        GC_WriteBarrier(GC_PeekRoot(), src->pArray);
      }
      break;
    case VALUE_PTR:
      // Only the first holder owns the pointer: a copy never deletes it.
      dst->flags &= ~RVALUE_FLAG_OWNED;
      break;
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
      if (src->pObj) GC_WriteBarrier(GC_PeekRoot(), src->pObj);
      break;
    default:
      break;
  }
}

void RValue_AssignSlow(RValue* dst, const RValue* src) {
  // Hold the source's array while the target is released: the target may be
  // its only other holder.
  RefDynamicArrayOfRValue* held = (src->Kind() == VALUE_ARRAY) ? src->pArray : nullptr;
  // With an array held once, by the target alone, the count runs 1, 2 here, 1 after the release, 2
  // after the copy and 1 at the end. Without this step the release would take it to 0 before the
  // copy.
  if (held) Array_IncRef(held);
  RValue_Free(dst);
  RValue_Copy(dst, src);
  if (held) Array_DecRef(held);
}

void RValue_CopyIfArray(RValue* dst, const RValue* src) {
  // The target is overwritten without a release, so it must not hold a string, array or owned
  // pointer at this point.
  RValue_Init(dst);
  if (src->Kind() == VALUE_ARRAY) RValue_Copy(dst, src);
}

const char* RValue_GetString(const RValue* v) {
  // A record may also exist with a null text, so callers must test the result even for a string
  // value; the conversions below turn null into zero or false without an error.
  if (v->Kind() != VALUE_STRING || v->pRefString == nullptr) return nullptr;
  return v->pRefString->m_pString;
}

const char* RValue_KindName(const RValue* v) {
  switch (v->Kind()) {
    case VALUE_REAL: return "number";
    case VALUE_STRING: return "string";
    case VALUE_ARRAY: return "array";
    case VALUE_PTR: return "ptr";
    case VALUE_VEC3: return "vec3";
    case VALUE_UNDEFINED: return "undefined";
    // Functions are objects too and share the kind, so only the object itself can tell the two
    // names apart. An unset value has no case here and ends as "unknown".
    case VALUE_OBJECT: return JS_IsFunctionObject(v->pObj) ? "method" : "struct";
    case VALUE_INT32: return "int32";
    case VALUE_VEC4: return "vec4";
    case VALUE_VEC44: return "vec44";
    case VALUE_INT64: return "int64";
    case VALUE_ACCESSOR: return "accessor";
    case VALUE_NULL: return "null";
    case VALUE_BOOL: return "bool";
    case VALUE_ITERATOR: return "iterator";
    default: return "unknown";
  }
}

// ---------------------------------------------------------------------------
// Text prefixes: at least one character consumed, the rest ignored.

namespace {
// strtod leaves end at s when it can read nothing, which is the only failure: "12abc" gives 12,
// "abc" gives false with 0 in out.
bool PrefixReal(const char* s, double* out) {
  char* end = nullptr;
  *out = std::strtod(s, &end);
  return end != s;
}
bool PrefixInt64(const char* s, int base, int64_t* out) {
  char* end = nullptr;
  errno = 0;
  // Unsigned parsing keeps all 64 bits of a hexadecimal address: "FFFFFFFFFFFFFFFF" becomes -1,
  // where strtoll would stop at the largest signed value. Decimal text out of range does stop at
  // the signed limits.
  if (base == 16) {
    *out = static_cast<int64_t>(std::strtoull(s, &end, 16));
  } else {
    *out = std::strtoll(s, &end, base);
  }
  return end != s;
}
// Number prefix: > 0.5; else "true"/"false" in any case.
bool TextToBool(const char* s, bool* out) {
  double d;
  // The number is tried first, so "0.3" is false and "1abc" is true. The words must match as a
  // whole: "true1" is refused.
  if (PrefixReal(s, &d)) {
    *out = d > 0.5;
    return true;
  }
  if (strcasecmp(s, "true") == 0) { *out = true; return true; }
  if (strcasecmp(s, "false") == 0) { *out = false; return true; }
  return false;
}

// The object's number (the library's conversion), as a value to convert again.
RValue ObjectNumber(const RValue* v) {
  RValue n;
  RValue_Init(&n);
  F_JS_ToNumber(&n, v, false);
  return n;
}
}  // namespace

bool Text_RealPrefix(const char* s, double* out) { return PrefixReal(s, out); }
bool Text_Int64Prefix(const char* s, int64_t* out) { return PrefixInt64(s, 10, out); }
bool Text_BoolPrefix(const char* s, bool* out) { return TextToBool(s, out); }

// Bools keep 1.0 or 0.0 in the same double field as reals, so both share a case here and in the
// other conversions.
double RValue_ToRealSlow(const RValue* v) {
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return v->val;
    case VALUE_STRING: {
      const char* s = RValue_GetString(v);
      if (s == nullptr) return 0.0;
      double d;
      if (PrefixReal(s, &d)) return d;
      Error_Report("unable to convert string \"%s\" to number", s);
      return 0.0;
    }
    case VALUE_ARRAY: Error_Report("REAL argument is array"); return 0.0;
    case VALUE_PTR: return static_cast<double>(reinterpret_cast<intptr_t>(v->ptr));
    case VALUE_UNDEFINED: Error_Report("REAL argument is undefined"); return 0.0;
    case VALUE_OBJECT: {
      RValue n = ObjectNumber(v);
      return RValue_ToReal(&n);
    }
    case VALUE_INT32: return v->v32;
    // A double holds whole numbers exactly only up to 2^53, so 9007199254740993 comes back as
    // 9007199254740992.
    case VALUE_INT64: return static_cast<double>(v->v64);
    case VALUE_UNSET: Error_Report("REAL argument is unset"); return 0.0;
    default: Error_Report("REAL argument incorrect type %d", static_cast<int>(v->Kind())); return 0.0;
  }
}

int32_t RValue_ToInt32(const RValue* v) {
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // Cuts toward zero: 2.9 gives 2 and -2.9 gives -2. NaN or a real out of range gives
      // INT32_MIN instead of wrapping.
      return Real_TruncInt32(v->val);
    case VALUE_STRING: {
      const char* s = RValue_GetString(v);
      if (s == nullptr) return 0;
      int64_t i;
      // Text is parsed as 64 bits and then cut to the low 32, so "4294967297" gives 1, while the
      // real of that size gives INT32_MIN. Parsing stops at the first non-digit: "1e3" is 1 here
      // but 1000 in RValue_ToReal.
      if (PrefixInt64(s, 10, &i)) return static_cast<int32_t>(static_cast<uint32_t>(i));
      Error_Report("unable to convert string \"%s\" to integer", s);
      return 0;
    }
    case VALUE_ARRAY: Error_Report("I32 argument is array"); return 0;
    case VALUE_PTR: return static_cast<int32_t>(reinterpret_cast<intptr_t>(v->ptr));
    case VALUE_UNDEFINED: Error_Report("I32 argument is undefined"); return 0;
    case VALUE_OBJECT: {
      RValue n = ObjectNumber(v);
      return RValue_ToInt32(&n);
    }
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<int32_t>(static_cast<uint32_t>(v->v64));
    case VALUE_UNSET: Error_Report("I32 argument is unset"); return 0;
    default: Error_Report("I32 argument incorrect type %d", static_cast<int>(v->Kind())); return 0;
  }
}

int64_t RValue_ToInt64(const RValue* v) {
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return Real_TruncInt64(v->val);
    case VALUE_STRING: {
      const char* s = RValue_GetString(v);
      if (s == nullptr) return 0;
      int64_t i;
      if (PrefixInt64(s, 10, &i)) return i;
      Error_Report("unable to convert string \"%s\" to int64", s);
      return 0;
    }
    case VALUE_ARRAY: Error_Report("INT64 argument is array"); return 0;
    case VALUE_PTR: return static_cast<int64_t>(reinterpret_cast<intptr_t>(v->ptr));
    case VALUE_UNDEFINED: Error_Report("I64 argument is undefined"); return 0;
    case VALUE_OBJECT: {
      RValue n = ObjectNumber(v);
      return RValue_ToInt64(&n);
    }
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return v->v64;
    case VALUE_UNSET: Error_Report("I64 argument is unset"); return 0;
    default: Error_Report("I64 argument incorrect type %d", static_cast<int>(v->Kind())); return 0;
  }
}

bool RValue_ToBool(const RValue* v) {
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // Reals need more than 0.5, so 0.5 itself and NaN are false. The integer kinds below test
      // above zero, which makes -1 false as well.
      return v->val > 0.5;
    case VALUE_STRING: {
      const char* s = RValue_GetString(v);
      if (s == nullptr) return false;
      bool b;
      if (TextToBool(s, &b)) return b;
      Error_Report("unable to convert string \"%s\" to bool", s);
      return false;
    }
    case VALUE_ARRAY: Error_Report("bool argument is array"); return false;
    case VALUE_PTR: Error_Report("bool argument is ptr"); return false;
    // Undefined counts as false without an error, unlike in the number and pointer conversions.
    case VALUE_UNDEFINED: return false;
    case VALUE_OBJECT: {
      RValue n = ObjectNumber(v);
      return RValue_ToBool(&n);
    }
    case VALUE_INT32: return v->v32 > 0;
    case VALUE_INT64: return v->v64 > 0;
    case VALUE_UNSET: Error_Report("bool argument is unset"); return false;
    default: Error_Report("bool argument incorrect type %d", static_cast<int>(v->Kind())); return false;
  }
}

void* RValue_ToPointer(const RValue* v) {
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return reinterpret_cast<void*>(static_cast<intptr_t>(Real_TruncInt64(v->val)));
    case VALUE_STRING: {
      const char* s = RValue_GetString(v);
      if (s == nullptr) return nullptr;
      int64_t i = 0;
      // Text is read as hexadecimal with or without 0x, so "1F" and "0x1F" both give 31. The
      // result is not tested: text without hex digits gives null and no error.
      PrefixInt64(s, 16, &i);
      return reinterpret_cast<void*>(static_cast<intptr_t>(i));
    }
    case VALUE_ARRAY: Error_Report("PTR argument is array"); return nullptr;
    case VALUE_PTR: return v->ptr;
    case VALUE_UNDEFINED: Error_Report("PTR argument is undefined"); return nullptr;
    // Gives the object's own address and takes no reference, so the pointer is good only while the
    // object lives.
    case VALUE_OBJECT: return v->pObj;
    case VALUE_INT32: return reinterpret_cast<void*>(static_cast<intptr_t>(v->v32));
    case VALUE_INT64: return reinterpret_cast<void*>(static_cast<intptr_t>(v->v64));
    case VALUE_UNSET: Error_Report("PTR argument is unset"); return nullptr;
    default: Error_Report("PTR argument incorrect type %d", static_cast<int>(v->Kind())); return nullptr;
  }
}
