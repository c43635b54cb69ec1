// The array, type-test, conversion and method members of the math family.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Math.h"
#include "Files/Function/Function_MathMembers.h"
#include "Files/Javascript/Javascript.h"
#include "Platform/MemoryManager.h"

namespace math_family {
namespace {

// The tests built on this answer with a real 1 or 0, not a value of the bool kind, so is_bool
// applied to the answer of is_real gives 0.
inline void SetFlag(RValue* result, bool on) { RValue_SetReal(result, on ? 1.0 : 0.0); }
// The kind word compared whole (flag bits above the kind included).
inline bool KindIs(const RValue& v, uint32_t kind) { return v.kind == kind; }

// The value that holds the array: the argument itself, or the value a
// reference argument points at. Null when neither holds an array.
RValue* ArrayHolder(RValue* v) {
  if (v->Kind() == VALUE_ARRAY) return v;
  // One reference level is followed and no more: a reference to a reference to an array gives
  // null. The holder handed back may still have a null pArray, so callers that go on to use the
  // array test that separately.
  if (v->Kind() == VALUE_PTR && v->ptr != nullptr) {
    RValue* target = static_cast<RValue*>(v->ptr);
    if (target->Kind() == VALUE_ARRAY) return target;
  }
  return nullptr;
}

// Writes the fields directly and frees nothing, so the result must not own a value at this point.
// The kind goes in last, after the payload and flags it describes.
void MakeArrayValue(RValue* result, RefDynamicArrayOfRValue* a) {
  result->v64 = 0;
  result->pArray = a;
  result->flags = 0;
  result->kind = VALUE_ARRAY;
}

// Reports the access's range error, when it left one, with the member's text.
void ReportRange(const char* format) {
  // Works from the shared g_ArrayIndexError record, so each caller clears the record before its
  // access; otherwise an error left by an earlier access would be reported under this member's
  // text. The format needs two %d, first the index and then the length.
  if (!g_ArrayIndexError.raised) return;
  // Both numbers are taken out before the record is cleared, and the record is already empty when
  // Error_Report runs.
  const int32_t index = g_ArrayIndexError.index;
  const int32_t length = g_ArrayIndexError.length;
  Array_ClearIndexError();
  Error_Report(format, index, length);
}

// Reads a number with errors suppressed; the suppress and raised flags are put back.
double QuietReal(const RValue* args) {
  // Both flags are saved because the read itself may raise an error. An error raised before the
  // call stays raised, and one raised by the read leaves no trace, so is_nan and is_infinity can
  // probe values that are not numbers.
  const bool suppress = g_ErrorSuppress;
  const bool raised = g_ErrorRaised;
  g_ErrorSuppress = true;
  const double d = Arg_GetReal(args, 0);
  g_ErrorSuppress = suppress;
  g_ErrorRaised = raised;
  return d;
}

// Compares by content and depth first. A null array counts as length 0, so it equals an empty one.
bool ArraysEqual(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b) {
  // The same array is equal to itself without a look at its elements, even when one of them is
  // NaN.
  if (a == b) return true;
  const int32_t na = a ? a->m_length : 0;
  const int32_t nb = b ? b->m_length : 0;
  if (na != nb) return false;
  for (int32_t i = 0; i < na; ++i) {
    const RValue* x = &a->m_items[i];
    const RValue* y = &b->m_items[i];
    // Only a pair of arrays recurses. Any other pair, including an array against a number, goes to
    // RValue_Compare with the math epsilon, so [1, [2, 3]] equals another [1, [2, 3]] through one
    // nested call.
    if (x->Kind() == VALUE_ARRAY && y->Kind() == VALUE_ARRAY) {
      if (!ArraysEqual(x->pArray, y->pArray)) return false;
    } else if (RValue_Compare(x, y, g_MathEpsilon, false) != 0) {
      return false;
    }
  }
  return true;
}

// Sets element `index` of the array the holder holds, then the member's range text.
void SetElement(RValue* holder, RValue* value, int32_t index, const char* rangeText) {
  // The order is fixed: clear the record, do the access, then report. Any array access slipped in
  // between could replace the error that belongs to this write.
  Array_ClearIndexError();
  Array_SetValue(holder, value, index);
  ReportRange(rangeText);
}

// Fetches row i of the array for writing, with the array's own owner current.
RValue* RowForWrite(RValue* holder, int32_t i) {
  // The holder's pArray is read at once, so it must not be null; Set2D checks that before it
  // calls.
  ArrayOwnerScope owner(holder->pArray->m_owner);
  RValue ref;
  RValue_SetUndefined(&ref);
  Array_ClearIndexError();
  // The row is asked for as a reference, and the pointer returned is that reference's target, so
  // writes through it reach the row in the array and not a local copy. On failure the index error
  // is left in the record for the caller to report.
  if (!RValue_GetIndexed(&ref, holder, i, true, true) || ref.Kind() != VALUE_PTR) return nullptr;
  return static_cast<RValue*>(ref.ptr);
}

// The range text is used as a format and must hold two %d for index and length. The other three
// are printed through "%s", so a percent sign in them would be harmless.
struct Array2DTexts {
  const char* takes;
  const char* notArray;
  const char* rowNotArray;
  const char* range;
};

// array_set_2D and its pre and post forms: 0 sets, 1 gives the value set, 2 the old value.
void Set2D(RValue* result, int32_t argc, RValue* args, int form, const Array2DTexts& texts) {
  if (argc != 4) return Error_Report("%s", texts.takes);
  RValue* holder = ArrayHolder(&args[0]);
  if (!holder || !holder->pArray) return Error_Report("%s", texts.notArray);
  const int32_t i = Arg_GetInt32(args, 1);
  const int32_t j = Arg_GetInt32(args, 2);
  // The row is fetched for writing in all three forms, since each of them ends in a write to
  // column j of that row.
  RValue* row = RowForWrite(holder, i);
  // Reported before the row is tested, so a bad i is named with its index and length ahead of the
  // more general row text.
  ReportRange(texts.range);
  if (!row || row->Kind() != VALUE_ARRAY || !row->pArray) return Error_Report("%s", texts.rowNotArray);
  if (form == 2) {
    // The old value has to be copied out before SetElement overwrites it. When there is no element
    // j to read, the result stays as the caller set it.
    if (RValue* old = Array_GetForRead(row, j)) RValue_Copy(result, old);
  }
  SetElement(row, &args[3], j, texts.range);
  // Taken from the argument and not read back from the row, so the value is given even when the
  // write was out of range.
  if (form == 1) RValue_Copy(result, &args[3]);
}

}  // namespace

// ---------------------------------------------------------------------------
// Type tests

TESSARO_BUILTIN(F_is_real) { SetFlag(result, KindIs(args[0], VALUE_REAL)); }
TESSARO_BUILTIN(F_is_string) { SetFlag(result, KindIs(args[0], VALUE_STRING)); }
// Looks at the argument itself; a reference to an array answers 0 here, although array_get and
// array_set would follow it.
TESSARO_BUILTIN(F_is_array) { SetFlag(result, KindIs(args[0], VALUE_ARRAY)); }
TESSARO_BUILTIN(F_is_ptr) { SetFlag(result, KindIs(args[0], VALUE_PTR)); }
TESSARO_BUILTIN(F_is_vec3) { SetFlag(result, KindIs(args[0], VALUE_VEC3)); }
TESSARO_BUILTIN(F_is_undefined) { SetFlag(result, KindIs(args[0], VALUE_UNDEFINED)); }
TESSARO_BUILTIN(F_is_int32) { SetFlag(result, KindIs(args[0], VALUE_INT32)); }
TESSARO_BUILTIN(F_is_vec4) { SetFlag(result, KindIs(args[0], VALUE_VEC4)); }
TESSARO_BUILTIN(F_is_int64) { SetFlag(result, KindIs(args[0], VALUE_INT64)); }
TESSARO_BUILTIN(F_is_bool) { SetFlag(result, KindIs(args[0], VALUE_BOOL)); }
// Bool counts as numeric here, but is_matrix below does not accept it as an element.
TESSARO_BUILTIN(F_is_numeric) {
  const RValue& v = args[0];
  SetFlag(result, KindIs(v, VALUE_REAL) || KindIs(v, VALUE_INT32) || KindIs(v, VALUE_INT64) || KindIs(v, VALUE_BOOL));
}
TESSARO_BUILTIN(F_is_matrix) {
  const RValue& v = args[0];
  bool matrix = KindIs(v, VALUE_VEC44);
  // An array passes as a matrix only with exactly 16 elements, each real, int32 or int64. The loop
  // stops at the first other kind, so 15 numbers, or 15 numbers and a string, both give 0.
  if (KindIs(v, VALUE_ARRAY) && v.pArray && v.pArray->m_length == 16) {
    matrix = true;
    for (int32_t i = 0; i < 16 && matrix; ++i) {
      const RValue& e = v.pArray->m_items[i];
      matrix = KindIs(e, VALUE_REAL) || KindIs(e, VALUE_INT32) || KindIs(e, VALUE_INT64);
    }
  }
  SetFlag(result, matrix);
}
TESSARO_BUILTIN(F_is_struct) {
  const RValue& v = args[0];
  SetFlag(result, KindIs(v, VALUE_OBJECT) && v.pObj != nullptr && v.pObj->m_kind == OBJECT_KIND_PLAIN);
}
// JS_IsCallable is reached only for values of the object kind, because the left test ends the
// expression for all others.
TESSARO_BUILTIN(F_is_method) { SetFlag(result, KindIs(args[0], VALUE_OBJECT) && JS_IsCallable(&args[0])); }
TESSARO_BUILTIN(F_is_nan) { SetFlag(result, std::isnan(QuietReal(args))); }
TESSARO_BUILTIN(F_is_infinity) { SetFlag(result, std::isinf(QuietReal(args))); }

// ---------------------------------------------------------------------------
// Kinds and conversions

TESSARO_BUILTIN(F_typeof) { RValue_SetString(result, RValue_KindName(&args[0])); }

TESSARO_BUILTIN(F_instanceof) {
  if (argc != 1) return Error_Report("too many arguments to instanceof");
  const RValue& v = args[0];
  // Anything but a non-null object leaves the result untouched, as does an object kind the switch
  // doesn't list.
  if (v.Kind() != VALUE_OBJECT || v.pObj == nullptr) return;
  const QBObjectBase* o = v.pObj;
  switch (o->m_kind) {
    case OBJECT_KIND_PLAIN: {
      const char* name = o->m_class;
      if (name == nullptr) return RValue_SetString(result, o == g_GlobalObject ? "global" : "<unknown>");
      // The 12 and 11 are the lengths of the two prefixes and must change with them. A class named
      // "___struct___7" gives "struct", and "tsl_Script_Enemy" gives "Enemy".
      if (std::strncmp(name, "___struct___", 12) == 0) return RValue_SetString(result, "struct");
      if (std::strncmp(name, "tsl_Script_", 11) == 0) name += 11;
      return RValue_SetString(result, name);
    }
    case OBJECT_KIND_INSTANCE: return RValue_SetString(result, "instance");
    case OBJECT_KIND_ACCESSOR: return RValue_SetString(result, "accessor");
    case OBJECT_KIND_SCRIPTREF: return RValue_SetString(result, "function");
    default: return;
  }
}

TESSARO_BUILTIN(F_real) {
  if (args[0].Kind() == VALUE_REAL) return RValue_Copy(result, &args[0]);
  RValue_SetReal(result, RValue_ToReal(&args[0]));
}
TESSARO_BUILTIN(F_bool) { RValue_SetBool(result, RValue_ToBool(&args[0])); }
TESSARO_BUILTIN(F_int64) { RValue_SetInt64(result, RValue_ToInt64(&args[0])); }
TESSARO_BUILTIN(F_ptr) {
  void* p = RValue_ToPointer(&args[0]);
  result->v64 = 0;
  result->ptr = p;
  result->flags = 0;
  result->kind = VALUE_PTR;
}
TESSARO_BUILTIN(F_string) {
  int capacity = 256;
  char* buffer = static_cast<char*>(MEM_ALLOC(size_t(capacity)));
  buffer[0] = '\0';
  char* pos = buffer;
  // Takes the addresses of position, buffer and capacity because it may move the text to a larger
  // block. Both pointers must therefore be read again afterwards, and their difference is the
  // length: for "abc" pos ends 3 past buffer.
  RValue_ToText(&pos, &buffer, &capacity, &args[0]);
  RValue_SetStringN(result, buffer, static_cast<int32_t>(pos - buffer));
  // Frees whatever block buffer names now, which need not be the one allocated above, and only
  // after the string has been made from it.
  MEM_FREE(buffer);
}
// The argument is read as a string and dropped, so the call does no more than that read does, and
// the result is not written.
TESSARO_BUILTIN(F_qbAsm) { (void)Arg_GetString(args, 0); }

// ---------------------------------------------------------------------------
// Arrays

TESSARO_BUILTIN(F_array_length) {
  const RValue& v = args[0];
  RValue_SetReal(result, v.Kind() == VALUE_ARRAY && v.pArray ? v.pArray->m_length : 0);
}

TESSARO_BUILTIN(F_array_height_2d) {
  const RValue& v = args[0];
  // Gives the number of rows, and 0 when the argument count is not exactly 1 or the value is no
  // array.
  RValue_SetReal(result, argc == 1 && v.Kind() == VALUE_ARRAY && v.pArray ? v.pArray->m_length : 0);
}

TESSARO_BUILTIN(F_array_length_2d) {
  // Set first so that every early return below answers 0: no array, a row index out of range, or a
  // row that is not an array.
  RValue_SetReal(result, 0.0);
  const RValue& v = args[0];
  if (v.Kind() != VALUE_ARRAY || !v.pArray) return;
  const int32_t i = Arg_GetInt32(args, 1);
  if (i < 0 || i >= v.pArray->m_length) return;
  const RValue& row = v.pArray->m_items[i];
  if (row.Kind() == VALUE_ARRAY && row.pArray) RValue_SetReal(result, row.pArray->m_length);
}

TESSARO_BUILTIN(F_array_create) {
  const int32_t n = argc >= 1 ? Arg_GetInt32(args, 0) : 0;
  RefDynamicArrayOfRValue* a = Array_Create();
  MakeArrayValue(result, a);
  // By now the result already holds the new array, so a missing, zero or negative size gives an
  // empty array and no error.
  if (n < 1) return;
  Array_Resize(a, n);  // every element real 0
  if (argc < 2) return;
  for (int32_t i = n - 1; i >= 0; --i) RValue_Copy(&a->m_items[i], &args[1]);
  // One barrier is enough for all n slots, because they were all filled from the same argument.
  if (args[1].Kind() == VALUE_OBJECT) GC_WriteBarrier(a, args[1].pObj);
  else if (args[1].Kind() == VALUE_ARRAY) GC_WriteBarrier(a, args[1].pArray);
}

TESSARO_BUILTIN(F_array_copy) {
  if (argc != 5) return Error_Report("array_copy :: takes 5 arguments");
  RValue* dest = ArrayHolder(&args[0]);
  if (!dest || !dest->pArray) return Error_Report("array_copy :: argument 0 is not an array");
  RValue* src = ArrayHolder(&args[2]);
  if (!src || !src->pArray) return Error_Report("array_copy :: argument 2 is not an array");
  // The indices are widened to 64 bits so that the sums with k below can't overflow.
  const int64_t destIndex = Arg_GetInt32(args, 1);
  const int64_t srcIndex = Arg_GetInt32(args, 3);
  const int64_t length = Arg_GetInt32(args, 4);
  RefDynamicArrayOfRValue* s = src->pArray;
  // Only the k whose source element exists, from the last to the first.
  const int64_t first = srcIndex < 0 ? -srcIndex : 0;
  // Starting at first skips source positions below 0. With srcIndex -2 and length 5, first is 2
  // and k runs 4, 3, 2, which reads elements 2, 1 and 0. A length of 0 or less never enters the
  // loop.
  for (int64_t k = length - 1; k >= first; --k) {
    const int64_t from = srcIndex + k;
    if (from >= s->m_length) continue;
    const int64_t to = destIndex + k;
    // Past this limit the cast to int32_t below would no longer keep the value.
    if (to > INT32_MAX) continue;
    Array_ClearIndexError();
    Array_SetValue(dest, &s->m_items[from], static_cast<int32_t>(to));
  }
  // Drops what the last write may have recorded, so a destination index out of range stays silent
  // and can't surface in a later report.
  Array_ClearIndexError();
}

TESSARO_BUILTIN(F_array_equals) {
  if (argc != 2) return Error_Report("array_equals :: takes 2 arguments");
  if (args[0].Kind() != VALUE_ARRAY) return Error_Report("array_equals :: argument 0 is not an array");
  if (args[1].Kind() != VALUE_ARRAY) return Error_Report("array_equals :: argument 1 is not an array");
  // Null arrays get this far and count as empty. The answer is a bool, unlike the real 1 or 0 of
  // the type tests.
  RValue_SetBool(result, ArraysEqual(args[0].pArray, args[1].pArray));
}

TESSARO_BUILTIN(F_array_resize) {
  if (args[0].Kind() != VALUE_ARRAY || !args[0].pArray) return Error_Report("array_resize :: argument 0 is not an array");
  RefDynamicArrayOfRValue* a = args[0].pArray;
  if (a->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) return Error_Report("Unable to resize an immutable array");
  const int32_t n = Arg_GetInt32(args, 1);
  if (n < 0) return Error_Report("array_resize :: size %d is negative", n);
  if (n == a->m_length) return;
  if (n < a->m_length) {
    // Dropped elements are released now, so a later growth reads real 0 there.
    for (int32_t i = n; i < a->m_length; ++i) {
      RValue_Free(&a->m_items[i]);
      RValue_SetReal(&a->m_items[i], 0.0);
    }
    // Set after the loop, which still needs the old length as its bound. Going from 5 to 3
    // releases slots 3 and 4 and keeps the storage.
    a->m_length = n;
    return;
  }
  Array_Resize(a, n);
}

// The owner is global state and stays in force after the call returns.
TESSARO_BUILTIN(F_array_set_owner) { g_CurrentArrayOwner = Arg_GetInt64(args, 0); }

TESSARO_BUILTIN(F_array_get) {
  if (argc < 2) return Error_Report("array_get :: takes 2 arguments");
  RValue* holder = ArrayHolder(&args[0]);
  if (!holder) return Error_Report("array_get :: argument 0 is not an array %d(%08x)", args[0].Kind(), args[0].Kind());
  if (!holder->pArray) return Error_Report("array_get :: takes 2 arguments");
  const int32_t index = Arg_GetInt32(args, 1);
  // The optional third argument defaults to false and is passed on as the create flag.
  const bool create = argc > 2 && Arg_GetBool(args, 2);
  Array_ClearIndexError();
  RValue_GetIndexed(result, holder, index, create, false);
  ReportRange("array_get :: Index [%d] out of range [%d]");
}

namespace {
// array_set and its pre and post forms: 0 sets, 1 gives the value set, 2 the old value.
void Set1D(RValue* result, int32_t argc, RValue* args, int form, const char* name) {
  char text[96];
  if (argc != 3) {
    std::snprintf(text, sizeof text, "%s :: takes 3 arguments", name);
    return Error_Report("%s", text);
  }
  RValue* holder = ArrayHolder(&args[0]);
  if (!holder || !holder->pArray) {
    std::snprintf(text, sizeof text, "%s :: argument 0 is not an array", name);
    return Error_Report("%s", text);
  }
  const int32_t index = Arg_GetInt32(args, 1);
  if (form == 2) {
    // Must come before SetElement, which replaces the element.
    if (RValue* old = Array_GetForRead(holder, index)) RValue_Copy(result, old);
  }
  // The doubled percent signs survive this pass as %d, so the text becomes a format itself,
  // "array_set :: variable Index [%d] out of range [%d]", which ReportRange fills with index and
  // length.
  std::snprintf(text, sizeof text, "%s :: variable Index [%%d] out of range [%%d]", name);
  SetElement(holder, &args[2], index, text);
  if (form == 1) RValue_Copy(result, &args[2]);
}
}  // namespace

TESSARO_BUILTIN(F_array_set) { Set1D(result, argc, args, 0, "array_set"); }
TESSARO_BUILTIN(F_array_set_pre) { Set1D(result, argc, args, 1, "array_set_pre"); }
TESSARO_BUILTIN(F_array_set_post) { Set1D(result, argc, args, 2, "array_set_post"); }

TESSARO_BUILTIN(F_array_get_2D) {
  if (argc != 3) return Error_Report("array_get_2D :: takes 3 arguments");
  RValue* holder = ArrayHolder(&args[0]);
  if (!holder || !holder->pArray) return Error_Report("array_get_2D :: argument 0 is not an array");
  const int32_t i = Arg_GetInt32(args, 1);
  const int32_t j = Arg_GetInt32(args, 2);
  RValue row;
  RValue_SetUndefined(&row);
  {
    // The block ends the owner scope right after the row is fetched; the report and the column
    // read run outside it.
    ArrayOwnerScope owner(holder->pArray->m_owner);
    Array_ClearIndexError();
    RValue_GetIndexed(&row, holder, i, false, false);
  }
  ReportRange("array_get_2d :: variable Index [%d] out of range [%d]");
  if (row.Kind() != VALUE_ARRAY || !row.pArray) {
    // The local row may hold a value of its own, so it is released on this path as well as on the
    // normal one.
    RValue_Free(&row);
    return Error_Report("array_get_2D :: first referenced entry is not an array");
  }
  Array_ClearIndexError();
  RValue_GetIndexed(result, &row, j, false, false);
  // The row can go before the report, because the index and length are kept in the global record
  // and not in the row.
  RValue_Free(&row);
  ReportRange("array_get_2d :: variable Index [%d] out of range [%d]");
}

TESSARO_BUILTIN(F_array_set_2D) {
  static const Array2DTexts texts = {"array_set_2d :: takes 4 arguments", "array_set_2d :: argument 0 is not an array",
                                     "array_set_2D :: first referenced entry is not an array",
                                     "array_set_2d :: variable Index [%d] out of range [%d]"};
  Set2D(result, argc, args, 0, texts);
}
TESSARO_BUILTIN(F_array_set_2D_pre) {
  static const Array2DTexts texts = {"array_set_2d_pre :: takes 4 arguments",
                                     "array_set_2d_pre :: argument 0 is not an array",
                                     "array_set_2D_pre :: first referenced entry is not an array",
                                     "array_set_2d_pre :: variable Index [%d] out of range [%d]"};
  Set2D(result, argc, args, 1, texts);
}
TESSARO_BUILTIN(F_array_set_2D_post) {
  static const Array2DTexts texts = {"array_set_2d_post :: takes 4 arguments",
                                     "array_set_2d_post :: argument 0 is not an array",
                                     "array_set_2D_post :: first referenced entry is not an array",
                                     "array_set_2d_post :: variable Index [%d] out of range [%d]"};
  Set2D(result, argc, args, 2, texts);
}

}  // namespace math_family

// Returns a block of its own that the caller must release with MEM_FREE. It is cut to the text's
// size, so the working buffer of 256 or more bytes is not kept alive.
char* RValue_ToNewText(const RValue* value) {
  int capacity = 256;
  char* buffer = static_cast<char*>(MEM_ALLOC(size_t(capacity)));
  buffer[0] = '\0';
  char* pos = buffer;
  RValue_ToText(&pos, &buffer, &capacity, value);
  const size_t n = static_cast<size_t>(pos - buffer);
  char* out = static_cast<char*>(MEM_ALLOC(n + 1));
  // The extra byte carries the terminator that stands at pos. For empty text n is 0 and just that
  // byte is copied.
  std::memcpy(out, buffer, n + 1);
  MEM_FREE(buffer);
  return out;
}
