// Hot paths of values: copy/release by kind, comparison, arithmetic,
// concatenation, element reads and copy-on-write writes, argument readers.
#include <benchmark/benchmark.h>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Operators.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"

namespace {

// Times basic value operations in isolation: operands are built before the timed loop, and results
// pass through DoNotOptimize so the compiler cannot drop the work. MakeArray and MakeKind supply
// the operands. Arrays are released through their own Free, as their release is the collector's
// work in the engine, while strings go through RValue_Free.
RValue MakeArray(int n) {
  RValue v;
  RValue_SetUndefined(&v);
  // The first write turns the undefined value into an array and later ones extend it index by
  // index. With n of 0 the value stays undefined, so callers that use pArray need n of at least 1.
  for (int i = 0; i < n; ++i) RValue_SetReal(Array_GetForWrite(&v, i), i);
  return v;
}

RValue MakeKind(int kind) {
  RValue v;
  switch (kind) {
    case VALUE_STRING:
      RValue_SetUndefined(&v);
      RValue_SetString(&v, "a string value");
      break;
    case VALUE_ARRAY: v = MakeArray(4); break;
    case VALUE_INT32: RValue_SetInt32(&v, 7); break;
    case VALUE_INT64: RValue_SetInt64(&v, 7); break;
    case VALUE_PTR:
      // Any address will do: nothing here dereferences it, and it must not be followed once this
      // function has returned.
      v.ptr = &v;
      v.flags = 0;
      v.kind = VALUE_PTR;
      break;
    // Kinds without a case, VALUE_REAL among them, give the real 2.5.
    default: RValue_SetReal(&v, 2.5); break;
  }
  return v;
}

void BM_CopyRelease(benchmark::State& state) {
  RValue src = MakeKind(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    RValue dst;
    RValue_Copy(&dst, &src);
    benchmark::DoNotOptimize(dst);
    // Pairs with the copy, so nothing it holds builds up over the iterations.
    RValue_Free(&dst);
  }
  state.SetLabel(RValue_KindName(&src));
  if (src.Kind() == VALUE_ARRAY) src.pArray->Free(false);
  else RValue_Free(&src);
}
BENCHMARK(BM_CopyRelease)->Arg(VALUE_REAL)->Arg(VALUE_INT32)->Arg(VALUE_INT64)->Arg(VALUE_PTR)->Arg(VALUE_STRING)->Arg(VALUE_ARRAY);

void BM_AssignReal(benchmark::State& state) {
  RValue a = RValue_MakeReal(1), b = RValue_MakeReal(2);
  for (auto _ : state) {
    RValue_Assign(&a, &b);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_AssignReal);

void BM_CompareRealReal(benchmark::State& state) {
  // In doubles 0.1 + 0.2 is 0.30000000000000004, about 5.6e-17 above 0.3, so exact equality would
  // not settle this comparison.
  RValue a = RValue_MakeReal(0.1 + 0.2), b = RValue_MakeReal(0.3);
  for (auto _ : state) {
    // Makes the compiler treat a as changed, so the comparison cannot be folded or lifted out of
    // the loop.
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(RValue_Compare(&a, &b, g_MathEpsilon, false));
  }
}
BENCHMARK(BM_CompareRealReal);

void BM_CompareRealInt32(benchmark::State& state) {
  RValue a = RValue_MakeReal(3.0), b;
  RValue_SetInt32(&b, 3);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(RValue_Compare(&a, &b, g_MathEpsilon, false));
  }
}
BENCHMARK(BM_CompareRealInt32);

void BM_CompareStringString(benchmark::State& state) {
  RValue a, b;
  RValue_SetUndefined(&a);
  RValue_SetUndefined(&b);
  // The strings differ only in their twelfth and last character, so the first eleven cannot decide
  // the order.
  RValue_SetString(&a, "player_score");
  RValue_SetString(&b, "player_scorf");
  for (auto _ : state) benchmark::DoNotOptimize(RValue_Compare(&a, &b, g_MathEpsilon, false));
  RValue_Free(&a);
  RValue_Free(&b);
}
BENCHMARK(BM_CompareStringString);

void BM_AddRealReal(benchmark::State& state) {
  RValue a = RValue_MakeReal(1), b = RValue_MakeReal(0.5);
  for (auto _ : state) {
    // a carries over (1.5, 2, 2.5 and so on), so each addition depends on the one before.
    a += b;
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_AddRealReal);

void BM_BinaryAddRealReal(benchmark::State& state) {
  RValue a = RValue_MakeReal(1), b = RValue_MakeReal(0.5);
  for (auto _ : state) {
    RValue r = a + b;
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_BinaryAddRealReal);

void BM_ConcatStrings(benchmark::State& state) {
  RValue a, b;
  RValue_SetUndefined(&a);
  RValue_SetUndefined(&b);
  RValue_SetString(&a, "Score: ");
  RValue_SetString(&b, "12345");
  for (auto _ : state) {
    RValue r = a + b;
    benchmark::DoNotOptimize(r);
    RValue_Free(&r);
  }
  RValue_Free(&a);
  RValue_Free(&b);
}
BENCHMARK(BM_ConcatStrings);

void BM_ArrayRead(benchmark::State& state) {
  RValue arr = MakeArray(64);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Array_GetForRead(&arr, i));
    // Wraps 63 back to 0; the mask works because the array has 64 elements, a power of two.
    i = (i + 1) & 63;
  }
  arr.pArray->Free(false);
}
BENCHMARK(BM_ArrayRead);

void BM_ArrayReadElement(benchmark::State& state) {
  RValue arr = MakeArray(64);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RValue_ReadElement(&arr, i));
    i = (i + 1) & 63;
  }
  arr.pArray->Free(false);
}
BENCHMARK(BM_ArrayReadElement);

