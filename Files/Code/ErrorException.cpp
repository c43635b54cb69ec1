// The script-visible exception object of an engine error.
#include <cstring>
#include <memory>

#include "Files/Code/Error.h"
#include "Files/Code/QBObject.h"

namespace {

// Until script objects carry named properties, the exception object keeps
// its texts in fields of its own.
class ExceptionObject final : public QBObjectBase {
 public:
  ExceptionObject() : QBObjectBase(0, VALUE_UNSET) { m_class = "QBTSLException"; }
  std::string message, longMessage, script;
  int32_t line = 0;
  std::vector<std::string> stack;
};

std::vector<std::unique_ptr<ExceptionObject>> s_objects;

}  // namespace

void Error_BuildExceptionObject(RValue* out, CInstance*, CInstance*, const char* message, const char* longMessage,
                                const char* script, int32_t line, const char* const* stack, int32_t stackCount) {
  auto object = std::make_unique<ExceptionObject>();
  object->message = message ? message : "";
  object->longMessage = longMessage ? longMessage : "";
  object->script = script ? script : "";
  object->line = line;
  for (int32_t i = 0; i < stackCount; ++i) object->stack.emplace_back(stack[i] ? stack[i] : "");
  out->pObj = object.get();
  out->flags = 0;
  out->kind = VALUE_OBJECT;
  s_objects.push_back(std::move(object));
}

bool Error_ReadExceptionObject(const RValue& value, std::string* longMessage, std::vector<std::string>* stack) {
  if (value.Kind() != VALUE_OBJECT || !value.pObj || !value.pObj->m_class ||
      std::strcmp(value.pObj->m_class, "QBTSLException") != 0)
    return false;
  auto* object = dynamic_cast<ExceptionObject*>(value.pObj);
  if (!object) return false;
  if (longMessage) *longMessage = object->longMessage;
  if (stack) *stack = object->stack;
  return true;
}
