#include "Files/Buffer/Buffer_ValueSerialise.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/BuiltinVariables.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VariableNames.h"
#include "Files/Javascript/Javascript_Object.h"

struct RValueSerialiseScope::Table {
  std::unordered_map<const QBObjectBase*, int32_t> written;  // struct -> its number
  std::vector<QBObjectBase*> read;                           // number -> struct
};

namespace {
// Deeper nesting than this is refused: it would only come from a damaged
// stream or an array that holds itself, and would overflow the stack.
constexpr int kMaxDepth = 1000;

// The word after an object's kind: a member count (0 or more), or one of these.
constexpr int32_t kObjectNotHeld = -1;
// -2 - n refers to struct n of the open scope.
constexpr int32_t kFirstReference = -2;

RValueSerialiseScope::Table* s_table = nullptr;

void WriteInt32(IBuffer* b, int32_t i) {
  RValue v;
  RValue_SetInt32(&v, i);
  b->Write(BUFFER_S32, &v);
}

void WriteText(IBuffer* b, const char* text) {
  RValue s;
  RValue_Init(&s);
  RValue_SetString(&s, text ? text : "");
  b->Write(BUFFER_STRING, &s);
  RValue_Free(&s);
}

// A struct of a script: a plain object made by a literal, by the engine for
// a script (no class, or "Object") or by the struct built-ins.
bool IsStruct(const QBObjectBase* o) {
  if (!o || o->m_kind != OBJECT_KIND_PLAIN || o == g_GlobalObject || o == g_JSObjectPrototype) return false;
  if (o->m_prototype && o->m_prototype != g_JSObjectPrototype) return false;
  const char* c = o->m_class;
  return !c || std::strcmp(c, "Object") == 0 || std::strncmp(c, "___struct___", 12) == 0;
}

struct Member {
  const char* name;
  bool builtin;
  const RValue* value;
};

// The members a struct's form holds: set values, each with a name.
std::vector<Member> MembersOf(const QBObjectBase* o) {
  std::vector<Member> members;
  const QBSlotMap* map = o->m_yyvarsMap;
  if (!map) return members;
  for (int i = 0; i < map->Capacity(); ++i) {
    const auto& e = const_cast<QBSlotMap*>(map)->At(i);
    if (!e.InUse() || !e.value) continue;
    const uint32_t kind = e.value->Kind();
    if (kind == VALUE_UNSET || kind == VALUE_ACCESSOR) continue;
    const bool builtin = e.key >= 0 && e.key < VARIABLE_USER_ID_FIRST;
    const char* name = builtin ? Variable_BuiltIn_GetName(e.key) : Code_Variable_Name(nullptr, VARIABLE_KIND_SELF, e.key);
    if (!name || !*name || std::strcmp(name, "<unknown variable>") == 0 ||
        std::strcmp(name, "<unknown built-in variable>") == 0)
      continue;
    members.push_back({name, builtin, e.value});
  }
  return members;
}

void Serialise(const RValue* v, IBuffer* b, int depth, RValueSerialiseScope::Table& table);

void SerialiseObject(const QBObjectBase* o, IBuffer* b, int depth, RValueSerialiseScope::Table& table) {
  WriteInt32(b, static_cast<int32_t>(VALUE_OBJECT));
  if (!IsStruct(o)) return WriteInt32(b, kObjectNotHeld);
  if (auto seen = table.written.find(o); seen != table.written.end())
    return WriteInt32(b, kFirstReference - seen->second);
  table.written.emplace(o, static_cast<int32_t>(table.written.size()));
  const std::vector<Member> members = MembersOf(o);
  WriteInt32(b, static_cast<int32_t>(members.size()));
  for (const Member& m : members) {
    WriteText(b, m.name);
    WriteInt32(b, m.builtin ? 1 : 0);
    Serialise(m.value, b, depth + 1, table);
  }
}

void Serialise(const RValue* v, IBuffer* b, int depth, RValueSerialiseScope::Table& table) {
  uint32_t kind = v->Kind();
  if ((kind == VALUE_ARRAY || kind == VALUE_OBJECT) && depth >= kMaxDepth) {
    Error_Report(kind == VALUE_ARRAY ? "RValue_Serialise: arrays nested too deeply (recursive array?)"
                                     : "RValue_Serialise: structs nested too deeply");
    kind = VALUE_UNDEFINED;  // when the report returns, the stream stays readable
  }
  if (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) {
    return SerialiseObject(kind == VALUE_OBJECT ? v->pObj : nullptr, b, depth, table);
  }
  WriteInt32(b, static_cast<int32_t>(kind));
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: {
      const RValue d = RValue_MakeReal(v->val);
      b->Write(BUFFER_F64, &d);
      break;
    }
    case VALUE_STRING:
      WriteText(b, RValue_GetString(v));
      break;
    case VALUE_ARRAY: {
      // A missing array is written as an empty one, so readers stay in step.
      const RefDynamicArrayOfRValue* a = v->pArray;
      const int32_t n = a ? a->m_length : 0;
      WriteInt32(b, n);
      for (int32_t i = 0; i < n; ++i) Serialise(&a->m_items[i], b, depth + 1, table);
      break;
    }
    case VALUE_PTR: {
      RValue p;
      RValue_SetInt64(&p, static_cast<int64_t>(reinterpret_cast<intptr_t>(v->ptr)));
      b->Write(BUFFER_U64, &p);
      break;
    }
    case VALUE_INT32:
      WriteInt32(b, v->v32);
      break;
    case VALUE_INT64: {
      RValue p;
      RValue_SetInt64(&p, v->v64);
      b->Write(BUFFER_U64, &p);
      break;
    }
    default:
      break;
  }
}

