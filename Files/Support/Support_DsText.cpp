/*
 * Turns ds containers into hex text and back. A writer puts a marker, the sizes and then the
 * values into a stream, and the matching ReadText takes them out in the same order, so a change on
 * one side needs its twin on the other. The marker and the legacy flag choose how values are
 * coded. Except for maps, a reader gathers all values in a Record before it clears the container,
 * so a refused text leaves the old contents in place. Counts and array lengths are compared with
 * the bytes left before memory is set aside for them.
 */
#include "Files/Support/Support_DsText.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/RefString.h"
#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsQueues.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// ---------------------------------------------------------------------------
// Writing

struct ValueWriter {
  CStream* stream;
  std::vector<const RefDynamicArrayOfRValue*> path;  // the arrays being written

  void Write(const RValue* v) {
    // The mask drops the marks above the kind, so a value marked as a nested list or map is
    // written as a plain number and loses its mark in the text.
    const uint32_t kind = v->kind & KIND_MASK;
    if (kind == VALUE_ARRAY && v->pArray && !Enter(v->pArray)) {
      g_ReleaseConsole->Output("Attempting to WriteValue for an array that holds itself or nests too deep\n");
      // Undefined is a kind word without payload, so the refused array still takes up one complete
      // value and the reader stays in step.
      stream->WriteInt32(VALUE_UNDEFINED);
      return;
    }
    stream->WriteInt32(static_cast<int32_t>(kind));
    switch (kind) {
      case VALUE_REAL:
      case VALUE_BOOL:
      case VALUE_PTR:
      case VALUE_INT64:
        stream->WriteInt64(v->v64);
        break;
      case VALUE_STRING:
        stream->WriteString(RValue_GetString(v));
        break;
      case VALUE_ARRAY: {
        const RefDynamicArrayOfRValue* a = v->pArray;
        // A missing array is written as an array of length 0. It was not entered in the path,
        // hence the test before pop_back.
        const int32_t n = a ? a->m_length : 0;
        stream->WriteInt32(n);
        for (int32_t i = 0; i < n; i++) Write(&a->m_items[i]);
        if (a) path.pop_back();
        break;
      }
      case VALUE_UNDEFINED:
        break;
      case VALUE_INT32:
        stream->WriteInt32(v->v32);
        break;
      default:
        // The kind word is already in the stream and no payload follows; the reader's default case
        // likewise reads nothing more for such a kind.
        g_ReleaseConsole->Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int>(v->kind));
        break;
    }
  }

  // Only arrays that enclose the current one count as a cycle, so one array held twice side by
  // side is written twice. The depth limit matches the reader's: the deepest array let through
  // here has DS_TEXT_MAX_DEPTH - 1 arrays around it, which ReadArray still accepts.
  bool Enter(const RefDynamicArrayOfRValue* a) {
    if (path.size() >= static_cast<size_t>(DS_TEXT_MAX_DEPTH)) return false;
    if (std::find(path.begin(), path.end(), a) != path.end()) return false;
    path.push_back(a);
    return true;
  }
};

// Writes marker and fields through `fields`, then hands back the hex text.
template <typename Fields>
char* WriteRecord(int32_t marker, Fields fields) {
  // The callback gets the stream for the sizes and the writer for the values; both use the same
  // stream, so its calls fix the order of the record.
  CStream stream;
  stream.WriteInt32(marker);
  ValueWriter writer{&stream, {}};
  fields(stream, writer);
  return stream.ToHex();
}

// ---------------------------------------------------------------------------
// Reading

// The fewest bytes one value takes in a coding: its kind, and for the legacy
// coding a real and a string length as well.
uint64_t MinValueBytes(int32_t coding) { return coding == DS_CODING_LEGACY ? 16 : 4; }

// Reads one value at a time in the chosen coding. Read gives false only when an array is refused;
// an unsupported kind becomes undefined and reading goes on. After a false, out may hold a
// half-filled array, which the caller has to release.
struct ValueReader {
  CStream* stream;
  int32_t coding;
  const char* refusal = nullptr;

