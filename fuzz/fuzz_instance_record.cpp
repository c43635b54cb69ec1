// Reads arbitrary bytes as the saved-game record of one instance: byte 0
// picks the game's instance-variable count (0 to 3), the rest is the record.
#include <cstddef>
#include <cstdint>
#include <set>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Object.h"
#include "Platform/Console.h"

namespace {
struct QuietConsole final : tagIConsole {
  void Output(const char*, ...) override {}
};
QuietConsole s_quiet;

void Gather(const RValue* v, std::set<RefDynamicArrayOfRValue*>& found) {
  if (v->Kind() != VALUE_ARRAY || v->pArray == nullptr || found.count(v->pArray)) return;
  found.insert(v->pArray);
  for (int32_t i = 0; i < v->pArray->m_length; ++i) Gather(&v->pArray->m_items[i], found);
}

// Stands in for the collector: frees the arrays the read left in a slot.
void Release(RValue* v) {
  std::set<RefDynamicArrayOfRValue*> found;
  Gather(v, found);
  for (RefDynamicArrayOfRValue* a : found)
    for (int32_t i = 0; i < a->m_length; ++i)
      if (a->m_items[i].Kind() == VALUE_ARRAY) RValue_SetUndefined(&a->m_items[i]);
  for (RefDynamicArrayOfRValue* a : found) a->Free(false);
  if (v->Kind() != VALUE_ARRAY) RValue_Free(v);
  RValue_SetUndefined(v);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_LoaderConsole = g_ReleaseConsole = g_DebugConsole = &s_quiet;
  if (size == 0) return 0;
  const int32_t savedCount = g_InstanceVariableCount;
  g_InstanceVariableCount = data[0] & 3;
  ObjectRegistry_Init();
  InstanceTable_Init();
  auto* inst = new CInstance(0, 0, INSTANCE_ID_FIRST, 0, false);
  Instance_Register(inst);
  MemoryBuffer buffer(data + 1, size - 1);
  try {
    inst->Deserialise(&buffer, false);
  } catch (const QBTSLException&) {
  }
  for (int32_t i = 0; i < 8; ++i)
    if (RValue* slot = inst->FindSlot(i)) Release(slot);
  InstanceTable_Free();
  ObjectRegistry_Free();
  g_InstanceVariableCount = savedCount;
  return 0;
}
