// UTF-16 copies of texts: the String methods of the library count and index
// UTF-16 code units, so a String object keeps, beside its UTF-8 text, a copy
// made once when the object is built. Also the UTF-8 decoding step the
// library uses wherever it walks text by code points.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

// What a script object may own through a pointer property whose flag word
// has bit 3 set: released through its virtual destructor.
using COwnedObject = OwnedPointer;

class C_UTF16String : public COwnedObject {
 public:
  // The copy of a NUL-terminated UTF-8 text (null counts as empty).
  explicit C_UTF16String(const char* utf8);
  ~C_UTF16String() override;
  C_UTF16String(const C_UTF16String&) = delete;
  C_UTF16String& operator=(const C_UTF16String&) = delete;

  // The first position at or after start where the needle's code units
  // occur, or -1; an empty needle gives min(start, length).
  int32_t IndexOf(const C_UTF16String& needle, int32_t start) const;

  uint16_t* m_data = nullptr;  // m_length code units, no terminator
  int32_t m_length = 0;
};

// Decodes the code point at the cursor and moves the cursor past it; 0 at
// the end of the text (the cursor then stays on the terminator).
uint32_t JS_UTF8_NextCodePoint(const char** cursor);