  bool Read(RValue* out, int32_t depth) {
    // Whatever out held is released first, so it must be a valid value on entry, never raw memory.
    RValue_Free(out);
    RValue_SetUndefined(out);
    const int32_t word = stream->ReadInteger();
    if (coding == DS_CODING_LEGACY) {
      stream->ReadDouble();
      ReadString(out, true);
      return true;
    }
    // A kind word with bits above the kind (such as the nesting marks) names
    // no kind that a writer produces.
    const uint32_t kind = static_cast<uint32_t>(word) <= KIND_MASK ? static_cast<uint32_t>(word) : VALUE_UNSET;
    // In the old coding only reals, strings and arrays have a payload. For the other kinds the
    // kind word is the whole value, so nothing more may be read here.
    if (coding == DS_CODING_OLD) {
      switch (kind) {
        case VALUE_REAL: RValue_SetReal(out, stream->ReadDouble()); return true;
        case VALUE_STRING: ReadString(out, true); return true;
        case VALUE_ARRAY: return ReadArray(out, depth);
        // Kinds whose zero payload is a value of its own; any other kind
        // (those that carry a pointer, or none at all) stays undefined.
        case VALUE_UNDEFINED:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_NULL:
        case VALUE_BOOL:
          out->kind = kind;
          return true;
        default:
          return true;
      }
    }
    switch (kind) {
      case VALUE_REAL:
      case VALUE_BOOL:
        out->v64 = stream->ReadInt64();
        out->kind = kind;
        return true;
      case VALUE_STRING:
        ReadString(out, false);
        return true;
      case VALUE_ARRAY:
        return ReadArray(out, depth);
      case VALUE_UNDEFINED:
        return true;
      case VALUE_INT32:
        RValue_SetInt32(out, stream->ReadInteger());
        return true;
      case VALUE_INT64:
        RValue_SetInt64(out, stream->ReadInt64());
        return true;
      default:
        // Pointers included: an address from a text would point anywhere.
        if (kind == VALUE_PTR) stream->ReadInt64();
        // The message shows the word as it was read, since kind is already replaced when the word
        // has higher bits set.
        g_ReleaseConsole->Output("Attempting to ReadValue for unsupported type %d\n", word);
        return true;
    }
  }

  // A string field; a length of 0 or less gives the empty string (or, for
  // the older coding, a string without text).
  void ReadString(RValue* out, bool withoutTextWhenEmpty) {
    const int32_t length = stream->Remaining() >= 4 ? stream->ReadInteger() : 0;
    if (length <= 0) {
      RValue_SetString(out, withoutTextWhenEmpty ? nullptr : "");
      return;
    }
    // The length comes from the text, so it is cut to the bytes left: a length of 10 with 6 bytes
    // remaining takes 6.
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(length), stream->Remaining());
    const char* text = reinterpret_cast<const char*>(stream->GetData() + stream->GetPosition());
    RValue_SetStringN(out, text, static_cast<int32_t>(strnlen(text, static_cast<size_t>(n))));
    // The position moves by the whole field and not by the text found in it. A field of length 5
    // holding "ab", a zero byte and two more bytes gives "ab", and the next value starts after all
    // five.
    stream->Seek(static_cast<int32_t>(n), 1);
  }

  bool ReadArray(RValue* out, int32_t depth) {
    const int32_t length = stream->ReadInteger();
    if (depth >= DS_TEXT_MAX_DEPTH) return Refuse("arrays nested too deep");
    // Checked before the array is resized, so a false length reserves no memory. With 40 bytes
    // left in the current coding, at most 10 elements are accepted.
    if (length < 0 || static_cast<uint64_t>(length) > stream->Remaining() / MinValueBytes(coding))
      return Refuse("an array length larger than the data");
    RefDynamicArrayOfRValue* a = Array_Create();
    // out takes the array before any element is read, so when an element is refused the caller
    // releases the partial array by freeing out.
    out->pArray = a;
    out->flags = 0;
    out->kind = VALUE_ARRAY;
    Array_Resize(a, length);
    // Reading elements can create further arrays, so this one is rooted until they are all in
    // place, and each nested array is reported through the write barrier.
    GCRootScope root(a);
    for (int32_t i = 0; i < length; i++) {
      if (!Read(&a->m_items[i], depth + 1)) return false;
      if (a->m_items[i].Kind() == VALUE_ARRAY && a->m_items[i].pArray)
        GC_WriteBarrier(a, a->m_items[i].pArray);
    }
    return true;
  }

  bool Refuse(const char* why) {
    // The first reason is kept for the message. The false result is passed straight up through the
    // nested reads.
    if (!refusal) refusal = why;
    return false;
  }

  // True when n values can fit in what remains.
  bool Fits(int64_t n) const {
    // Dividing the bytes left avoids a product that could overflow. In the legacy coding, 40 bytes
    // hold at most 40 / 16 = 2 values.
    return n >= 0 && static_cast<uint64_t>(n) <= stream->Remaining() / MinValueBytes(coding);
  }
};