int64_t ReadInt64(IBuffer* b) {
  RValue r;
  RValue_Init(&r);
  // A read past the end gives 0.
  const int64_t i = b->Read(BUFFER_U64, &r) != 0 ? 0 : r.Kind() == VALUE_INT64 ? r.v64 : RValue_ToInt64(&r);
  RValue_Free(&r);
  return i;
}

int32_t ReadInt32(IBuffer* b) {
  RValue r;
  RValue_Init(&r);
  if (b->Read(BUFFER_S32, &r) != 0) RValue_SetReal(&r, 0.0);
  int32_t i = 0;
  try {
    i = Arg_GetInt32(&r, 0);
  } catch (...) {
    RValue_Free(&r);
    throw;
  }
  RValue_Free(&r);
  return i;
}

// The text of a string item; empty when the stream holds none.
std::string ReadText(IBuffer* b) {
  RValue r;
  RValue_Init(&r);
  b->Read(BUFFER_STRING, &r);
  std::string text;
  if (const char* s = RValue_GetString(&r)) text = s;
  RValue_Free(&r);
  return text;
}

void SetObject(RValue* v, QBObjectBase* o) {
  v->v64 = 0;
  v->pObj = o;
  v->kind = VALUE_OBJECT;
}

bool Deserialise(RValue* v, IBuffer* b, int depth, RValueSerialiseScope::Table& table);

// The object after its kind word; false for an object the form does not hold.
bool DeserialiseObject(RValue* v, IBuffer* b, int depth, RValueSerialiseScope::Table& table) {
  v->kind = VALUE_UNDEFINED;
  const int32_t word = ReadInt32(b);
  if (word == kObjectNotHeld) return false;
  if (word <= kFirstReference) {
    const int64_t n = int64_t(kFirstReference) - word;
    if (n >= int64_t(table.read.size())) {
      Error_Report("RValue_Deserialise: a reference to struct %lld, of %zu read", static_cast<long long>(n),
                   table.read.size());
      return true;
    }
    SetObject(v, table.read[static_cast<size_t>(n)]);
    return true;
  }
  if (depth >= kMaxDepth) {
    Error_Report("RValue_Deserialise: structs nested too deeply");
    return true;
  }
  // Every member takes at least its name's 0 byte, its 4-byte flag and its 4-byte kind.
  if (word < 0 || static_cast<int64_t>(word) * 9 > b->BytesLeft()) {
    Error_Report("RValue_Deserialise: member count %d does not fit the %lld bytes left", word,
                 static_cast<long long>(b->BytesLeft()));
    return true;
  }
  QBObjectBase* o = JS_NewPlainObjectRaw();
  SetObject(v, o);
  table.read.push_back(o);
  GCRootScope root(o);
  for (int32_t i = 0; i < word; ++i) {
    const std::string name = ReadText(b);
    const bool builtin = ReadInt32(b) != 0;
    RValue value;
    RValue_Init(&value);
    Deserialise(&value, b, depth + 1, table);
    const int32_t id = builtin ? Variable_BuiltIn_Find(name.c_str()) : Code_Variable_FindAlloc(name.c_str());
    if (id >= 0 && (!builtin || id < VARIABLE_USER_ID_FIRST)) JS_StoreSlot(o, o->GetSlot(id), &value, PROPERTY_ASSIGNED);
    RValue_Free(&value);
  }
  return true;
}

