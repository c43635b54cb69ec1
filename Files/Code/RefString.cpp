// String records, TextBuffer growth and the temporary string arena.
#include "Files/Code/RefString.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "Files/Code/Error.h"
#include "Platform/MemoryManager.h"

// Builds and frees the string records values point to, grows text in TextBuffer and hands out
// short-lived text from an arena. A record and its bytes are one memory block: the text starts
// right behind the header, so freeing the record frees both, and a negative length counts as zero.
// RefString_Make and RefString_Join fill that room, and RValue_SetRefString hands the finished
// record and its one reference to a value. Text built in steps grows in a TextBuffer first and is
// then copied into a record.
RefString* RefString_Alloc(int32_t n) {
  if (n < 0) n = 0;
  void* block = MEM_ALLOC(sizeof(RefString) + static_cast<size_t>(n) + 1);
  auto* s = static_cast<RefString*>(block);
  s->m_pString = reinterpret_cast<char*>(s + 1);
  s->m_pString[n] = '\0';
  s->m_refCount = 1;
  s->m_size = n;
  return s;
}

RefString* RefString_Make(const char* text, int32_t n) {
  RefString* s = RefString_Alloc(n);
  if (n > 0) std::memcpy(s->m_pString, text, static_cast<size_t>(n));
  return s;
}

namespace {
// A record with its text in its own block, as RefString_Alloc lays it out.
struct AsciiRecord {
  RefString record;
  char text[2];
};
// Starting at 1073741824 keeps releases from reaching zero, which would pass part of a static
// table to MEM_FREE.
constexpr int32_t kSharedCount = int32_t(1) << 30;
struct AsciiTable {
  AsciiRecord entries[128];
  AsciiTable() {
    for (int c = 0; c < 128; ++c) {
      AsciiRecord& e = entries[c];
      e.text[0] = static_cast<char>(c);
      e.text[1] = '\0';
      e.record.m_pString = e.text;
      e.record.m_refCount = kSharedCount;
      e.record.m_size = 1;
    }
  }
};
static_assert(offsetof(AsciiRecord, text) == sizeof(RefString));
}  // namespace

RefString* RefString_OfAscii(unsigned char c) {
  static AsciiTable table;
  // The mask keeps the index inside the table but would turn byte 200 into 72, so callers test for
  // below 128 first.
  RefString* const s = &table.entries[c & 127].record;
  RefString_AddRef(s);
  return s;
}

RefString* RefString_Join(const RefString* a, const RefString* b) {
  const int32_t n1 = a ? a->m_size : 0, n2 = b ? b->m_size : 0;
  RefString* s = RefString_Alloc(n1 + n2);
  if (n1) std::memcpy(s->m_pString, a->m_pString, static_cast<size_t>(n1));
  if (n2) std::memcpy(s->m_pString + n1, b->m_pString, static_cast<size_t>(n2));
  return s;
}

void RefString_FreeRecord(RefString* s) {
  s->m_pString = nullptr;
  s->m_size = 0;
  MEM_FREE(s);
}

void RValue_SetRefString(RValue* v, RefString* s) {
  // The old content goes first, so if the value already holds s, the caller needs a reference of
  // its own to hand over.
  RValue_Free(v);
  v->v64 = 0;
  v->pRefString = s;
  v->flags = 0;
  v->kind = VALUE_STRING;
}

void RValue_SetStringN(RValue* v, const char* text, int32_t n) {
  if (n == 1 && text && static_cast<unsigned char>(text[0]) < 128) return RValue_SetRefString(v, RefString_OfAscii(text[0]));
  // The copy is made before the old content is released, so text may point into the string the
  // value holds now.
  RefString* s = RefString_Make(text, text ? n : 0);
  if (!text) s->m_pString = nullptr;  // a null text gives a record with no text
  RValue_SetRefString(v, s);
}

