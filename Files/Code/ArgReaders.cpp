// Built-in argument readers: accepted kinds, conversions and type errors.
#include "Files/Code/ArgReaders.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cmath>
#include <cstring>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Javascript/Javascript.h"
#include "Platform/MemoryManager.h"

// Each reader switches on the kind of args[i] and converts stored numbers directly. The numeric
// readers, Arg_GetPtrOrInt aside, pass an accepted text or an object through ToNumber and then
// read the result as a one-element argument array. A kind that is not accepted leaves the switch
// for TypeError, and the reader then returns a fallback of 0, false, an empty text or -1. The
// index is not checked against the argument count, so callers must do that.
const char* g_RunningBuiltinName = nullptr;

namespace {
// The row that Function_CallBuiltin set around the call, else the name set by hand.
const char* RunningName() {
  // The table row wins over the name set by hand, and the last fallback keeps a null pointer out
  // of the %s in the messages.
  if (g_RunningBuiltin) return g_RunningBuiltin->name;
  return g_RunningBuiltinName ? g_RunningBuiltinName : "<unknown>";
}

// The index counts from 0 but the message counts from 1, so i = 0 is reported as argument 1.
void TypeError(const RValue* args, int i, const char* expected) {
  Error_Report("%s argument %d incorrect type (%s) expecting %s", RunningName(), i + 1, RValue_KindName(&args[i]),
               expected);
}

// The numeric readers take a text only when it starts with a decimal digit.
bool NumericText(const RValue* v, bool allowMinus) {
  // Only the first character, or the first two after a minus, are tested: "12abc" passes here,
  // while ".5", " 5" and "+5" do not. The cast matters because isdigit is undefined for negative
  // char values.
  const char* s = RValue_GetString(v);
  if (s == nullptr) return false;
  if (std::isdigit(static_cast<unsigned char>(s[0]))) return true;
  return allowMinus && s[0] == '-' && std::isdigit(static_cast<unsigned char>(s[1]));
}

// Converts a numeric text or an object through the library's number conversion.
RValue ToNumber(const RValue* v, bool keepInt64) {
  RValue n;
  RValue_Init(&n);
  F_JS_ToNumber(&n, v, keepInt64);
  return n;
}

uint32_t RealToUint32(double d) {
  // Converting a negative double straight to an unsigned type is undefined in C++, so it goes
  // through int64 and keeps the low 32 bits: -1.0 gives 4294967295.
  if (d < 0.0) return static_cast<uint32_t>(Real_TruncInt64(d));
  if (d < 4294967296.0) return static_cast<uint32_t>(d);
  // From 2^32 upward the value wraps instead of saturating: 4294967301.0 gives 5.
  return static_cast<uint32_t>(Real_TruncInt64(d));
}
}  // namespace

double Arg_GetRealSlow(const RValue* args, int i) {
  const RValue* v = &args[i];
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->val;
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<double>(v->v64);
    case VALUE_STRING:
      // A refused text breaks out to the type error; an accepted one shares the object's
      // conversion below.
      if (!NumericText(v, false)) break;
      [[fallthrough]];
    case VALUE_OBJECT: {
      RValue n = ToNumber(v, false);
      return Arg_GetReal(&n, 0);
    }
    default: break;
  }
  TypeError(args, i, "a Number (VORA)");
  return 0.0;
}

float Arg_GetFloat(const RValue* args, int i) {
  const RValue* v = &args[i];
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return static_cast<float>(v->val);
    case VALUE_INT32: return static_cast<float>(v->v32);
    case VALUE_INT64: return static_cast<float>(v->v64);
    case VALUE_STRING:
      // This is the one reader that accepts a leading minus, so the text "-3" is a number here and
      // a type error in the others.
      if (!NumericText(v, true)) break;
      [[fallthrough]];
    case VALUE_OBJECT: {
      RValue n = ToNumber(v, false);
      return Arg_GetFloat(&n, 0);
    }
    default: break;
  }
  TypeError(args, i, "a Number (QBGF)");
  return 0.0f;
}

int32_t Arg_GetInt32Slow(const RValue* args, int i) {
  const RValue* v = &args[i];
  switch (v->Kind()) {
    case VALUE_REAL:
    // Reals outside the int32 range, which the inline Arg_GetInt32 sends here, keep their low 32
    // bits: 4294967301.0 gives 5.
    case VALUE_BOOL: return static_cast<int32_t>(static_cast<uint32_t>(Real_TruncInt64(v->val)));
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<int32_t>(static_cast<uint32_t>(v->v64));
    case VALUE_STRING:
      if (!NumericText(v, false)) break;
      [[fallthrough]];
    case VALUE_OBJECT: {
      RValue n = ToNumber(v, false);
      // The failed conversion must be caught before the recursive read, which would turn the NaN
      // into some integer without an error. A real argument that is already NaN takes the first
      // case and does not reach this test.
      if (n.Kind() == VALUE_REAL && JS_IsToNumberFailure(n.val)) {
        if (v->Kind() == VALUE_STRING)
          Error_Report("%s argument %d unable to convert to integer from provided string (%s), result is nan",
                       RunningName(), i + 1, RValue_GetString(v));
        else
          Error_Report("%s argument %d unable to convert to integer, result is nan", RunningName(), i + 1);
        return 0;
      }
      return Arg_GetInt32(&n, 0);
    }
    default: break;
  }
  TypeError(args, i, "a Number (QBGI32)");
  return 0;
}

