// STAND-IN ds lists (see DsListStub.h).
#include "Files/Stubs/DsListStub.h"

#include <memory>
#include <vector>

#include "Files/Code/Error.h"

class CDsList {
 public:
  ~CDsList() {
    for (RValue& v : values) RValue_Free(&v);
  }
  std::vector<RValue> values;
};

namespace {
std::vector<std::unique_ptr<CDsList>>& Lists() {
  static std::vector<std::unique_ptr<CDsList>> lists;
  return lists;
}
}  // namespace

CDsList* DsList_Get(int32_t index) {
  auto& lists = Lists();
  if (index < 0 || index >= static_cast<int32_t>(lists.size()) || !lists[static_cast<size_t>(index)]) {
    Error_Report("Data structure with index does not exist.");
    return nullptr;
  }
  return lists[static_cast<size_t>(index)].get();
}

void DsList_Add(CDsList* list, const RValue* value) {
  RValue v;
  RValue_Init(&v);
  RValue_Copy(&v, value);
  list->values.push_back(v);
}

int32_t DsList_Size(const CDsList* list) { return static_cast<int32_t>(list->values.size()); }

int32_t DsListStub_Create() {
  Lists().push_back(std::make_unique<CDsList>());
  return static_cast<int32_t>(Lists().size() - 1);
}

const RValue* DsListStub_Entry(int32_t index, int32_t position) {
  auto& lists = Lists();
  if (index < 0 || index >= static_cast<int32_t>(lists.size()) || !lists[static_cast<size_t>(index)]) return nullptr;
  auto& values = lists[static_cast<size_t>(index)]->values;
  if (position < 0 || position >= static_cast<int32_t>(values.size())) return nullptr;
  return &values[static_cast<size_t>(position)];
}

void DsListStub_Clear() { Lists().clear(); }