bool Deserialise(RValue* v, IBuffer* b, int depth, RValueSerialiseScope::Table& table) {
  v->v64 = 0;
  v->flags &= ~RVALUE_FLAG_OWNED;  // a pointer read from outside is never owned
  const int32_t kindWord = ReadInt32(b);
  v->kind = static_cast<uint32_t>(kindWord);
  if (static_cast<uint32_t>(kindWord) > VALUE_BOOL) {
    v->v64 = 0;
    return true;
  }
  switch (kindWord) {
    case VALUE_REAL:
    case VALUE_BOOL: {
      RValue r;
      RValue_Init(&r);
      const bool read = b->Read(BUFFER_F64, &r) == 0;
      v->val = read && r.Kind() == VALUE_REAL ? r.val : 0.0;
      RValue_Free(&r);
      break;
    }
    case VALUE_STRING: {
      RValue r;
      RValue_Init(&r);
      b->Read(BUFFER_STRING, &r);
      const uint32_t keepFlags = v->flags;
      v->kind = VALUE_UNDEFINED;
      if (r.Kind() == VALUE_STRING) {
        v->pRefString = r.pRefString;  // takes over the reference
      } else {
        RValue_Free(&r);
        RValue_SetString(v, "");
      }
      v->kind = VALUE_STRING;
      v->flags = keepFlags;
      break;
    }
    case VALUE_ARRAY: {
      if (depth >= kMaxDepth) {
        v->kind = VALUE_UNDEFINED;
        Error_Report("RValue_Deserialise: arrays nested too deeply");
        return true;
      }
      RefDynamicArrayOfRValue* a = Array_Create();
      v->pArray = a;
      const int32_t n = ReadInt32(b);
      // Every element takes at least its 4-byte kind: a count the data cannot
      // hold is refused before anything is allocated.
      if (n < 0 || static_cast<int64_t>(n) * 4 > b->BytesLeft()) {
        Error_Report("RValue_Deserialise: array count %d does not fit the %lld bytes left", n,
                     static_cast<long long>(b->BytesLeft()));
        return true;
      }
      Array_Resize(a, n);
      GCRootScope root(a);
      for (int32_t i = 0; i < n; ++i) {
        RValue* item = &a->m_items[i];
        Deserialise(item, b, depth + 1, table);
        if (item->Kind() == VALUE_OBJECT && item->pObj) GC_WriteBarrier(a, item->pObj);
      }
      break;
    }
    case VALUE_OBJECT:
      return DeserialiseObject(v, b, depth, table);
    case VALUE_ACCESSOR:
    case VALUE_VEC3:
    case VALUE_VEC4:
    case VALUE_VEC44:
      // Their payload is a record the stream does not carry.
      v->kind = VALUE_UNDEFINED;
      break;
    case VALUE_PTR:
      v->ptr = reinterpret_cast<void*>(static_cast<intptr_t>(ReadInt64(b)));
      break;
    case VALUE_INT32:
      v->v32 = ReadInt32(b);
      break;
    case VALUE_INT64:
      v->v64 = ReadInt64(b);
      break;
    default:
      break;
  }
  return true;
}
}  // namespace

RValueSerialiseScope::RValueSerialiseScope() : m_table(new Table()), m_outer(s_table) { s_table = m_table; }

RValueSerialiseScope::~RValueSerialiseScope() {
  s_table = m_outer;
  delete m_table;
}

void RValue_Serialise(const RValue* v, IBuffer* buffer) {
  if (s_table) return Serialise(v, buffer, 0, *s_table);
  RValueSerialiseScope::Table alone;
  Serialise(v, buffer, 0, alone);
}

bool RValue_DeserialiseVariable(RValue* v, IBuffer* buffer) {
  if (s_table) return Deserialise(v, buffer, 0, *s_table);
  RValueSerialiseScope::Table alone;
  return Deserialise(v, buffer, 0, alone);
}

void RValue_Deserialise(RValue* v, IBuffer* buffer) { RValue_DeserialiseVariable(v, buffer); }