// Values read ahead of the container's change: released unless taken over.
struct ReadValues {
  std::vector<RValue> values;
  ~ReadValues() {
    for (RValue& v : values) RValue_Free(&v);
  }
  bool ReadAll(ValueReader& reader, int64_t n) {
    values.resize(static_cast<size_t>(n));
    // Every slot gets a valid value before the first read, because Read frees its target and the
    // destructor frees all slots even when reading stops halfway.
    for (RValue& v : values) RValue_SetUndefined(&v);
    for (RValue& v : values)
      if (!reader.Read(&v, 0)) return false;
    return true;
  }
};

// Opens a record: the stream holds the decoded text, the marker has been
// checked and the coding chosen.
struct Record {
  CStream stream;
  // The reader keeps the address of this record's own stream, so a Record must stay where it was
  // made and not be copied or moved.
  ValueReader reader{&stream, DS_CODING_CURRENT};
  ReadValues read;

  bool Open(const char* text, int32_t marker, bool legacy) {
    if (!text) return false;
    stream.FromHex(text);
    const int32_t found = stream.ReadInteger();
    // Two markers are accepted for each container: the current one, and the one just below it for
    // the old coding. The legacy flag overrides both.
    if (found != marker && found != marker - 1) return false;
    reader.coding = legacy ? DS_CODING_LEGACY : (found == marker - 1 ? DS_CODING_OLD : DS_CODING_CURRENT);
    return true;
  }

  // Reads n values when they can fit; otherwise reports the refusal.
  bool Values(int64_t n) {
    // The count is tested before ReadAll sizes its vector by it. Both failures end in the same
    // message, with the reader's reason when it has one.
    if (!reader.Fits(n)) reader.Refuse("a count that the data cannot hold");
    else if (read.ReadAll(reader, n)) return true;
    g_ReleaseConsole->Output("Unable to read ds text: %s\n", reader.refusal ? reader.refusal : "damaged data");
    return false;
  }

  bool Refuse(const char* why) {
    g_ReleaseConsole->Output("Unable to read ds text: %s\n", why);
    return false;
  }

  RValue* At(size_t i) { return &read.values[i]; }
};

// Stores a read value into a slot with the storing steps.
template <typename Container>
void StoreRead(RValue* slot, const RValue* value, Container* c, int32_t kind) {
  DS_Store(slot, value, &c->m_proxy, kind, c);
}

RValue* NewSlots(int32_t n) {
  // No block is made for 0 values; the container then has a null array with capacity 0, as a new
  // one has.
  return n > 0 ? static_cast<RValue*>(MEM_ALLOC_CLEAR(sizeof(RValue) * static_cast<size_t>(n))) : nullptr;
}

}  // namespace

// Writes the bare value, with no marker, into the caller's stream; DS_CODING_CURRENT is the coding
// that reads it back.
void DS_WriteValue(CStream* stream, const RValue* value) {
  ValueWriter writer{stream, {}};
  writer.Write(value);
}

bool DS_ReadValue(RValue* out, CStream* stream, int32_t coding) {
  ValueReader reader{stream, coding};
  // On a refusal nothing is printed and the stream stays where reading stopped. out is cleared so
  // that no half-read array reaches the caller.
  if (reader.Read(out, 0)) return true;
  RValue_Free(out);
  RValue_SetUndefined(out);
  return false;
}

// ---------------------------------------------------------------------------
// Writers

char* CDS_List::WriteText() const {
  return WriteRecord(DS_MARKER_LIST, [this](CStream& s, ValueWriter& w) {
    s.WriteInt32(m_count);
    for (int32_t i = 0; i < m_count; i++) w.Write(&m_elements[i]);
  });
}

char* CDS_Map::WriteText() const {
  return WriteRecord(DS_MARKER_MAP, [this](CStream& s, ValueWriter& w) {
    // Keys and values alternate after the count, so entry i is found at values 2 * i and 2 * i + 1
    // when read back.
    s.WriteInt32(m_count);
    for (Node* n = FirstNode(); n; n = NextNode(n)) {
      w.Write(&n->entry.key);
      w.Write(&n->entry.value);
    }
  });
}

char* CDS_Grid::WriteText() const {
  return WriteRecord(DS_MARKER_GRID, [this](CStream& s, ValueWriter& w) {
    s.WriteInt32(m_width);
    s.WriteInt32(m_height);
    // Cells go column by column: in a grid 2 wide and 3 high, cell (1, 0) is the fourth value. A
    // grid without cells is written as its sizes alone.
    if (!m_cells) return;
    for (int32_t x = 0; x < m_width; x++)
      for (int32_t y = 0; y < m_height; y++) w.Write(Cell(x, y));
  });
}

