// Reads values from arbitrary bytes as a saved game would, at every alignment.
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/RValue.h"

namespace {
void Gather(const RValue* v, std::set<RefDynamicArrayOfRValue*>& found) {
  if (v->Kind() != VALUE_ARRAY || v->pArray == nullptr || found.count(v->pArray)) return;
  found.insert(v->pArray);
  for (int32_t i = 0; i < v->pArray->m_length; ++i) Gather(&v->pArray->m_items[i], found);
}

// Stands in for the collector: frees the arrays the read made.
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
  if (size == 0) return 0;
  const int alignment = 1 << (data[0] & 3);
  MemoryBuffer buffer(data + 1, size - 1, alignment);
  for (int i = 0; i < 64 && buffer.BytesLeft() > 0; ++i) {
    RValue v;
    RValue_Init(&v);
    try {
      RValue_Deserialise(&v, &buffer);
    } catch (const QBTSLException&) {
      Release(&v);
      break;
    }
    Release(&v);
  }
  return 0;
}
