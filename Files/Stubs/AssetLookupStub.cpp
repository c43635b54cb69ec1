// Stand-in for the asset lookup of the resource family until the asset
// tables and their lookup land: no name is found and no index has a name.
#include "Files/Function/Function_Resource.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("The asset lookup");
}  // namespace

int32_t Resource_FindAssetByName(const char*, int32_t*) {
  s_standIn.Missing();
  return -1;
}

const char* Resource_GetAssetName(int32_t, int32_t) {
  s_standIn.Missing();
  return nullptr;
}
