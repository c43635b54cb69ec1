// Function and method values (object kind 3) and their text form.
#include <cstring>

#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"

CScriptRef::CScriptRef() : QBObjectBase(0, VALUE_UNSET) {
  m_kind = OBJECT_KIND_SCRIPTREF;
  RValue_Init(&m_functionValue);
  RValue_Init(&m_boundSelf);
  ObjectTable_Add(this);
}

CScriptRef::~CScriptRef() {
  RValue_Free(&m_functionValue);
  RValue_Free(&m_boundSelf);
}

// A ref named foo gives "function foo"; with no name, or when self is null or an object of another
// kind, the text is just "function".
TESSARO_BUILTIN(CScriptRef_ToString) {
  TextBuffer text;
  text.Append("function");
  QBObjectBase* object = reinterpret_cast<QBObjectBase*>(self);
  // The kind is tested before the downcast, since only an object of kind 3 may be read as a
  // CScriptRef.
  if (object && object->m_kind == OBJECT_KIND_SCRIPTREF) {
    const char* name = static_cast<CScriptRef*>(object)->m_name;
    if (name) {
      text.Append(" ");
      text.Append(name);
    }
  }
  RValue_Free(result);
  RValue_SetUndefined(result);
  RValue_SetString(result, text.Text());
  text.Free();
}
