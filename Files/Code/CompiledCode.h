// What the compiled game's event functions call besides plain arithmetic:
// with-blocks over instances and structs, switch case tables, method calls
// by value, string and object value makers, the text parsers and the reader
// of typed interpreter stack entries. The entry and exit of every compiled
// function (stack-trace record and current array owner) is
// CompiledFunctionFrame (Files/Code/CompiledGame.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "Files/Code/CompiledGame.h"
#include "Files/Code/RValue.h"

class CInstance;
class QBObjectBase;

// ---------------------------------------------------------------------------
// With-blocks

// Lives in the compiled function's frame for one with-block.
struct WithIterator {
  CInstance* savedSelf;
  CInstance* savedOther;
  CInstance** list;    // memory-manager array, or null
  CInstance** cursor;  // into list
};

// The number of iterations: above 0 the body runs once now (self is the first
// instance to visit) and again while WithIterator_Next gives true; 0 or -1 the
// body does not run. Whatever Begin gives, WithIterator_End must follow.
// Object targets run in the reverse of their collection order.
int32_t WithIterator_Begin(WithIterator* it, CInstance** self, CInstance** other, const RValue* target);
bool WithIterator_Next(WithIterator* it, CInstance** self);
// The form that also names other (other stays the outer self throughout).
inline bool WithIterator_Next(WithIterator* it, CInstance** self, CInstance**) { return WithIterator_Next(it, self); }
// Frees the list and puts self and other back.
void WithIterator_End(WithIterator* it, CInstance** self, CInstance** other);

// The engine-wide with-list (an intrusive ring through each instance's third
// link), shared with the interpreter's with-block. Add gives whether the
// instance was on the ring already (it is then moved to the end).
bool WithList_Add(CInstance* instance);
int32_t WithList_Count();
// Writes the ring's instances in order into out (room for WithList_Count()
// entries), unlinks each and leaves the ring empty; gives the count.
int32_t WithList_TakeAll(CInstance** out);

// A with-block whose End runs on leaving, also when an exception passes:
//   WithBlock with(self, other, target);
//   if (with.Count() > 0) do { ...body... } while (with.Next());
class WithBlock {
 public:
  WithBlock(CInstance*& self, CInstance*& other, const RValue& target) : m_self(self), m_other(other) {
    m_count = WithIterator_Begin(&m_it, &self, &other, &target);
  }
  ~WithBlock() { WithIterator_End(&m_it, &m_self, &m_other); }
  WithBlock(const WithBlock&) = delete;
  WithBlock& operator=(const WithBlock&) = delete;

  int32_t Count() const { return m_count; }
  bool Next() { return WithIterator_Next(&m_it, &m_self); }

 private:
  WithIterator m_it{};
  CInstance*& m_self;
  CInstance*& m_other;
  int32_t m_count;
};

// ---------------------------------------------------------------------------
// Switch statements

// The case table of one switch: {case value, number of the case it selects}
// in the order of the case labels. Kept as a function-local static (built on
// the first run under the language's one-time guard, released at exit).
class CompiledSwitchTable {
 public:
  struct Entry {
    RValue value;
    int32_t caseNumber;
  };
  CompiledSwitchTable(std::initializer_list<Entry> entries);
  ~CompiledSwitchTable();
  CompiledSwitchTable(const CompiledSwitchTable&) = delete;
  CompiledSwitchTable& operator=(const CompiledSwitchTable&) = delete;

  // The case of the first entry equal to the value (within the math epsilon); -1 when none.
  int32_t Select(const RValue& value) const;

 private:
  Entry* m_entries;
  size_t m_count;
};

// ---------------------------------------------------------------------------
// Calls and values

// Calls a method, function or script value (or a built-in or script index
// given as a number) and gives the result.
RValue* VM_CallMethod(CInstance* self, CInstance* other, RValue* result, int32_t argc, const RValue* method,
                      RValue** args);
// A new script object of class "Locals" for a call's local variables.
QBObjectBase* VM_NewLocals(int32_t slotCount);

// Makes a value that holds nothing yet a string value with a copy of the text.
void RValue_InitString(RValue* v, const char* text);
// Releases the old content, then holds a new copy of the record's text.
void RValue_SetStringFromRecord(RValue* v, const RefString* record);
// An object value holding a new script object sized for the game's instance variables.
void RValue_NewObject(RValue* v);
// An object value holding a new function object.
void RValue_NewScriptRef(RValue* v);

// Memory-manager texts: a + b (a copy of the other when one is null; null for
// two nulls) and a copy (null for null).
char* String_Concat(const char* a, const char* b);
char* String_Duplicate(const char* text);
size_t StrNLen(const char* text, size_t n);

// Parsers: true when at least one character was consumed.
bool String_ParseReal(const char* text, double* out);
bool String_ParseInt32(const char* text, int32_t* out);
bool String_ParseInt64(const char* text, int64_t* out);
bool String_ParseBool(const char* text, bool* out);

// The call-stack text that messages may carry (empty).
const char* VM_GetCallstackText();
