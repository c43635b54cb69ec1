// The animation curve rows of the resource family: curves made and destroyed
// by scripts, lookups by index, object and channel name, new channels and
// points, and the evaluation of a channel.
#include <cstring>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_ResourceRows.h"
#include "Files/TimeLine/AnimCurve.h"

namespace {

// Script built-ins that make, destroy, find and sample animation curves. A curve argument is
// either an object, accepted by its kind tag, or an id looked up in g_AnimCurveManager. Routines
// that can fail store a default result first, so an early error return still leaves a defined
// answer. Channels and points are created on their own, outside the manager. The table at the end
// ties script names to the routines, and Resource_RegisterAnimCurveRows hands it to the resource
// family.
bool IsObject(const RValue& v) { return v.Kind() == VALUE_OBJECT; }

// The curve an object argument holds, or null when it holds something else.
CAnimCurve* CurveObject(const RValue& v) {
  // The caller must have checked IsObject, since pObj is read here without a look at the value's
  // kind. The tag test is what makes the downcast below valid.
  if (!v.pObj || v.pObj->m_kind != OBJECT_KIND_ANIMCURVE) return nullptr;
  return static_cast<CAnimCurve*>(v.pObj);
}

void SetObjectResult(RValue* result, QBObjectBase* object) { Sequence_SetObject(result, object); }

TESSARO_BUILTIN(F_AnimCurveCreate) {
  RValue_SetReal(result, -1.0);
  CAnimCurve* c = g_AnimCurveManager.Add();
  if (!c) return Error_Report("animcurve_create() - could not create new curve");
  SetObjectResult(result, c);
}

TESSARO_BUILTIN(F_AnimCurveDestroy) {
  RValue_SetReal(result, -1.0);
  if (argc != 1) return Error_Report("animcurve_destroy() - requires a curve ID or object");
  // An object of the wrong kind and an unknown id both come out as null and share one error.
  CAnimCurve* c = IsObject(args[0]) ? CurveObject(args[0]) : g_AnimCurveManager.GetCurve(Arg_GetInt32(args, 0));
  if (!c) return Error_Report("animcurve_destroy() - specified curve not valid");
  if (c->fromData) return Error_Report("animcurve_destroy() - can't delete a curve created in the IDE");
  // The result stays -1 after a successful removal too.
  g_AnimCurveManager.Remove(c);
}

TESSARO_BUILTIN(F_AnimCurveExists) {
  RValue_SetReal(result, -1.0);
  if (argc != 1) return Error_Report("animcurve_exists() - requires an animcurve ID or struct");
  bool exists;
  if (IsObject(args[0])) {
    CAnimCurve* c = CurveObject(args[0]);
    // Being of the curve kind is not enough: the manager must also know the object.
    exists = c && g_AnimCurveManager.Exists(c);
  } else {
    exists = g_AnimCurveManager.GetCurve(Arg_GetInt32(args, 0)) != nullptr;
  }
  RValue_SetReal(result, exists ? 1.0 : 0.0);
}

TESSARO_BUILTIN(F_AnimCurveGet) {
  RValue_SetReal(result, -1.0);
  if (argc != 1) return Error_Report("animcurve_get() - requires a curve ID");
  CAnimCurve* c = IsObject(args[0]) ? CurveObject(args[0]) : g_AnimCurveManager.GetCurve(Arg_GetInt32(args, 0));
  if (!c) return Error_Report("animcurve_get() - specified curve not valid");
  SetObjectResult(result, c);
}

TESSARO_BUILTIN(F_AnimCurveGetChannel) {
  RValue_SetReal(result, -1.0);
  if (argc != 2) return Error_Report("animcurve_get_channel() - wrong number of arguments");
  // Here the first argument must be a real or an object, whereas destroy, exists and get pass
  // whatever is not an object to the integer conversion.
  const uint32_t k0 = args[0].Kind(), k1 = args[1].Kind();
  if (k0 != VALUE_REAL && k0 != VALUE_OBJECT)
    return Error_Report("animcurve_get_channel() - first parameter must be either curve ID or curve object");
  if (k1 != VALUE_REAL && k1 != VALUE_STRING)
    return Error_Report(
        "animcurve_get_channel() - second parameter must be either channel index or channel name");
  CAnimCurve* c;
  if (k0 == VALUE_OBJECT) {
    c = CurveObject(args[0]);
    if (!c)
      return Error_Report(
          "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
  } else {
    c = g_AnimCurveManager.GetCurve(Arg_GetInt32(args, 0));
    // An unknown id returns -1 without an error, unlike a bad object above. An unknown channel
    // name below is just as quiet.
    if (!c) return;
  }
  int32_t index;
  if (k1 == VALUE_STRING) {
    const char* name = RValue_GetString(&args[1]);
    index = -1;
    // The loop ends at the first match, so the lowest index wins: with channels "x", "y", "y", the
    // name "y" gives 1. Null and unnamed channels are skipped.
    for (int32_t i = 0; i < c->channelCount && index < 0; ++i)
      if (c->channels[i] && c->channels[i]->name && name && std::strcmp(c->channels[i]->name, name) == 0) index = i;
    if (index < 0) return;
  } else {
    index = Arg_GetInt32(args, 1);
  }
  // With 3 channels the indices 0 to 2 pass. A slot in range may still be null, hence the next
  // test.
  if (index < 0 || index >= c->channelCount)
    return Error_Report("animcurve_get_channel() - specified channel index out of range");
  if (!c->channels[index]) return Error_Report("animcurve_get_channel() - specified channel is invalid");
  SetObjectResult(result, c->channels[index]);
}

TESSARO_BUILTIN(F_AnimCurveChannelNew) { SetObjectResult(result, new CAnimCurveChannel()); }

TESSARO_BUILTIN(F_AnimCurvePointNew) { SetObjectResult(result, new CCurvePoint()); }

TESSARO_BUILTIN(F_AnimCurveChannelEvaluate) {
  // Failures here answer 0, not the -1 of the lookups.
  RValue_SetReal(result, 0.0);
  if (argc != 2) return Error_Report("animcurvechannel_evaluate() - wrong number of arguments");
  if (!IsObject(args[0]) || !args[0].pObj || args[0].pObj->m_kind != OBJECT_KIND_ANIMCURVE_CHANNEL)
    return Error_Report("animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
  CAnimCurveChannel* ch = static_cast<CAnimCurveChannel*>(args[0].pObj);
  RValue_SetReal(result, double(ch->Evaluate(Arg_GetFloat(args, 1))));
}

const ResourceRow kAnimCurveRows[] = {
    {"animcurve_create", F_AnimCurveCreate, 0},
    {"animcurve_destroy", F_AnimCurveDestroy, 1},
    {"animcurve_exists", F_AnimCurveExists, 1},
    {"animcurve_get", F_AnimCurveGet, 1},
    {"animcurve_get_channel", F_AnimCurveGetChannel, 2},
    {"animcurve_channel_new", F_AnimCurveChannelNew, 0},
    {"animcurve_channel_evaluate", F_AnimCurveChannelEvaluate, 2},
    {"animcurve_point_new", F_AnimCurvePointNew, 0},
};

}  // namespace

// The table is local to this file, so this function is how the rows get out.
void Resource_RegisterAnimCurveRows() { Resource_AddRows(kAnimCurveRows); }
