// The script-visible exception object of an engine error.
#include <cstring>

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"

namespace {

// A missing value, a value of another kind and a null string all give "", so the result can go
// straight into a std::string, which must not be built from null.
const char* TextOf(const RValue* v) {
  const char* s = (v && v->Kind() == VALUE_STRING) ? RValue_GetString(v) : nullptr;
  return s ? s : "";
}

// The own properties, in the order they are set.
constexpr const char* kPropertyNames[] = {"message", "longMessage", "script", "line", "stacktrace"};
// Attributes of the own properties, as script-made variables have them.
constexpr uint32_t kPropertyAttributes = 7;
// Attributes of the prototype's "toString" method.
constexpr uint32_t kMethodAttributes = 6;

// "toString" of the exception prototype: "{ name : value, ... }" over the own properties.
TESSARO_BUILTIN(Exception_ToString) {
  // self is read as the exception object the method was called on. With no object, or none of the
  // listed properties, the text is "{  }".
  auto* object = reinterpret_cast<QBObjectBase*>(self);
  TextBuffer text;
  text.Append("{ ");
  bool first = true;
  if (object) {
    for (const char* name : kPropertyNames) {
      RValue* v = object->FindValue(name);
      // A property that is not found is left out along with its separator: message "m" and script
      // "s" alone give "{ message : m, script : s }".
      if (!v) continue;
      if (!first) text.Append(", ");
      first = false;
      text.Append(name);
      text.Append(" : ");
      if (v->Kind() == VALUE_UNSET) text.Append("undefined");
      else RValue_ToText(&text, v);
    }
  }
  text.Append(" }");
  RValue_Clear(result);
  RValue_SetString(result, text.Text());
  // Freed only after RValue_SetString has read the buffer.
  text.Free();
}

// Called for each exception object, so prototypes are not shared between them. A null m_prototype
// ends the chain here.
QBObjectBase* NewPrototype() {
  QBObjectBase* proto = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  proto->m_class = "[[QBTSLException]]";
  proto->m_prototype = nullptr;
  // Nothing else refers to proto yet, so it is rooted while the method object and its property are
  // allocated.
  GCRootScope root(proto);
  auto* toString = new CScriptRef();
  toString->m_callBuiltin = &Exception_ToString;
  toString->m_name = "toString";
  proto->AddObject("toString", toString, kMethodAttributes);
  return proto;
}

}  // namespace

void Error_BuildExceptionObject(RValue* out, CInstance*, CInstance*, const char* message, const char* longMessage,
                                const char* script, int32_t line, const char* const* stack, int32_t stackCount) {
  QBObjectBase* object = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  // Error_ReadExceptionObject recognises exceptions by exactly this text, so the two must change
  // together. The prototype's bracketed class name does not match it.
  object->m_class = "QBTSLException";
  // Has to precede NewPrototype, whose allocations could otherwise let the collector take the new
  // object.
  GCRootScope root(object);
  object->m_prototype = NewPrototype();
  // The prototype is stored directly into the field, so the collector is told of the new link by
  // hand.
  GC_WriteBarrier(object, object->m_prototype);

  object->AddString("message", message ? message : "", kPropertyAttributes);
  object->AddString("longMessage", longMessage ? longMessage : "", kPropertyAttributes);
  object->AddString("script", script ? script : "", kPropertyAttributes);
  object->AddReal("line", double(line), kPropertyAttributes);

  RValue lines;
  RValue_SetUndefined(&lines);
  lines.pArray = Array_Create();
  lines.kind = VALUE_ARRAY;
  // With a count of 0 or less the array stays empty and stack is not read, so it may then be null.
  if (stackCount > 0) Array_Resize(lines.pArray, stackCount);
  for (int32_t i = 0; i < stackCount; ++i) RValue_SetString(&lines.pArray->m_items[i], stack[i] ? stack[i] : "");
  object->AddRValue("stacktrace", &lines, kPropertyAttributes);
  // Drops the local hold on the array once the property has been added.
  RValue_Clear(&lines);

  // The old contents of out are overwritten without being cleared, so it must not arrive holding a
  // value that needs releasing; the QBTSLException constructor passes an undefined one.
  out->v64 = 0;
  out->pObj = object;
  out->flags = 0;
  out->kind = VALUE_OBJECT;
}

// Either output pointer may be null to skip that part, and a false result leaves both outputs
// untouched.
bool Error_ReadExceptionObject(const RValue& value, std::string* longMessage, std::vector<std::string>* stack) {
  if (value.Kind() != VALUE_OBJECT || !value.pObj || !value.pObj->m_class ||
      std::strcmp(value.pObj->m_class, "QBTSLException") != 0)
    return false;
  QBObjectBase* object = value.pObj;
  if (longMessage) {
    RValue* v = object->FindValue("longMessage");
    *longMessage = TextOf(v);
  }
  if (stack) {
    // Emptied first, so an exception whose stacktrace is missing or not an array yields an empty
    // list and not the caller's old entries.
    stack->clear();
    RValue* v = object->FindValue("stacktrace");
    if (v && v->Kind() == VALUE_ARRAY && v->pArray) {
      for (int32_t i = 0; i < v->pArray->m_length; ++i) {
        const RValue& e = v->pArray->m_items[i];
        // A non-string element prints as an empty line.
        stack->emplace_back(TextOf(&e));
      }
    }
  }
  return true;
}
