// The family list of the built-in function table: the order of the
// registrars fixes every row's index.
#include "Files/Function/Function_Families.h"

#include "Files/Runner/GameData_Owners.h"

namespace {
constexpr void (*kFamilies[])() = {
    Function_Math_Register,
    Function_Misc_Register,
};
}  // namespace

void InitTSLFunctions() {
  for (auto registrar : kFamilies) registrar();
}
