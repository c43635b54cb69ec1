// Reference-counted string records, the growable TextBuffer and the
// temporary string arena from which argument readers hand out texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Code/RValue.h"

// A record whose text block holds n + 1 bytes (n filled by the caller, the
// terminator already written), length n, refcount 1. The text lives in the
// record's own block: never free or replace m_pString.
RefString* RefString_Alloc(int32_t n);
// A record holding a copy of n bytes of text (n may be 0; text may be null when n is 0).
RefString* RefString_Make(const char* text, int32_t n);
// A reference to the shared record of the one-byte text c (c below 128): one
// record a byte, made once and never freed (its count starts far above what
// references can bring down). Records are never written once made, so a
// shared one is the same to every holder as a fresh copy.
RefString* RefString_OfAscii(unsigned char c);

// A new record (refcount 1) holding a's text followed by b's: one block of
// the joined size, each text copied once. A null record is an empty text.
RefString* RefString_Join(const RefString* a, const RefString* b);

void RefString_FreeRecord(RefString* s);

// Refcount - 1 as one atomic step; the last release frees text and record.
// Returns null, which the caller stores in the value's payload. (Two threads
// releasing the same record never both see the last reference.)
inline RefString* RefString_Release(RefString* s) {
  if (s && __atomic_sub_fetch(&s->m_refCount, 1, __ATOMIC_ACQ_REL) == 0) RefString_FreeRecord(s);
  return nullptr;
}

inline void RefString_AddRef(RefString* s) { ++s->m_refCount; }

// Makes the value a VALUE_STRING holding a copy of the text (old content released).
void RValue_SetString(RValue* v, const char* text);
// The same with an explicit byte count.
void RValue_SetStringN(RValue* v, const char* text, int32_t n);
// Makes the value a VALUE_STRING holding the record (takes over one reference).
void RValue_SetRefString(RValue* v, RefString* s);
void RValue_AssignString(RValue* v, const char* text);
// The first value becomes the second value's text repeated RValue_ToInt32(first) times.
void RValue_RepeatString(RValue* countAndResult, const RValue* text);

// Growable text {data, capacity, length}; data is null before the first append.
struct TextBuffer {
  char* m_data = nullptr;
  int32_t m_capacity = 0;
  int32_t m_length = 0;

  // Room for n more bytes (plus terminator); returns the write position.
  char* Reserve(int32_t n);
  void Append(const char* text);
  void Append(const char* text, int32_t n);
  void Free();
  const char* Text() const { return m_data ? m_data : ""; }
};

// Appends the value's text form; undefined is refused with
// "unable to add undefined to a string".
void RValue_ToStringForConcat(TextBuffer* out, const RValue* v);

// n bytes from the temporary string arena, valid until the next reset. Texts
// handed out earlier never move: the arena chains blocks.
char* TempString_Alloc(size_t n);
// Empties the arena: blocks added since the last reset are merged into one.
// Called at the start of every main-loop iteration, by the interpreter after
// every built-in call it makes and when it leaves a code entry; built-in calls
// made by the compiled game do not empty it.
void TempString_Reset();
// Bytes handed out since the last reset (for tests and diagnostics).
size_t TempString_Used();
// Frees every block of the arena (tear-down).
void TempString_Term();
