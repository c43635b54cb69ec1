// STAND-IN for the legacy sound table (Files/Sound/Sound_Main.h): games of the
// legacy sound system cannot load their sounds yet, so the table is always
// empty: there is nothing to prepare or to free.
#include "Files/Sound/Sound_Main.h"

bool Sound_Prepare() { return true; }
void Sound_FreeAll() {}