char* CDS_Stack::WriteText() const {
  return WriteRecord(DS_MARKER_STACK, [this](CStream& s, ValueWriter& w) {
    s.WriteInt32(m_count);
    // Stops at the count, so popped values still lying above the top stay out of the text.
    for (int32_t i = 0; i < m_count; i++) w.Write(&m_elements[i]);
  });
}

char* CDS_Queue::WriteText() const {
  return WriteRecord(DS_MARKER_QUEUE, [this](CStream& s, ValueWriter& w) {
    // All slots are written, not just the live ones. After three values went in and one came out
    // of a new queue, the text has tail 3, head 1, capacity 16 and then 16 values.
    s.WriteInt32(m_tail);
    s.WriteInt32(m_head);
    s.WriteInt32(m_capacity);
    for (int32_t i = 0; i < m_capacity; i++) w.Write(&m_elements[i]);
  });
}

char* CDS_Priority::WriteText() const {
  return WriteRecord(DS_MARKER_PRIORITY, [this](CStream& s, ValueWriter& w) {
    s.WriteInt32(m_count);
    // All priorities come before all values. The reader depends on this order.
    for (int32_t i = 0; i < m_count; i++) w.Write(&m_priorities[i]);
    for (int32_t i = 0; i < m_count; i++) w.Write(&m_values[i]);
  });
}

// ---------------------------------------------------------------------------
// Readers

bool CDS_List::ReadText(const char* text, bool legacy) {
  Record r;
  if (!r.Open(text, DS_MARKER_LIST, legacy)) return false;
  const int32_t count = r.stream.ReadInteger();
  // Must come before Clear: once the values are read nothing can be refused any more, and until
  // then the list is unchanged. A negative count is refused here too.
  if (!r.Values(count)) return false;
  Clear();
  ResetStorage(count);
  m_count = count;
  for (int32_t i = 0; i < count; i++) StoreRead(&m_elements[i], r.At(i), this, DS_KIND_LIST);
  return true;
}

bool CDS_Stack::ReadText(const char* text, bool legacy) {
  Record r;
  if (!r.Open(text, DS_MARKER_STACK, legacy)) return false;
  const int32_t count = r.stream.ReadInteger();
  if (!r.Values(count)) return false;
  Clear();
  m_elements = NewSlots(count);
  // The capacity is exactly the count, so the next Push grows the array.
  m_capacity = m_count = count;
  for (int32_t i = 0; i < count; i++) StoreRead(&m_elements[i], r.At(i), this, DS_KIND_STACK);
  return true;
}

bool CDS_Queue::ReadText(const char* text, bool legacy) {
  Record r;
  if (!r.Open(text, DS_MARKER_QUEUE, legacy)) return false;
  const int32_t tail = r.stream.ReadInteger();
  const int32_t head = r.stream.ReadInteger();
  const int32_t capacity = r.stream.ReadInteger();
  // The queue reads its slots between head and tail: both must lie inside.
  if (head < 0 || head > tail || tail > capacity) return r.Refuse("a queue head or tail outside its slots");
  if (!r.Values(capacity)) return false;
  Clear();
  // Clear keeps a queue's storage, unlike a stack's, so the old block is freed here before it is
  // replaced.
  MEM_FREE(m_elements);
  m_elements = NewSlots(capacity);
  m_capacity = capacity;
  m_tail = tail;
  m_head = head;
  for (int32_t i = 0; i < capacity; i++) StoreRead(&m_elements[i], r.At(i), this, DS_KIND_QUEUE);
  return true;
}

bool CDS_Priority::ReadText(const char* text, bool legacy) {
  Record r;
  if (!r.Open(text, DS_MARKER_PRIORITY, legacy)) return false;
  const int32_t count = r.stream.ReadInteger();
  if (count < 0) return r.Refuse("a negative count");
  // The doubling is done in 64 bits, as a large count would overflow 32. With a count of 3, values
  // 0 to 2 are the priorities and 3 to 5 the values.
  if (!r.Values(int64_t(count) * 2)) return false;
  Clear();
  m_values = NewSlots(count);
  m_priorities = NewSlots(count);
  m_capacity = m_priorityCapacity = m_count = count;
  for (int32_t i = 0; i < count; i++) StoreRead(&m_priorities[i], r.At(size_t(i)), this, DS_KIND_PRIORITY);
  for (int32_t i = 0; i < count; i++) StoreRead(&m_values[i], r.At(size_t(count) + size_t(i)), this, DS_KIND_PRIORITY);
  return true;
}

