// Reads arbitrary bytes as the saved global variables of a saved game (the
// values of the globals, then the flag table): byte 0 picks the game's
// global count (0 to 7) and bit 3 whether a flag table exists before the
// load; the rest is the saved data. What was read is then read back through
// the global access, saved again, and freed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/VariableNames.h"
#include "Files/Variable/Variable.h"
#include "Platform/GameData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  if (size == 0) return 0;
  const int count = data[0] & 7;
  // `count` globals with the ids the loader gives the variable chunk's names.
  Code_Variable_ResetForTests();
  for (int i = 0; i < count; ++i) Code_Variable_Add(("global_" + std::to_string(i)).c_str(), VARIABLE_KIND_GLOBAL, i);
  g_GameData.globalVariableCount = count;
  g_GlobalObject = QBObjectBase_Alloc(count, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  if (data[0] & 8) Variable_Global_InitFlags();

  Buffer_Standard in(static_cast<int32_t>(size - 1), BUFFER_FIXED, 1);
  in.WriteBytes(data + 1, 1, static_cast<int64_t>(size - 1));
  in.Seek(BUFFER_SEEK_START, 0);
  bool loaded = false;
  try {
    loaded = Variable_Global_Load(&in);
  } catch (const QBTSLException&) {
  }
  for (int32_t i = 0; i < count; ++i) {
    RValue r;
    RValue_Init(&r);
    try {
      Variable_Global_GetByIndex(VARIABLE_ID_BASE + i, VARIABLE_NO_INDEX, &r, false, false);
    } catch (const QBTSLException&) {
    }
    RValue_Free(&r);
  }
  for (int32_t id = 99999; id < 100004; ++id) Variable_GlobalFlag(id);
  if (loaded) {
    Buffer_Standard out(0, BUFFER_GROW, 1);
    Variable_Global_Save(&out);
  }

  // Every value the load stored, however many globals the data claimed.
  if (QBSlotMap* map = g_GlobalObject->m_yyvarsMap)
    for (int i = 0; i < map->Capacity(); ++i)
      if (map->At(i).InUse() && map->At(i).value) fuzz::ReleaseValue(map->At(i).value);
  GC_FreeObject(g_GlobalObject, false);
  g_GlobalObject = nullptr;
  GC_CollectAll();  // the exception objects of the errors reported
  Variable_Global_FreeFlags();
  Code_Variable_ResetForTests();  // the names too, so no input leaves memory behind
  return 0;
}
