// Scripts: named units of script code called by name or by id (index + 100000).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Code/CompiledGame.h"
#include "Files/Code/RValue.h"

class CCode;
class QBObjectBase;
class CInstance;

class CScript {
 public:
  CScript() = default;
  virtual ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  // Reads an entry {name offset, code reference} at `entry` of the data file.
  bool LoadFromChunk(const uint8_t* data, size_t dataSize, size_t entry);
  // Binds the script to its compiled function, or else (when the data file
  // has a code chunk) to a new code entry for its code index that runs as
  // bytecode; false when there is neither.
  bool Compile();
  CCode* GetCode() const { return m_code; }
  // The script's text copy, or the empty text.
  const char* GetText() const { return m_text ? m_text : ""; }

  void* m_stream = nullptr;  // never filled by this engine
  CCode* m_code = nullptr;   // the bytecode entry (owned); null for a compiled script
  const CompiledEventEntry* m_compiled = nullptr;
  int32_t m_codeRef = -1;
  const char* m_name = nullptr;  // points into the loaded data file
  char* m_text = nullptr;        // owned text copy (never made in compiled mode)
  QBObjectBase* m_static = nullptr;  // static-variable object of its method values (kept by the object container)
};

// The argument context: what argument-style access reads while a script runs.
struct ScriptArgContext {
  RValue* args = nullptr;
  int32_t count = 0;
};
extern ScriptArgContext g_ScriptArgContext;

// The arguments handed to Script_Perform.
struct ScriptArgs {
  int32_t count;
  RValue* values;
};

extern int32_t Script_Main_number;

void Script_Init();
// Builds the table from the SCPT chunk at [chunkOffset, chunkOffset + chunkSize)
// of the loaded data file; every offset counts from the start of the data, and
// a name offset points at the name's first byte (a NUL-terminated text).
// A bad chunk is refused with a clear message on the main console (false)
// and leaves the table empty.
bool Script_LoadChunk(const uint8_t* data, size_t dataSize, size_t chunkOffset, size_t chunkSize);
bool Script_Prepare();
void Script_Free();

// Runs script `id` (index or index + 100000); false when there is no such script.
bool Script_Perform(int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue* result,
                    ScriptArgs* args);

// The script table (Script_Main_number slots; read it through Script_Get).
extern CScript** g_ScriptTable;
inline CScript* Script_Get(int32_t index) {
  return (index >= 0 && index < Script_Main_number) ? g_ScriptTable[index] : nullptr;
}
bool Script_Exists(int32_t id);
int32_t Script_Find(const char* name);
int32_t Script_FindPrefixed(const char* bareName);
CScript* Script_FindByFunction(CompiledEvent function);
CScript* Script_FindByCode(int32_t codeIndex);
CScript* Script_FindByName(const char* name);
const char* Script_GetName(int32_t id);
const char* Script_GetFullName(int32_t index);
int32_t Script_GetCount();

// The data-file loader's calls: the reset of a full load and the SCPT chunk
// inside the file block.
void Script_Reset();
bool Script_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);