// The owner writing in place (no copy).
void BM_ArrayWriteInPlace(benchmark::State& state) {
  RValue arr = MakeArray(64);
  int i = 0;
  for (auto _ : state) {
    RValue* e = Array_GetForWrite(&arr, i);
    RValue_SetReal(e, i);
    i = (i + 1) & 63;
  }
  arr.pArray->Free(false);
}
BENCHMARK(BM_ArrayWriteInPlace);

// A foreign write to a shared array: the whole array is copied first. The
// time includes freeing the copy (the collector's work in the engine).
void BM_ArrayCopyOnWrite(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  RValue shared = MakeArray(n);
  // Owner 1 here against owner 2 in the scope below is what makes the write count as foreign.
  shared.pArray->m_owner = 1;
  ArrayOwnerScope owner(2);
  for (auto _ : state) {
    RValue mine;
    RValue_Copy(&mine, &shared);
    RValue_SetReal(Array_GetForWrite(&mine, 0), 5);
    benchmark::DoNotOptimize(mine);
    // After the write, mine holds its own copy, so this leaves the shared array intact for the
    // next iteration.
    mine.pArray->Free(false);
  }
  shared.pArray->Free(false);
}
BENCHMARK(BM_ArrayCopyOnWrite)->Arg(16)->Arg(256);

void BM_ArgGetReal(benchmark::State& state) {
  RValue args[2] = {RValue_MakeReal(1.5), RValue_MakeReal(2)};
  for (auto _ : state) {
    benchmark::DoNotOptimize(args[0]);
    benchmark::DoNotOptimize(Arg_GetReal(args, 0) + Arg_GetInt32(args, 1));
  }
}
BENCHMARK(BM_ArgGetReal);

void BM_ArgGetStringOfNumber(benchmark::State& state) {
  RValue args[1] = {RValue_MakeReal(12.5)};
  int calls = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Arg_GetString(args, 0));
    // Resetting once per 1000 calls bounds the temporary strings and spreads the cost of the reset
    // thinly.
    if (++calls == 1000) {
      TempString_Reset();
      calls = 0;
    }
  }
  TempString_Reset();
}
BENCHMARK(BM_ArgGetStringOfNumber);

void BM_RealToText(benchmark::State& state) {
  // Argument 0 times a whole number, 1 a number with a fraction.
  RValue v = RValue_MakeReal(state.range(0) ? 3.25 : 42.0);
  TextBuffer tb;
  for (auto _ : state) {
    // Starts the text at the front again, so the buffer is reused instead of growing.
    tb.m_length = 0;
    RValue_ToText(&tb, &v);
    benchmark::DoNotOptimize(tb.m_data);
  }
  tb.Free();
}
BENCHMARK(BM_RealToText)->Arg(0)->Arg(1);

}  // namespace
