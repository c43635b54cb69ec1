// The method members of the math family: method values (made by the script
// object library) bound to an instance or a struct, and what they name.
#include <cstring>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Code.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Function/Function_MathMembers.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Method.h"
#include "Files/Script/Script.h"

namespace math_family {
namespace {

// The one target whose failed lookup stays silent in F_method; other unmatched targets report an
// error.
constexpr int32_t kNoTargetReport = -16;

}  // namespace

TESSARO_BUILTIN(F_method) {
  // The self to bind.
  QBObjectBase* bound = nullptr;
  const RValue& s = args[0];
  if (s.Kind() == VALUE_OBJECT) {
    bound = s.pObj;
  } else if (s.Kind() != VALUE_UNDEFINED) {
    const int32_t target = Arg_GetInt32(args, 0);
    // Index 0 asks for the first match, so a target that names several instances binds just one.
    bound = Instance_FindNth(self, other, target, 0);
    if (!bound) {
      if (target != kNoTargetReport) Error_Report("Unable to find instance for id %d", target);
      return;
    }
  }

  JS_MakeMethod(result, bound, &args[1]);
}

TESSARO_BUILTIN(F_method_get_index) {
  if (!JS_IsCallable(&args[0])) return;
  const CScriptRef* ref = static_cast<const CScriptRef*>(args[0].pObj);
  // A script takes precedence over a built-in: once a script is present, the built-in table is
  // never searched, even if no script matches.
  if (const CScript* script = static_cast<const CScript*>(ref->m_callScript)) {
    for (int32_t i = Script_GetCount() - 1; i >= 0; --i) {
      const CScript* s = Script_Get(i);
      if (!s) continue;
      // Two script objects can share one compiled function, so that counts as a match too. The
      // null test stops scripts without a function from matching each other.
      const bool sameFunction = s->m_compiled && script->m_compiled && s->m_compiled->function &&
                                s->m_compiled->function == script->m_compiled->function;
      // The offset keeps script numbers apart from built-in ones, which are returned as plain row
      // indices. The search runs downward, so the highest matching index wins.
      if (s == script || sameFunction) return RValue_SetReal(result, FUNCTION_ID_SCRIPT + i);
    }
    return;
  }
  if (ref->m_callBuiltin) {
    for (int32_t i = Function_GetCount() - 1; i >= 0; --i)
      if (Function_GetRow(i)->routine == ref->m_callBuiltin) return RValue_SetReal(result, i);
  }
}

TESSARO_BUILTIN(F_method_get_self) {
  if (!JS_IsCallable(&args[0])) return;
  const CScriptRef* ref = static_cast<const CScriptRef*>(args[0].pObj);
  if (ref->m_boundSelf.Kind() != VALUE_OBJECT || !ref->m_boundSelf.pObj) return;
  const QBObjectBase* bound = ref->m_boundSelf.pObj;
  // Instances are known to scripts by id, so the id is returned; a struct has to be handed back as
  // the object.
  if (bound->m_kind == OBJECT_KIND_INSTANCE) return RValue_SetReal(result, static_cast<const CInstance*>(bound)->m_id);
  RValue_Copy(result, &ref->m_boundSelf);
}

}  // namespace math_family
