// The script table: loading from the SCPT chunk, binding to the compiled
// game's functions or to bytecode, lookups and running a script.
#include "Files/Script/Script.h"
#include "Platform/ByteRead.h"

#include <cstring>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/CodeChunks.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/QBObject.h"
#include "Platform/GameData.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

// The table and the names kept beside it share one index, and Script_Main_number bounds both. A
// slot stays null where the chunk gave no entry, so an index in range does not prove that a script
// is there.
int32_t Script_Main_number = 0;
CScript** g_ScriptTable = nullptr;
ScriptArgContext g_ScriptArgContext;

namespace {

constexpr const char kPrefix[] = "tsl_Script_";
// sizeof counts the closing NUL, so one is taken off: 12 - 1 = 11 characters to compare and to
// skip.
constexpr size_t kPrefixLength = sizeof kPrefix - 1;
// Masked off a code reference where it is looked up or compared as an index: 0x80000005 becomes 5.
constexpr uint32_t kTopBit = 0x80000000u;
constexpr int32_t kLocalArgs = 16;

// Owned copies of the names, parallel to g_ScriptTable. Lookups by name read these and not
// CScript::m_name, which points into the loaded data file.
char** s_names = nullptr;
int32_t s_allocated = 0;  // slots allocated in both arrays

uint32_t ReadU32(const uint8_t* p) { return Bytes_U32(p); }

// Works on s_allocated, the number of slots that really exist, so it does nothing harmful when no
// table was ever built. Afterwards the count is 0 and SlotOf finds nothing for any id.
void DeleteAll() {
  for (int32_t i = 0; i < s_allocated; ++i) {
    delete g_ScriptTable[i];
    if (s_names[i]) MEM_FREE(s_names[i]);
  }
  if (g_ScriptTable) MEM_FREE(g_ScriptTable);
  if (s_names) MEM_FREE(s_names);
  g_ScriptTable = nullptr;
  s_names = nullptr;
  s_allocated = 0;
  Script_Main_number = 0;
}

// Accepts both forms of a script number: with ids starting at 100000, 100003 and 3 both give index
// 3. The result is not range checked; SlotOf does that.
int32_t IndexOf(int32_t id) { return id >= FUNCTION_ID_SCRIPT ? id - FUNCTION_ID_SCRIPT : id; }

CScript* SlotOf(int32_t id) {
  int32_t index = IndexOf(id);
  return (index >= 0 && index < Script_Main_number) ? g_ScriptTable[index] : nullptr;
}

// Puts the caller's argument context back on exit, also when an exception passes.
class ArgContextScope {
 public:
  // The old context is copied before the globals change. A script that calls another script
  // therefore sees its own arguments again once the inner call ends.
  ArgContextScope(RValue* args, int32_t count) : m_saved(g_ScriptArgContext) {
    g_ScriptArgContext.args = args;
    g_ScriptArgContext.count = count;
  }
  ~ArgContextScope() { g_ScriptArgContext = m_saved; }
  ArgContextScope(const ArgContextScope&) = delete;
  ArgContextScope& operator=(const ArgContextScope&) = delete;

 private:
  ScriptArgContext m_saved;
};

}  // namespace

// ---------------------------------------------------------------------------

CScript::~CScript() {
  // Only the bytecode entry and the text copy are owned. m_name belongs to the data file and
  // m_compiled is only borrowed, so neither is released here.
  delete m_code;
  if (m_text) MEM_FREE(m_text);
}

// Old bindings are dropped first, so after a failed load the script has neither a bytecode entry
// nor a compiled function left over from before.
bool CScript::LoadFromChunk(const uint8_t* data, size_t dataSize, size_t entry) {
  delete m_code;
  m_code = nullptr;
  m_stream = nullptr;
  m_compiled = nullptr;
  // The entry is two 32-bit words. Testing entry against dataSize first keeps the subtraction from
  // wrapping around.
  if (entry > dataSize || dataSize - entry < 8) return false;
  if (!GameData_Text(data, dataSize, ReadU32(data + entry), &m_name)) return false;
  // The second word is the code index (of the compiled table or of the code chunk).
  m_codeRef = int32_t(ReadU32(data + entry + 4));
  return true;
}

bool CScript::Compile() {
  m_compiled = CompiledGame_Event(int32_t(uint32_t(m_codeRef) & ~kTopBit));
  if (m_compiled) return true;
  // No compiled function: the script runs its code entry's bytecode.
  if (!Code_HasCodeChunk()) return false;
  // Releases the entry of an earlier call, so binding the same script twice does not leak one.
  delete m_code;
  m_code = new CCode(m_codeRef, false);
  return true;
}

// ---------------------------------------------------------------------------

void Script_Init() {
  if (g_ScriptTable || s_names) {
    g_DebugConsole->Output("Script_Init called with Script_Main_number %d\n", Script_Main_number);
    DeleteAll();
  }
}