int64_t Arg_GetInt64(const RValue* args, int i) {
  const RValue* v = &args[i];
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return Real_TruncInt64(v->val);
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return v->v64;
    case VALUE_STRING:
      if (!NumericText(v, false)) break;
      [[fallthrough]];
    case VALUE_OBJECT: {
      // Asks for int64 results to be kept, since a double holds integers exactly only up to 2^53.
      RValue n = ToNumber(v, true);
      return Arg_GetInt64(&n, 0);
    }
    default: break;
  }
  TypeError(args, i, "a Number");
  return 0;
}

uint32_t Arg_GetUint32(const RValue* args, int i) {
  const RValue* v = &args[i];
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return RealToUint32(v->val);
    case VALUE_INT32: return static_cast<uint32_t>(v->v32);
    case VALUE_INT64: return static_cast<uint32_t>(v->v64);
    case VALUE_STRING:
      if (!NumericText(v, false)) break;
      [[fallthrough]];
    case VALUE_OBJECT: {
      RValue n = ToNumber(v, false);
      return Arg_GetUint32(&n, 0);
    }
    default: break;
  }
  TypeError(args, i, "a Number (QBGU32)");
  return 0;
}

bool Arg_GetBool(const RValue* args, int i) {
  const RValue* v = &args[i];
  switch (v->Kind()) {
    // The threshold differs by kind: a real must exceed 0.5, so 0.5 and all negatives are false,
    // and integers must be above 0. Texts have no case here and are a type error, while undefined
    // is quietly false.
    case VALUE_REAL: return v->val > 0.5;
    case VALUE_BOOL: return v->val != 0.0;
    case VALUE_INT32: return v->v32 > 0;
    case VALUE_INT64: return v->v64 > 0;
    case VALUE_OBJECT: return v->pObj != nullptr;
    case VALUE_UNDEFINED: return false;
    default: break;
  }
  TypeError(args, i, "a Boolean (QBGB)");
  return false;
}

const char* Arg_GetString(const RValue* args, int i) {
  const RValue* v = &args[i];
  switch (v->Kind()) {
    case VALUE_STRING: {
      const char* s = RValue_GetString(v);
      return s ? s : "";
    }
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64: {
      // Numbers need no scratch block: format straight into the arena.
      char num[512];
      int n;
      if (v->Kind() == VALUE_REAL) {
        n = Real_FormatText(num, v->val);
      } else if (v->Kind() == VALUE_BOOL) {
        n = 1;
        num[0] = v->val == 0.0 ? '0' : '1';
        num[1] = '\0';
      } else if (v->Kind() == VALUE_INT32) {
        n = std::snprintf(num, sizeof num, "%d", v->v32);
      } else {
        n = std::snprintf(num, sizeof num, "%" PRId64, v->v64);
      }
      // The length is known only after formatting, so the text is built on the stack first; the
      // extra byte is for the terminator.
      char* out = TempString_Alloc(static_cast<size_t>(n) + 1);
      std::memcpy(out, num, static_cast<size_t>(n) + 1);
      return out;
    }
    case VALUE_OBJECT: {
      int cap = 16;
      char* scratch = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(cap)));
      scratch[0] = '\0';
      char* pos = scratch;
      try {
        // The conversion gets the addresses of the cursor, block and capacity so that it can
        // replace the block when the text outgrows 16 bytes. Use only the updated scratch and pos
        // afterwards.
        RValue_ToText(&pos, &scratch, &cap, v);
      } catch (...) {
        // The scratch block has no owning object, so it must be released by hand before the
        // exception travels on.
        MEM_FREE(scratch);
        throw;
      }
      // The length comes from the cursor's distance to the block's current start, and the text is
      // copied to the arena so that the scratch block can be freed before returning.
      const size_t n = static_cast<size_t>(pos - scratch);
      char* out = TempString_Alloc(n + 1);
      std::memcpy(out, scratch, n + 1);
      MEM_FREE(scratch);
      return out;
    }
    default: break;
  }
  TypeError(args, i, "a String (QBGS)");
  return "";
}

intptr_t Arg_GetPtrOrInt(const RValue* args, int i) {
  const RValue* v = &args[i];
  switch (v->Kind()) {
    case VALUE_REAL: return Real_TruncInt32(v->val);
    case VALUE_INT32: return v->v32;
    // Only the low 32 bits survive, sign-extended: 4294967295 gives -1. Pointers keep their full
    // width only when they arrive as VALUE_PTR.
    case VALUE_INT64: return static_cast<int32_t>(static_cast<uint32_t>(v->v64));
    case VALUE_PTR: return reinterpret_cast<intptr_t>(v->ptr);
    default: break;
  }
  TypeError(args, i, "a Number or Pointer");
  // A numeric argument of -1 gives this same result, so the return value alone does not tell an
  // error apart.
  return -1;
}
