// Stand-in for ds containers: no script can make a list (the ds family
// registers no built-ins), so every index is bad. Tests make lists through
// DsListStub.h.
#include <memory>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Function/Function_Families.h"
#include "Files/Stubs/DsListStub.h"
#include "Files/Stubs/StandIn.h"
#include "Files/Support/Support_Data_Structures.h"

int32_t g_AsyncLoadMap = -1;

class CDS_List {
 public:
  // The list owns its entries, so each one is released through RValue_Free when the list is
  // dropped.
  ~CDS_List() {
    for (RValue& v : values) RValue_Free(&v);
  }
  std::vector<RValue> values;
};

namespace {
constinit StandIn s_standIn("Ds containers");
// Held by unique_ptr so that a CDS_List pointer handed out earlier stays valid when the vector
// grows.
std::vector<std::unique_ptr<CDS_List>>& Lists() {
  static std::vector<std::unique_ptr<CDS_List>> lists;
  return lists;
}
}  // namespace

// Returns null after reporting the error, so callers must test the result before passing it to
// DsList_Add or DsList_Size, which dereference it unchecked.
CDS_List* DsList_Get(int32_t index) {
  s_standIn.Missing();
  auto& lists = Lists();
  if (index < 0 || index >= static_cast<int32_t>(lists.size()) || !lists[static_cast<size_t>(index)]) {
    Error_Report("Data structure with index does not exist.");
    return nullptr;
  }
  return lists[static_cast<size_t>(index)].get();
}

void DsList_Add(CDS_List* list, const RValue* value) {
  RValue v;
  RValue_Init(&v);
  RValue_Copy(&v, value);
  // The copy is pushed and not freed here: from now on it belongs to the list.
  list->values.push_back(v);
}

int32_t DsList_Size(const CDS_List* list) { return static_cast<int32_t>(list->values.size()); }

int32_t DsListStub_Create() {
  Lists().push_back(std::make_unique<CDS_List>());
  return static_cast<int32_t>(Lists().size() - 1);
}

// The result points into the list's own storage, so a later DsList_Add to that list, or
// DsListStub_Clear, can leave it dangling.
const RValue* DsListStub_Entry(int32_t index, int32_t position) {
  auto& lists = Lists();
  if (index < 0 || index >= static_cast<int32_t>(lists.size()) || !lists[static_cast<size_t>(index)]) return nullptr;
  auto& values = lists[static_cast<size_t>(index)]->values;
  if (position < 0 || position >= static_cast<int32_t>(values.size())) return nullptr;
  return &values[static_cast<size_t>(position)];
}

// Destroys the lists along with their entries; the next index handed out is 0 again.
void DsListStub_Clear() { Lists().clear(); }

void DS_RegisterFunctions() { s_standIn.Missing(); }

int32_t DS_CountLists() {
  int32_t n = 0;
  for (const auto& list : Lists()) n += list ? 1 : 0;
  return n;
}
int32_t DS_CountMaps() { return 0; }
int32_t DS_CountQueues() { return 0; }
int32_t DS_CountGrids() { return 0; }
int32_t DS_CountPriority() { return 0; }
int32_t DS_CountStacks() { return 0; }
