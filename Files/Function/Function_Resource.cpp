// The resource family's registrar: the rows of each asset kind, in the
// family's order. Asset kinds whose built-ins are not built yet add their
// registrars here in their place when they land (sprites, backgrounds and
// fonts, objects and scripts before the timelines; sounds after them; rooms
// after the paths; then sequences, asset tags and texture groups).
#include "Files/Function/Function_Families.h"
#include "Files/Path/Path_Functions.h"
#include "Files/TimeLine/TimeLine_Functions.h"

void Function_Resource_Register() {
  TimeLine_Functions_Register();
  Path_Functions_Register();
}
