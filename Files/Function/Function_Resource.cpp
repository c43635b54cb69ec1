// The resource family's registrar: the rows of each asset kind, in the
// family's order. Asset kinds whose built-ins are not built yet add their
// registrars here in their place when they land (sprites, backgrounds and
// fonts, objects and scripts before the timelines; sounds after them; rooms
// after the paths; then sequences, asset tags and texture groups).
#include "Files/Function/Function_Resource.h"

#include "Files/Code/Array.h"
#include "Files/Function/Function_Families.h"
#include "Files/Path/Path_Functions.h"
#include "Files/Tags/TagManager.h"
#include "Files/TimeLine/TimeLine_Functions.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

void Function_Resource_Register() {
  TimeLine_Functions_Register();
  Path_Functions_Register();
  Tag_RegisterFunctions();
}

const char** Resource_GetStringListArg(const RValue* args, int32_t position, const char* name, int32_t* count) {
  *count = 0;
  const RValue& arg = args[position];
  if (arg.Kind() == VALUE_STRING) {
    const char* text = RValue_GetString(&arg);
    const char** list = static_cast<const char**>(MEM_ALLOC(sizeof(char*)));
    list[0] = text ? text : "";
    *count = 1;
    return list;
  }
  if (arg.Kind() != VALUE_ARRAY) {
    g_ReleaseConsole->Output("%s: parameter %d should be string or array of strings\n", name, position + 1);
    return nullptr;
  }
  const RefDynamicArrayOfRValue* array = arg.pArray;
  if (!array || !array->m_items) {
    g_ReleaseConsole->Output("%s: array parameter %d invalid\n", name, position + 1);
    return nullptr;
  }
  int32_t n = 0;
  for (int32_t i = 0; i < array->m_length; ++i)
    if (array->m_items[i].Kind() == VALUE_STRING) ++n;
  if (n == 0) return nullptr;
  const char** list = static_cast<const char**>(MEM_ALLOC(sizeof(char*) * size_t(n)));
  for (int32_t i = 0; i < array->m_length; ++i) {
    if (array->m_items[i].Kind() != VALUE_STRING) continue;
    const char* text = RValue_GetString(&array->m_items[i]);
    list[(*count)++] = text ? text : "";
  }
  return list;
}
