// RValue: the engine's one dynamic value (16 bytes), its kinds and the
// reference-counted string record it points to.
//
// This header is the shared contract between the value code (strings,
// arrays, conversions, operators) and the object/collector code.
#pragma once

#include <cstdint>

struct RefString;
struct RefDynamicArrayOfRValue;
class QBObjectBase;
struct IBuffer;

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
};
static_assert(sizeof(RValue) == 16, "RValue must stay 16 bytes");

struct RefString {
  char* m_pString;   // zero-terminated, memory-manager block; may be null
  int32_t m_refCount;
  int32_t m_size;    // bytes, without the terminator
};

// The math epsilon used by script comparisons (0.00001 at start).
extern double g_MathEpsilon;
