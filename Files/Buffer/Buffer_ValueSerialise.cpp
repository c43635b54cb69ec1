#include "Files/Buffer/Buffer_ValueSerialise.h"

#include "Files/Code/Array.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"

namespace {
// Deeper nesting than this is refused: it would only come from a damaged
// stream or an array that holds itself, and would overflow the stack.
constexpr int kMaxDepth = 1000;

void WriteInt32(IBuffer* b, int32_t i) {
  RValue v;
  RValue_SetInt32(&v, i);
  b->Write(BUFFER_S32, &v);
}

void Serialise(const RValue* v, IBuffer* b, int depth) {
  uint32_t kind = v->Kind();
  if (kind == VALUE_ARRAY && depth >= kMaxDepth) {
    Error_Report("RValue_Serialise: arrays nested too deeply (recursive array?)");
    kind = VALUE_UNDEFINED;  // when the report returns, the stream stays readable
  }
  WriteInt32(b, static_cast<int32_t>(kind));
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: {
      const RValue d = RValue_MakeReal(v->val);
      b->Write(BUFFER_F64, &d);
      break;
    }
    case VALUE_STRING: {
      RValue s;
      RValue_Init(&s);
      RValue_SetString(&s, RValue_GetString(v) ? RValue_GetString(v) : "");
      b->Write(BUFFER_STRING, &s);
      RValue_Free(&s);
      break;
    }
    case VALUE_ARRAY: {
      // A missing array is written as an empty one, so readers stay in step.
      const RefDynamicArrayOfRValue* a = v->pArray;
      const int32_t n = a ? a->m_length : 0;
      WriteInt32(b, n);
      for (int32_t i = 0; i < n; ++i) Serialise(&a->m_items[i], b, depth + 1);
      break;
    }
    case VALUE_PTR: {
      RValue p;
      RValue_SetInt64(&p, static_cast<int64_t>(reinterpret_cast<intptr_t>(v->ptr)));
      b->Write(BUFFER_U64, &p);
      break;
    }
    case VALUE_INT32:
      WriteInt32(b, v->v32);
      break;
    case VALUE_INT64: {
      RValue p;
      RValue_SetInt64(&p, v->v64);
      b->Write(BUFFER_U64, &p);
      break;
    }
    default:
      break;
  }
}

int64_t ReadInt64(IBuffer* b) {
  RValue r;
  RValue_Init(&r);
  // A read past the end gives 0.
  const int64_t i = b->Read(BUFFER_U64, &r) != 0 ? 0 : r.Kind() == VALUE_INT64 ? r.v64 : RValue_ToInt64(&r);
  RValue_Free(&r);
  return i;
}

int32_t ReadInt32(IBuffer* b) {
  RValue r;
  RValue_Init(&r);
  if (b->Read(BUFFER_S32, &r) != 0) RValue_SetReal(&r, 0.0);
  int32_t i = 0;
  try {
    i = Arg_GetInt32(&r, 0);
  } catch (...) {
    RValue_Free(&r);
    throw;
  }
  RValue_Free(&r);
  return i;
}

void Deserialise(RValue* v, IBuffer* b, int depth) {
  v->v64 = 0;
  v->flags &= ~RVALUE_FLAG_OWNED;  // a pointer read from outside is never owned
  const int32_t kindWord = ReadInt32(b);
  v->kind = static_cast<uint32_t>(kindWord);
  if (static_cast<uint32_t>(kindWord) > VALUE_BOOL) {
    v->v64 = 0;
    return;
  }
  switch (kindWord) {
    case VALUE_REAL:
    case VALUE_BOOL: {
      RValue r;
      RValue_Init(&r);
      const bool read = b->Read(BUFFER_F64, &r) == 0;
      v->val = read && r.Kind() == VALUE_REAL ? r.val : 0.0;
      RValue_Free(&r);
      break;
    }
    case VALUE_STRING: {
      RValue r;
      RValue_Init(&r);
      b->Read(BUFFER_STRING, &r);
      const uint32_t keepFlags = v->flags;
      v->kind = VALUE_UNDEFINED;
      if (r.Kind() == VALUE_STRING) {
        v->pRefString = r.pRefString;  // takes over the reference
      } else {
        RValue_Free(&r);
        RValue_SetString(v, "");
      }
      v->kind = VALUE_STRING;
      v->flags = keepFlags;
      break;
    }
    case VALUE_ARRAY: {
      if (depth >= kMaxDepth) {
        v->kind = VALUE_UNDEFINED;
        Error_Report("RValue_Deserialise: arrays nested too deeply");
        return;
      }
      RefDynamicArrayOfRValue* a = Array_Create();
      v->pArray = a;
      const int32_t n = ReadInt32(b);
      // Every element takes at least its 4-byte kind: a count the data cannot
      // hold is refused before anything is allocated.
      if (n < 0 || static_cast<int64_t>(n) * 4 > b->BytesLeft()) {
        Error_Report("RValue_Deserialise: array count %d does not fit the %lld bytes left", n,
                     static_cast<long long>(b->BytesLeft()));
        return;
      }
      Array_Resize(a, n);
      for (int32_t i = 0; i < n; ++i) Deserialise(&a->m_items[i], b, depth + 1);
      break;
    }
    case VALUE_PTR:
      v->ptr = reinterpret_cast<void*>(static_cast<intptr_t>(ReadInt64(b)));
      break;
    case VALUE_INT32:
      v->v32 = ReadInt32(b);
      break;
    case VALUE_INT64:
      v->v64 = ReadInt64(b);
      break;
    default:
      break;
  }
}
}  // namespace

void RValue_Serialise(const RValue* v, IBuffer* buffer) { Serialise(v, buffer, 0); }

void RValue_Deserialise(RValue* v, IBuffer* buffer) { Deserialise(v, buffer, 0); }
