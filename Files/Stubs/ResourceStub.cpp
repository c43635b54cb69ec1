// Stand-in for the asset lookup of the resource family until the asset tables
// and their lookup land: no name names an asset and no index has a name.
#include <map>
#include <string>

#include "Files/Function/Function_Resource.h"
#include "Files/Stubs/ResourceStub.h"
#include "Files/Stubs/StandIn.h"

namespace {

constinit StandIn s_standIn("Asset lookup");

std::map<std::string, int32_t>& Assets() {
  static std::map<std::string, int32_t> assets;
  return assets;
}

}  // namespace

int32_t Resource_FindAssetByName(const char* name, int32_t* type) {
  s_standIn.Missing();
  auto it = name ? Assets().find(name) : Assets().end();
  if (it == Assets().end()) return -1;
  if (type) *type = ASSET_OBJECT;
  return it->second;
}

const char* Resource_GetAssetName(int32_t, int32_t) {
  s_standIn.Missing();
  return nullptr;
}

void ResourceStub_AddAsset(const char* name, int32_t index) { Assets()[name] = index; }
void ResourceStub_Clear() { Assets().clear(); }
