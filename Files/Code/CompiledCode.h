// What the compiled game's event functions call besides plain arithmetic:
// switch case tables, method calls
// by value, string and object value makers, the text parsers and the reader
// of typed interpreter stack entries. The entry and exit of every compiled
// function (stack-trace record and current array owner) is
// CompiledFunctionFrame (Files/Code/CompiledGame.h); with-blocks over
// instances and structs are Files/Run/Run_With.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "Files/Code/CompiledGame.h"
#include "Files/Code/RValue.h"

class CInstance;
class QBObjectBase;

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

class CScriptRef;

// Calls a method, function or script value (or a built-in or script index
// given as a number) and gives the result.
RValue* VM_CallMethod(CInstance* self, CInstance* other, RValue* result, int32_t argc, const RValue* method,
                      RValue** args);
// The self a method value of a script-object function runs as: its bound
// self when that is an object, else `self`.
CInstance* VM_MethodSelf(const CScriptRef* ref, CInstance* self);
// Calls the script-object function of a method value (its built-in routine,
// else through JS_Call) with the arguments as values, as `useSelf`.
void VM_CallScriptRef(CScriptRef* ref, const RValue* method, CInstance* useSelf, CInstance* other, RValue* result,
                      int32_t argc, RValue* values);
// A new script object of class "Locals" for a call's local variables; with
// `compilerIds` its fixed slots serve the ids a compiler gives locals (from
// 100000 up: QBOBJECT_FLAG_LOCAL_IDS), else ids from 0.
QBObjectBase* VM_NewLocals(int32_t slotCount, bool compilerIds = false);

// Makes a value that holds nothing yet a string value with a copy of the text.
void RValue_InitString(RValue* v, const char* text);
// Releases the old content, then holds a new copy of the record's text.
void RValue_SetStringFromRecord(RValue* v, const RefString* record);
// An object value holding a new script object sized for the game's instance variables.
void RValue_NewObject(RValue* v);
// An object value holding a new function object.
void RValue_NewScriptRef(RValue* v);

// Memory-manager texts: a + b (a copy of the other when one is null; null for
// two nulls).
char* String_Concat(const char* a, const char* b);
size_t StrNLen(const char* text, size_t n);

// Parsers: true when at least one character was consumed.
bool String_ParseReal(const char* text, double* out);
bool String_ParseInt32(const char* text, int32_t* out);
bool String_ParseInt64(const char* text, int64_t* out);
bool String_ParseBool(const char* text, bool* out);

// The call-stack text that messages may carry (empty).
const char* VM_GetCallstackText();
