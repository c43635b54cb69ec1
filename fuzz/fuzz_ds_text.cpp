// Reads arbitrary text as the saved form of every ds container, in each
// coding, and writes back what was read; must never crash, read past the
// text or allocate beyond what the text could describe.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Files/Code/GC.h"
#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsQueues.h"
#include "Platform/MemoryManager.h"
#include "fuzz/FuzzSupport.h"

namespace {

template <typename Container>
void ReadAndWrite(Container& c, const char* text, bool legacy) {
  if (c.ReadText(text, legacy)) MemoryManager_Free(c.WriteText());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    CDS_List list;
    CDS_Map map;
    CDS_Grid grid(1, 1);
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority priority;
    for (bool legacy : {false, true}) {
      ReadAndWrite(list, text.c_str(), legacy);
      ReadAndWrite(map, text.c_str(), legacy);
      ReadAndWrite(grid, text.c_str(), legacy);
      ReadAndWrite(stack, text.c_str(), legacy);
      ReadAndWrite(queue, text.c_str(), legacy);
      ReadAndWrite(priority, text.c_str(), legacy);
    }
    // A queue read back must still hand out its values.
    while (queue.Dequeue()) {
    }
  }
  // Arrays made by the reads belong to the collector: free them here.
  GC_FreeAllObjects();
  return 0;
}