void RValue_SetString(RValue* v, const char* text) {
  RValue_SetStringN(v, text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
}

void RValue_AssignString(RValue* v, const char* text) { RValue_SetString(v, text); }

void RValue_RepeatString(RValue* countAndResult, const RValue* text) {
  // The count is read before the same value is overwritten with the result. A count of zero or
  // less, or a second value without text, gives an empty string.
  const int32_t n = RValue_ToInt32(countAndResult);
  TextBuffer built;
  if (n > 0 && text->Kind() == VALUE_STRING && text->pRefString && text->pRefString->m_pString) {
    const RefString* s = text->pRefString;
    for (int32_t i = 0; i < n; ++i) built.Append(s->m_pString, s->m_size);
  }
  RValue_SetStringN(countAndResult, built.Text(), built.m_length);
  built.Free();
}

// ---------------------------------------------------------------------------

char* TextBuffer::Reserve(int32_t n) {
  // The extra 1 is the terminator: capacity 15 with length 10 leaves room for 4 bytes.
  if (m_capacity - m_length - 1 < n) {
    const int64_t need = static_cast<int64_t>(m_length) + n;
    int64_t cap = m_capacity == 0 ? static_cast<int64_t>(n) * 3 / 2 : static_cast<int64_t>(m_capacity) * 3 / 2;
    // An empty buffer asked for 10 bytes gets 15. Asked for 10 more at length 10, it grows to 22,
    // enough for the 20 needed.
    if (cap < need) cap = need * 3 / 2;
    if (cap < need + 1) cap = need + 1;  // always room for the terminator
    if (cap > INT32_MAX) cap = INT32_MAX;
    char* block = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(cap)));
    if (m_data) {
      std::memcpy(block, m_data, static_cast<size_t>(m_length) + 1);
      MEM_FREE(m_data);
    } else {
      block[0] = '\0';
    }
    m_data = block;
    m_capacity = static_cast<int32_t>(cap);
  }
  return m_data + m_length;
}

void TextBuffer::Append(const char* text, int32_t n) {
  if (text == nullptr || n <= 0) return;
  // Growing frees the old block, so text must not point into this buffer.
  char* at = Reserve(n);
  std::memcpy(at, text, static_cast<size_t>(n));
  m_length += n;
  m_data[m_length] = '\0';
}

void TextBuffer::Append(const char* text) {
  if (text) Append(text, static_cast<int32_t>(std::strlen(text)));
}

void TextBuffer::Free() {
  MEM_FREE(m_data);
  m_data = nullptr;
  m_capacity = 0;
  m_length = 0;
}

void RValue_ToStringForConcat(TextBuffer* out, const RValue* v) {
  if (v->Kind() == VALUE_UNDEFINED) {
    Error_Report("unable to add undefined to a string");
    return;
  }
  int cap = 256;
  char* scratch = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(cap)));
  scratch[0] = '\0';
  char* pos = scratch;
  try {
    // Growth may move the block, so its address is passed too, and the length is taken from both
    // pointers afterwards.
    RValue_ToText(&pos, &scratch, &cap, v);
  } catch (...) {
    MEM_FREE(scratch);
    throw;
  }
  out->Append(scratch, static_cast<int32_t>(pos - scratch));
  MEM_FREE(scratch);
}

// ---------------------------------------------------------------------------
// Temporary string arena. Blocks are chained so that a text handed out stays
// where it is until the reset; a reset folds the chain into one block big
// enough for the whole of the last round, so a steady state uses one block.

namespace {
struct ArenaBlock {
  ArenaBlock* prev;
  size_t capacity;
  size_t used;
  // text bytes follow
  char* Data() { return reinterpret_cast<char*>(this + 1); }
};

ArenaBlock* s_arena = nullptr;  // newest block
size_t s_arenaRound = 0;        // bytes handed out since the last reset

ArenaBlock* NewArenaBlock(size_t capacity, ArenaBlock* prev) {
  auto* b = static_cast<ArenaBlock*>(MEM_ALLOC(sizeof(ArenaBlock) + capacity));
  b->prev = prev;
  b->capacity = capacity;
  b->used = 0;
  return b;
}
}  // namespace

char* TempString_Alloc(size_t n) {
  if (s_arena == nullptr || s_arena->capacity - s_arena->used < n) {
    size_t cap = s_arena ? s_arena->capacity * 3 / 2 : 0;
    // A first request for 100 bytes makes a block of 166. A second leaves its last 66 unused and
    // adds one of 249.
    if (cap < n) cap = n * 3 / 2 + 16;
    s_arena = NewArenaBlock(cap, s_arena);
  }
  char* p = s_arena->Data() + s_arena->used;
  s_arena->used += n;
  s_arenaRound += n;
  return p;
}

void TempString_Reset() {
  if (s_arena == nullptr) return;
  if (s_arena->prev != nullptr) {
    size_t total = 0;
    // The sum is taken before TempString_Term frees the chain: blocks of 166 and 249 become one of
    // 415.
    for (ArenaBlock* b = s_arena; b; b = b->prev) total += b->capacity;
    TempString_Term();
    s_arena = NewArenaBlock(total, nullptr);
  }
  s_arena->used = 0;
  s_arenaRound = 0;
}

size_t TempString_Used() { return s_arenaRound; }

void TempString_Term() {
  while (s_arena) {
    // The link lies inside the block, so it is read before the block is freed.
    ArenaBlock* prev = s_arena->prev;
    MEM_FREE(s_arena);
    s_arena = prev;
  }
  s_arenaRound = 0;
}