void Script_Free() {
  g_DebugConsole->Output("Script_Free called\n");
  DeleteAll();
}

bool Script_LoadChunk(const uint8_t* data, size_t dataSize, size_t chunkOffset, size_t chunkSize) {
  // The offset is tested before the subtraction, so dataSize - chunkOffset cannot wrap. At least 4
  // bytes are needed because the count is read next.
  if (!data || chunkOffset > dataSize || chunkSize > dataSize - chunkOffset || chunkSize < 4) {
    g_ReleaseConsole->Output("SCPT chunk is too short to hold its script count\n");
    DeleteAll();
    return false;
  }
  const uint8_t* chunk = data + chunkOffset;
  uint32_t count = ReadU32(chunk);
  // Dividing the space instead of multiplying the count avoids overflow with a huge count. A chunk
  // of 12 bytes has room for (12 - 4) / 4 = 2 entries.
  if (count > (chunkSize - 4) / 4) {
    g_ReleaseConsole->Output("SCPT chunk: %u scripts do not fit in its %zu bytes\n", count, chunkSize);
    DeleteAll();
    return false;
  }
  // Release what an earlier load left beyond the new count, then size both arrays.
  for (int32_t i = int32_t(count); i < s_allocated; ++i) {
    delete g_ScriptTable[i];
    if (s_names[i]) MEM_FREE(s_names[i]);
  }
  if (count == 0) {
    DeleteAll();
    return true;
  }
  g_ScriptTable = static_cast<CScript**>(MEM_REALLOC(g_ScriptTable, sizeof(CScript*) * count));
  s_names = static_cast<char**>(MEM_REALLOC(s_names, sizeof(char*) * count));
  for (uint32_t i = uint32_t(s_allocated); i < count; ++i) {
    g_ScriptTable[i] = nullptr;
    s_names[i] = nullptr;
  }
  s_allocated = int32_t(count);
  Script_Main_number = int32_t(count);

  bool ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    delete g_ScriptTable[i];
    g_ScriptTable[i] = nullptr;
    if (s_names[i]) MEM_FREE(s_names[i]);
    s_names[i] = nullptr;
    uint32_t entry = ReadU32(chunk + 4 + 4 * i);
    // A zero offset marks an unused slot. It is kept empty rather than closed up, because script
    // ids are positions in this table.
    if (entry == 0) continue;
    auto* script = new CScript();
    if (!script->LoadFromChunk(data, dataSize, entry)) {
      g_ReleaseConsole->Output("SCPT chunk: script %u has an entry or name outside the data\n", i);
      delete script;
      // The loop goes on after a bad entry so that each one is reported in a single load; the
      // table is thrown away after the loop.
      ok = false;
      continue;
    }
    // -1 is kept apart from the masking, which would turn it into 0x7FFFFFFF and make it look like
    // a real, very large index.
    const int64_t code = script->m_codeRef == -1 ? -1 : int32_t(uint32_t(script->m_codeRef) & ~kTopBit);
    // Without a code chunk (the compiled game) a script that names no code
    // fails when the scripts are prepared.
    if (Code_HasCodeChunk() && !Code_IndexInList(code)) {
      GameData_Fail("SCPT: script %u (%s) names code entry %lld, but the code list holds %lld", i,
                    script->m_name ? script->m_name : "", static_cast<long long>(code),
                    static_cast<long long>(Code_ListCount()));
      delete script;
      ok = false;
      continue;
    }
    g_ScriptTable[i] = script;
    if (script->m_name) s_names[i] = String_Duplicate(script->m_name);
  }
  // All or nothing: one refused script empties the whole table, so callers never see a partly
  // loaded one.
  if (!ok) DeleteAll();
  return ok;
}

// The loader's hooks: the full pass's reset and the "SCPT" chunk handler.
void Script_Reset() { Script_Init(); }

bool Script_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data) {
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t at = reinterpret_cast<uintptr_t>(chunk);
  // Addresses are compared as integers, and at >= begin is settled before the difference is taken.
  // The length is left to the overload called below, which checks it against what remains of the
  // file.
  if (!data || !chunk || at < begin || at - begin > g_GameData.size)
    return GameData_Fail("the script chunk lies outside the data file");
  if (!Script_LoadChunk(data, g_GameData.size, size_t(at - begin), length))
    return GameData_Fail("the script chunk is malformed");
  return true;
}

// Scripts are bound first and the global code runs second, because that code may call any script.
// The first script that cannot be bound ends the preparation before any global code has run.
bool Script_Prepare() {
  for (int32_t i = 0; i < Script_Main_number; ++i) {
    CScript* script = g_ScriptTable[i];
    if (!script || script->Compile()) continue;
    Error_Report("COMPILATION ERROR in Script: %s\n%s", s_names[i] ? s_names[i] : "", "");
    return false;
  }
  // The data file's global initialisation code, in order, on the global object.
  auto* global = reinterpret_cast<CInstance*>(g_GlobalObject);
  int32_t id = -1;
  // The list ends when GameData_GlobalInitId returns false. Each entry gets its own result value,
  // which is cleared before the next one starts.
  for (uint32_t i = 0; GameData_GlobalInitId(i, &id); ++i) {
    CCode code(id, false);
    RValue result;
    RValue_SetUndefined(&result);
    Code_Execute(global, global, &code, &result, 0);
    RValue_Clear(&result);
  }
  return true;
}

