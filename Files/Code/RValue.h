// RValue: the engine's one dynamic value (16 bytes), its kinds and the
// reference-counted string record it points to.
//
// This header is the shared contract between the value code (strings,
// arrays, conversions, operators) and the object/collector code.
//
// The hot operations (release, copy, assign, compare of two reals) are
// inline here; everything that touches a string lock, an array or an error
// goes through the out-of-line slow paths in RValue.cpp.
#pragma once

#include <cmath>
#include <cstdint>

struct RefString;
struct RefDynamicArrayOfRValue;
class QBObjectBase;
struct TextBuffer;

enum RValueKind : uint32_t {
  VALUE_REAL = 0,
  VALUE_STRING = 1,
  VALUE_ARRAY = 2,
  VALUE_PTR = 3,
  VALUE_VEC3 = 4,
  VALUE_UNDEFINED = 5,
  VALUE_OBJECT = 6,
  VALUE_INT32 = 7,
  VALUE_VEC4 = 8,
  VALUE_VEC44 = 9,
  VALUE_INT64 = 10,
  VALUE_ACCESSOR = 11,
  VALUE_NULL = 12,
  VALUE_BOOL = 13,
  VALUE_ITERATOR = 14,
  VALUE_UNSET = 0x00FFFFFF,
};

constexpr uint32_t KIND_MASK = 0x00FFFFFF;
// Flag bit 3: a VALUE_PTR payload owned by the value (deleted on release).
constexpr uint32_t RVALUE_FLAG_OWNED = 8;

// Base of anything a VALUE_PTR may own: released through its virtual destructor.
struct OwnedPointer {
  virtual ~OwnedPointer() = default;
};

struct RValue {
  union {
    double val;            // VALUE_REAL, VALUE_BOOL
    int32_t v32;           // VALUE_INT32, VALUE_ITERATOR
    int64_t v64;           // VALUE_INT64
    void* ptr;             // VALUE_PTR
    RefString* pRefString; // VALUE_STRING
    RefDynamicArrayOfRValue* pArray;  // VALUE_ARRAY
    QBObjectBase* pObj;    // VALUE_OBJECT, VALUE_ACCESSOR
  };
  uint32_t flags;
  uint32_t kind;

  uint32_t Kind() const { return kind & KIND_MASK; }

  // Compound operators of compiled code (Operators.cpp). The left operand
  // (this) changes in place; errors go through Error_Report.
  RValue& operator+=(const RValue& right);
  RValue& operator+=(double right);
  RValue& operator+=(int32_t right);
  RValue& operator+=(int64_t right);
  RValue& operator-=(const RValue& right);
  RValue& operator*=(const RValue& right);
  RValue& operator/=(const RValue& right);
  // The pairs other than two reals.
  void AddSlow(const RValue& right);
  void SubSlow(const RValue& right);
  void MulSlow(const RValue& right);
  void DivSlow(const RValue& right);
};
static_assert(sizeof(RValue) == 16, "RValue must stay 16 bytes");

struct RefString {
  char* m_pString;   // zero-terminated, memory-manager block; may be null
  int32_t m_refCount;
  int32_t m_size;    // bytes, without the terminator
};

// The math epsilon used by script comparisons (0.00001 at start).
extern double g_MathEpsilon;

// ---------------------------------------------------------------------------
// Making values

inline void RValue_Init(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNSET;
}
inline void RValue_SetReal(RValue* v, double d) {
  v->val = d;
  v->flags = 0;
  v->kind = VALUE_REAL;
}
inline void RValue_SetInt32(RValue* v, int32_t i) {
  v->v64 = 0;
  v->v32 = i;
  v->flags = 0;
  v->kind = VALUE_INT32;
}
inline void RValue_SetInt64(RValue* v, int64_t i) {
  v->v64 = i;
  v->flags = 0;
  v->kind = VALUE_INT64;
}
inline void RValue_SetBool(RValue* v, bool b) {
  v->val = b ? 1.0 : 0.0;
  v->flags = 0;
  v->kind = VALUE_BOOL;
}
inline void RValue_SetUndefined(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNDEFINED;
}
inline RValue RValue_MakeReal(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}

// ---------------------------------------------------------------------------
// Release and copy by kind

namespace rvalue_detail {
// Kinds whose release does work: string, array, ptr.
constexpr uint32_t kReleaseMask = (1u << VALUE_STRING) | (1u << VALUE_ARRAY) | (1u << VALUE_PTR);
// Kinds whose copy does more than the payload bytes: string, array, ptr, object, accessor.
constexpr uint32_t kCopyMask = (1u << VALUE_STRING) | (1u << VALUE_ARRAY) | (1u << VALUE_PTR) |
                               (1u << VALUE_OBJECT) | (1u << VALUE_ACCESSOR);
inline bool NeedsRelease(uint32_t kind) {
  const uint32_t k = kind & KIND_MASK;
  return k < 32 && ((kReleaseMask >> k) & 1u);
}
inline bool NeedsCopyWork(uint32_t kind) {
  const uint32_t k = kind & KIND_MASK;
  return k < 32 && ((kCopyMask >> k) & 1u);
}
}  // namespace rvalue_detail

void RValue_FreeSlow(RValue* v);
void RValue_CopySlow(RValue* dst, const RValue* src);
void RValue_AssignSlow(RValue* dst, const RValue* src);

