// Stand-in for asset lookup by name: no name names an asset.
#include <map>
#include <string>

#include "Files/Function/Function_Resource.h"
#include "Files/Stubs/ResourceStub.h"
#include "Files/Stubs/StandIn.h"

namespace {

constinit StandIn s_standIn("Asset lookup by name");

std::map<std::string, int32_t>& Assets() {
  static std::map<std::string, int32_t> assets;
  return assets;
}

}  // namespace

int32_t Resource_FindAssetByName(const char* name, int32_t* kind) {
  s_standIn.Missing();
  auto it = name ? Assets().find(name) : Assets().end();
  if (it == Assets().end()) return -1;
  if (kind) *kind = 0;
  return it->second;
}

void ResourceStub_AddAsset(const char* name, int32_t index) { Assets()[name] = index; }
void ResourceStub_Clear() { Assets().clear(); }