bool Script_Perform(int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue* result,
                    ScriptArgs* args) {
  CScript* script = SlotOf(id);
  if (!script) return false;
  if (CCode* code = script->m_code) {
    if (code->m_compiled || (code->m_pVM && code->m_pVM->m_size == 0)) return true;
  }
  RValue* values = args ? args->values : nullptr;
  // The count is cut to what was really handed over: argc 5 with three values becomes 3, and a
  // missing value array or a negative count becomes 0.
  if (!values || argc < 0) argc = 0;
  if (args && argc > args->count) argc = args->count;
  ArgContextScope context(values, argc);

  if (!script->m_code) {
    if (!script->m_compiled || !script->m_compiled->function) return false;
    // Compiled functions take an array of pointers, not of values. Up to 16 arguments use this
    // stack array; a 17th moves the whole list to the heap vector, which must outlive the call.
    RValue* local[kLocalArgs];
    std::vector<RValue*> spill;
    RValue** pointers = local;
    if (argc > kLocalArgs) {
      spill.resize(size_t(argc));
      pointers = spill.data();
    }
    for (int32_t i = 0; i < argc; ++i) pointers[i] = &values[i];
    script->m_compiled->function(self, other, result, argc, pointers);
    return true;
  }
  Code_ExecuteScript(self, other, script->m_code, result, 0);
  // The bytecode path clears the caller's argument values after the run, so they must not be read
  // afterwards. The compiled path above leaves them alone.
  for (int32_t i = 0; i < argc; ++i) RValue_Clear(&values[i]);
  return true;
}

bool Script_Exists(int32_t id) { return SlotOf(id) != nullptr; }

int32_t Script_Find(const char* name) {
  if (!name) return -1;
  // Searched from the end, so when two scripts share a name the one with the higher index wins.
  for (int32_t i = Script_Main_number - 1; i >= 0; --i)
    if (g_ScriptTable[i] && s_names[i] && std::strcmp(s_names[i], name) == 0) return i;
  return -1;
}

// Matches a name with or without the prefix, so "tsl_Script_foo" is found as "foo". Unlike
// Script_Find it returns an id: a match in slot 3 gives 100003, not 3.
int32_t Script_FindPrefixed(const char* bareName) {
  if (!bareName) return -1;
  for (int32_t i = Script_Main_number - 1; i >= 0; --i) {
    const char* n = s_names[i];
    if (!n) continue;
    bool prefixed = std::strncmp(n, kPrefix, kPrefixLength) == 0 && std::strcmp(n + kPrefixLength, bareName) == 0;
    if (prefixed || std::strcmp(n, bareName) == 0) return FUNCTION_ID_SCRIPT + i;
  }
  return -1;
}

CScript* Script_FindByFunction(CompiledEvent function) {
  for (int32_t i = 0; i < Script_Main_number; ++i) {
    CScript* s = g_ScriptTable[i];
    if (s && s->m_compiled && s->m_compiled->function == function) return s;
  }
  return nullptr;
}

CScript* Script_FindByCode(int32_t codeIndex) {
  for (int32_t i = 0; i < Script_Main_number; ++i) {
    CScript* s = g_ScriptTable[i];
    if (!s) continue;
    // A bound bytecode entry supplies its own index; otherwise the reference from the chunk is
    // used without its top bit. Compiled scripts can thus be found by code index too.
    int32_t index = s->m_code ? s->m_code->m_index : int32_t(uint32_t(s->m_codeRef) & ~kTopBit);
    if (index == codeIndex) return s;
  }
  return nullptr;
}

CScript* Script_FindByName(const char* name) {
  // Compiled scripts share no code blocks, so a script is its own enclosing script.
  int32_t i = Script_Find(name);
  return i >= 0 ? g_ScriptTable[i] : nullptr;
}

const char* Script_GetName(int32_t id) {
  int32_t index = IndexOf(id);
  // SlotOf must come first: it proves that index is in range before s_names is read with it.
  if (!SlotOf(id) || !s_names[index]) return "<undefined>";
  const char* n = s_names[index];
  return std::strncmp(n, kPrefix, kPrefixLength) == 0 ? n + kPrefixLength : n;
}

// Takes a plain table index, not an id with 100000 added, and leaves the prefix on the name.
const char* Script_GetFullName(int32_t index) {
  if (index < 0 || index >= Script_Main_number || !s_names[index]) return "<undefined>";
  return s_names[index];
}

int32_t Script_GetCount() { return Script_Main_number; }
