// Invariants of the engine's own bookkeeping (pool indices, stack depths,
// handles): what the code around them guarantees, never what a data file, a
// script or the system can make false (those are checked and reported where
// they are read). TESSARO_ASSERT checks the condition in debug builds (NDEBUG
// off) and in the builds that run the tests, the sanitizers or the fuzz
// targets (TESSARO_ASSERTS, set by the build); a failed check names the
// condition and its place on standard error and aborts. Elsewhere the
// condition is not evaluated, and the code after it keeps its own safe path.
#pragma once

#if !defined(NDEBUG) || defined(TESSARO_ASSERTS)
#define TESSARO_ASSERTS_ON 1
#else
#define TESSARO_ASSERTS_ON 0
#endif

[[noreturn]] void Assert_Fail(const char* condition, const char* file, int line);

#if TESSARO_ASSERTS_ON
#define TESSARO_ASSERT(condition)                                            \
  (__builtin_expect(static_cast<bool>(condition), 1) ? static_cast<void>(0) \
                                                     : Assert_Fail(#condition, __FILE__, __LINE__))
#else
#define TESSARO_ASSERT(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))
#endif