bool CDS_Grid::ReadText(const char* text, bool legacy) {
  Record r;
  if (!r.Open(text, DS_MARKER_GRID, legacy)) return false;
  const int32_t width = r.stream.ReadInteger();
  const int32_t height = r.stream.ReadInteger();
  // Each size is tested by itself because two negative sizes give a positive product: -2 times -3
  // would pass as 6 cells.
  if (width < 0 || height < 0) return r.Refuse("a negative grid size");
  // The product needs 64 bits: 65536 by 65536 would wrap to 0 in 32 and pass the check.
  if (!r.Values(int64_t(width) * height)) return false;
  SetSize(width, height);
  // (A grid of no rows may still claim two thousand million columns.)
  if (height == 0) return true;
  size_t k = 0;
  for (int32_t x = 0; x < width; x++)
    for (int32_t y = 0; y < height; y++) Set(x, y, r.At(k++));
  return true;
}

namespace {

// Nibble of a hex digit of the older map text; anything else counts as 0.
int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

bool EndsField(char c) { return c == 0 || c == ':' || c == ','; }

// A field of the older map text at text[*i], up to ':' or ',' (or the end).
void ReadOldField(const char* text, size_t* i, bool isString, RValue* out) {
  size_t at = *i;
  if (isString) {
    std::string bytes;
    // Takes two digits for each byte, so "4A" gives J. Looking one character ahead stays inside
    // the text, because the current one is known not to be its end.
    while (!EndsField(text[at]) && !EndsField(text[at + 1])) {
      bytes.push_back(static_cast<char>(Nibble(text[at]) << 4 | Nibble(text[at + 1])));
      at += 2;
    }
    if (!EndsField(text[at])) at++;  // a lone digit before the separator
    RValue_SetStringN(out, bytes.c_str(), static_cast<int32_t>(strnlen(bytes.c_str(), bytes.size())));
  } else {
    // Up to 16 digits, most significant first; digits not given stay 0.
    uint64_t bits = 0;
    // The first digit lands in the top four bits. "3FF" gives the bits 3FF0000000000000, which is
    // the real 1.0; an empty field gives 0, and digits after the sixteenth are skipped.
    for (int k = 0; !EndsField(text[at]); k++, at++)
      if (k < 16) bits |= static_cast<uint64_t>(Nibble(text[at])) << (60 - 4 * k);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    RValue_SetReal(out, d);
  }
  *i = at;
}

void ReadOldMap(CDS_Map* map, const char* text) {
  size_t i = 0;
  while (text[i]) {
    // An entry is a type digit, a separator, the key, a separator and the value. Bit 1 of the type
    // marks a string key and bit 2 a string value, so "1:61:3FF" is the key "a" with the real 1.
    const int type = text[i] - '0';
    if (!text[i + 1]) return;
    i += 2;
    RValue key, value;
    RValue_SetUndefined(&key);
    RValue_SetUndefined(&value);
    ReadOldField(text, &i, (type & 1) != 0, &key);
    if (!text[i]) {  // an entry cut short after its key
      RValue_Free(&key);
      return;
    }
    i++;
    ReadOldField(text, &i, (type & 2) != 0, &value);
    // The map takes over key and value here, so they are not freed afterwards; the early return
    // above has to free the key itself.
    map->AppendMoved(CDS_Map::HashKey(&key), &key, &value);
    if (!text[i]) return;
    i++;
    if (!text[i]) return;
  }
}

}  // namespace

bool CDS_Map::ReadText(const char* text, bool) {
  // Unlike the other containers, the map is emptied before the text is looked at, so a null or
  // refused text leaves it empty.
  Clear();
  if (!text || !text[0] || !text[1]) return false;
  // A colon in second place marks the older text, since hex digits alone never put one there.
  if (text[1] == ':') {
    ReadOldMap(this, text);
    return true;
  }
  Record r;
  if (!r.Open(text, DS_MARKER_MAP, false)) return false;
  r.reader.coding = DS_CODING_CURRENT;  // both markers, one coding
  const int32_t count = r.stream.ReadInteger();
  if (count < 0) return r.Refuse("a negative count");
  if (!r.Values(int64_t(count) * 2)) return false;
  for (int32_t i = 0; i < count; i++) Add(r.At(size_t(2 * i)), r.At(size_t(2 * i + 1)));
  return true;
}
