// Fuzzes the extension package reader: the EXTN chunk of a data file (the
// whole file when it has none) is read, then the tree is walked and looked up
// by name. Nothing is prepared, so no library is loaded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Extension/Extension_Class.h"
#include "Files/Extension/Extension_Main.h"
#include "Platform/GameData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  std::vector<uint8_t> file(data, data + size);
  g_GameData = GameDataState{};
  g_GameData.data = file.data();
  g_GameData.size = size;
  const fuzz::ChunkSpan span = fuzz::FindChunkOrWhole(file, size, "EXTN");
  if (Extension_Load(file.data() + span.at, span.length, file.data())) {
    volatile size_t sum = 0;
    for (int32_t i = 0; i < Extension_PackageCount(); ++i) {
      const CExtensionPackage* p = Extension_GetPackage(i);
      if (!p) continue;
      sum = sum + p->GetName().size() + p->GetSecondText().size() + p->GetThirdText().size();
      for (int32_t j = 0; j < p->GetFileCount(); ++j) {
        const CExtensionFile* f = p->GetFile(j);
        sum = sum + f->GetFileName().size() + f->GetInitName().size() + f->GetFinalName().size();
        for (int32_t k = 0; k < f->GetFunctionCount(); ++k) {
          const CExtensionFunction* fn = f->GetFunction(k);
          sum = sum + static_cast<size_t>(Extension_FindFunctionId(fn->GetName().c_str()) + 1);
          for (int32_t a = 0; a < fn->GetArgCount() && a < 20; ++a) sum = sum + size_t(fn->GetArgType(a));
          sum = sum + (Extension_FindFunction(p, fn->GetExternalName().c_str()) != nullptr);
        }
      }
    }
    (void)sum;
  }
  std::vector<uint8_t> empty = {0, 0, 0, 0};
  Extension_Load(empty.data(), 4, empty.data());
  g_GameData = GameDataState{};
  return 0;
}