// Releases the payload by kind; kind and payload are left as they were.
inline void RValue_Free(RValue* v) {
  if (rvalue_detail::NeedsRelease(v->kind)) RValue_FreeSlow(v);
}

// Releases by kind and leaves the value undefined with a zero payload.
inline void RValue_Clear(RValue* v) {
  RValue_Free(v);
  RValue_SetUndefined(v);
}

// Copies without releasing the target first (the target is raw memory).
// A copy of an owned VALUE_PTR does not own it: only the first holder deletes.
inline void RValue_Copy(RValue* dst, const RValue* src) {
  dst->v64 = src->v64;
  dst->flags = src->flags;
  dst->kind = src->kind;
  if (rvalue_detail::NeedsCopyWork(src->kind)) {
    if ((src->kind & KIND_MASK) == VALUE_STRING) {
      if (src->pRefString) ++src->pRefString->m_refCount;  // RefString_AddRef
      return;
    }
    RValue_CopySlow(dst, src);
  }
}

// Releases the target by kind, then copies the source into it; nothing when
// both are the same value. Safe when the target holds the source's array.
inline void RValue_Assign(RValue* dst, const RValue* src) {
  if (dst == src) return;
  if (!rvalue_detail::NeedsRelease(dst->kind) && !rvalue_detail::NeedsCopyWork(src->kind)) {
    dst->v64 = src->v64;
    dst->flags = src->flags;
    dst->kind = src->kind;
    return;
  }
  RValue_AssignSlow(dst, src);
}

// Sets the target to VALUE_UNSET; an array source is copied by the copy rule.
void RValue_CopyIfArray(RValue* dst, const RValue* src);

// ---------------------------------------------------------------------------
// Conversions (errors through Error_Report; 0, 0.0, false or null when it returns)

double RValue_ToRealSlow(const RValue* v);
inline double RValue_ToReal(const RValue* v) {
  if ((v->kind & KIND_MASK) == VALUE_REAL) return v->val;
  return RValue_ToRealSlow(v);
}
int32_t RValue_ToInt32(const RValue* v);
int64_t RValue_ToInt64(const RValue* v);
bool RValue_ToBool(const RValue* v);
void* RValue_ToPointer(const RValue* v);
const char* RValue_KindName(const RValue* v);
// The text of a VALUE_STRING value; null for any other kind or a missing record.
const char* RValue_GetString(const RValue* v);

// Text prefixes as the conversions read them (at least one character
// consumed, the rest ignored); false when there is no number.
bool Text_RealPrefix(const char* text, double* out);
bool Text_Int64Prefix(const char* text, int64_t* out);
// A number prefix gives number > 0.5; else "true" or "false" in any letter case.
bool Text_BoolPrefix(const char* text, bool* out);

// Truncation helpers shared by conversions, readers and operators: out-of-range
// and NaN inputs give the most negative integer, as the hardware conversion does.
inline int32_t Real_TruncInt32(double d) {
  if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
  return INT32_MIN;
}
inline int64_t Real_TruncInt64(double d) {
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<int64_t>(d);
  return INT64_MIN;
}

// ---------------------------------------------------------------------------
// Text form

// Appends the text form of the value at *pos in the block *buffer of *capacity
// bytes, growing the block through the memory manager (pos moves with it).
// The block may start null with capacity 0. The result stays zero-terminated.
void RValue_ToText(char** pos, char** buffer, int* capacity, const RValue* v);
// The same, appended to a TextBuffer.
void RValue_ToText(TextBuffer* out, const RValue* v);
// Formats a real as the number text ("2", "2.50", "NaN") into out (>= 512 bytes); returns its length.
int Real_FormatText(char* out, double d);

// ---------------------------------------------------------------------------
// Comparison

int RValue_CompareSlow(const RValue* left, const RValue* right, double epsilon, bool reportArrayMisuse);
inline int Real_Compare(double a, double b, double epsilon) {
  double d = a - b;
  if (d != d && std::isinf(a) && std::isinf(b)) d = 0.0;
  if (std::fabs(d) <= epsilon) return 0;
  return d < 0.0 ? -1 : 1;
}
// Three-way comparison: 0 equal, otherwise -1 or 1.
inline int RValue_Compare(const RValue* left, const RValue* right, double epsilon, bool reportArrayMisuse) {
  if (((left->kind | right->kind) & KIND_MASK) == VALUE_REAL)
    return Real_Compare(left->val, right->val, epsilon);
  return RValue_CompareSlow(left, right, epsilon, reportArrayMisuse);
}

// ---------------------------------------------------------------------------
// Compound operators: two reals inline, every other pair in Operators.cpp.

inline RValue& RValue::operator+=(const RValue& right) {
  if (((kind | right.kind) & KIND_MASK) == VALUE_REAL) val += right.val;
  else AddSlow(right);
  return *this;
}
inline RValue& RValue::operator-=(const RValue& right) {
  if (((kind | right.kind) & KIND_MASK) == VALUE_REAL) val -= right.val;
  else SubSlow(right);
  return *this;
}
inline RValue& RValue::operator*=(const RValue& right) {
  if (((kind | right.kind) & KIND_MASK) == VALUE_REAL) val *= right.val;
  else MulSlow(right);
  return *this;
}
inline RValue& RValue::operator/=(const RValue& right) {
  if (((kind | right.kind) & KIND_MASK) == VALUE_REAL) val /= right.val;
  else DivSlow(right);
  return *this;
}

