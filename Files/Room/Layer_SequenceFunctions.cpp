// The sequence element built-ins: create, destroy and move sequence elements,
// and read and steer the sequence instance each one plays.
#include "Files/Code/Function.h"
#include "Files/Room/Layer_FunctionRows.h"
#include "Files/TimeLine/Sequence_Main.h"

namespace layerfn {

namespace {

using Seq = CLayerSequenceElement;

// The element's instance, or null.
CSequenceInstance* InstanceArg(const RValue* args, int i) {
  // The element holds an instance id and not a pointer, so the manager is asked anew on each call.
  // An element whose instance is not found gives null as well.
  Seq* e = ElementArg<Seq>(args, i);
  return e ? g_SequenceManager.GetInstance(e->m_instanceId) : nullptr;
}

// Layer and sequence are both resolved before the element is made, so a failed lookup leaves no
// element behind. The result is what Layer_AddElement returns.
TESSARO_BUILTIN(F_LayerSequenceCreate) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 4, "layer_sequence_create")) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = room ? LayerArg(room, args, 0) : nullptr;
  if (!layer) return Error_Report("layer_sequence_create() - could not find specified layer in current room");
  CSequence* s = Sequence_GetFromValue(&args[3]);
  if (!s) return Error_Report("layer_sequence_create() - couldn't find specified sequence\n");
  Seq* e = Layer_NewSequenceElement();
  e->m_x = static_cast<float>(Arg_GetReal(args, 1));
  e->m_y = static_cast<float>(Arg_GetReal(args, 2));
  // Stores the index of the sequence, not the pointer, so later calls look the sequence up again
  // through the manager.
  e->m_sequenceIndex = s->index;
  SetReal(result, Layer_AddElement(room, layer, e, room == g_RunRoom));
}

// The instance event is performed before the removal, while the instance can still be found
// through its element. An element without an instance skips the event and is still removed.
TESSARO_BUILTIN(F_LayerSequenceDestroy) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 1, "layer_sequence_destroy")) return;
  CRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  if (CSequenceInstance* inst = InstanceArg(args, 0)) g_SequenceManager.PerformInstanceEvent(inst, 1, 0);
  Layer_RemoveElementById(room, Arg_GetInt32(args, 0), true, false);
}

TESSARO_BUILTIN(F_LayerSequenceExists) {
  SetReal(result, 0);
  if (!ArgsOk(argc, 2, "layer_sequence_exists")) return;
  CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
  if (!layer) return;
  // The search covers the given layer alone, and the kind test below makes the id of another sort
  // of element answer 0.
  CLayerElementBase* e = Layer_FindElementInLayer(layer, Arg_GetInt32(args, 1));
  if (e && e->m_kind == LAYER_ELEMENT_SEQUENCE) SetReal(result, 1);
}

// Writes the position on the element itself, so it works while the element has no sequence
// instance yet, unlike the head and speed setters below.
template <Name N, float Seq::*M>
TESSARO_BUILTIN(SequencePlace) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 2, N.text)) return;
  Seq* e = ElementArg<Seq>(args, 0);
  if (!e) {
    if (g_ReleaseConsole) g_ReleaseConsole->Output("%s() - invalid sequence element specified\n", N.text);
    return;
  }
  e->*M = Arg_GetFloat(args, 1);
}

// Keeps the head between 0 and the sequence length: with a length of 60, -5 becomes 0 and 75
// becomes 60. When the sequence is not found, just the lower limit applies.
TESSARO_BUILTIN(F_LayerSequenceHeadpos) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 2, "layer_sequence_headpos")) return;
  CSequenceInstance* inst = InstanceArg(args, 0);
  if (!inst) return;
  float pos = Arg_GetFloat(args, 1);
  if (pos < 0.0f) pos = 0.0f;
  if (CSequence* s = g_SequenceManager.GetSequence(inst->sequenceIndex))
    if (pos > s->length) pos = s->length;
  // Both positions get the same value, so the jump leaves no stretch between the previous and the
  // current head position.
  inst->headPosition = inst->previousHeadPosition = pos;
}

// Uses the sign alone: 0.25 gives 1 and -3 gives -1. A value of 0 leaves the direction as it was.
TESSARO_BUILTIN(F_LayerSequenceHeaddir) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 2, "layer_sequence_headdir")) return;
  CSequenceInstance* inst = InstanceArg(args, 0);
  if (!inst) return;
  const float d = Arg_GetFloat(args, 1);
  if (d > 0.0f) inst->headDirection = 1.0f;
  else if (d < 0.0f) inst->headDirection = -1.0f;
}

TESSARO_BUILTIN(F_LayerSequenceSpeedscale) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 2, "layer_sequence_speedscale")) return;
  if (CSequenceInstance* inst = InstanceArg(args, 0)) inst->speedScale = Arg_GetFloat(args, 1);
}

// A getter of the element's instance (or of its sequence): -1 before the
// check, then Default when something is missing.
enum class Read { kHeadpos, kHeaddir, kSpeedscale, kLength, kSequence, kInstance, kPaused, kFinished };
template <Name N, Read R, int Default>
TESSARO_BUILTIN(InstanceGet) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 1, N.text)) return;
  // From here a missing instance reads as Default. That is 1 for the head direction, the same as
  // playing forwards, and -1 in the other rows, so is_paused and is_finished can answer 1, 0 or
  // -1.
  SetReal(result, Default);
  CSequenceInstance* inst = InstanceArg(args, 0);
  if (!inst) return;
  CSequence* s = g_SequenceManager.GetSequence(inst->sequenceIndex);
  switch (R) {
    case Read::kHeadpos: return SetReal(result, inst->headPosition);
    case Read::kHeaddir: return SetReal(result, inst->headDirection);
    case Read::kSpeedscale: return SetReal(result, inst->speedScale);
    case Read::kLength:
      // The instance may exist while its sequence is not found; the Default written above then
      // stays.
      if (s) SetReal(result, s->length);
      return;
    case Read::kSequence:
      if (s) {
        RValue_Free(result);
        Sequence_SetObject(result, s);
      }
      return;
    case Read::kInstance:
      RValue_Free(result);
      return Sequence_SetObject(result, inst);
    case Read::kPaused: return SetReal(result, inst->paused ? 1 : 0);
    case Read::kFinished: return SetReal(result, inst->finished ? 1 : 0);
  }
}

TESSARO_BUILTIN(F_LayerSequencePause) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 1, "layer_sequence_pause")) return;
  SequenceInstance_Pause(InstanceArg(args, 0));
}

// Resuming a paused instance keeps its head position; the rewind below is for a finished one. With
// a length of 60, a finished instance restarts at 59 when it runs backwards and at 0 otherwise.
TESSARO_BUILTIN(F_LayerSequencePlay) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 1, "layer_sequence_play")) return;
  CSequenceInstance* inst = InstanceArg(args, 0);
  if (!inst) return;
  SequenceInstance_Unpause(inst);
  if (!inst->finished) return;
  inst->finished = false;
  if (inst->headDirection < 0.0f) {
    if (CSequence* s = g_SequenceManager.GetSequence(inst->sequenceIndex))
      inst->headPosition = inst->previousHeadPosition = s->length - 1.0f;
  } else {
    inst->headPosition = inst->previousHeadPosition = 0.0f;
  }
}

// The argument is a sequence index, not an element id. The ids in m_sequenceElements are resolved
// one by one; an id with no element is passed over, and the first element that uses the sequence
// ends the search.
TESSARO_BUILTIN(F_SequenceInstanceExists) {
  SetBool(result, false);
  if (!ArgsOk(argc, 1, "sequence_instance_exists")) return;
  CRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  const int32_t index = Arg_GetInt32(args, 0);
  for (int32_t id : room->m_sequenceElements) {
    CLayerElementBase* e = Layer_FindElement(room, id, nullptr);
    if (e && static_cast<Seq*>(e)->m_sequenceIndex == index) return SetBool(result, true);
  }
}

constexpr BuiltinRow kSequenceRows[] = {
    {"layer_sequence_create", &F_LayerSequenceCreate, 4},
    {"layer_sequence_destroy", &F_LayerSequenceDestroy, 1},
    {"layer_sequence_exists", &F_LayerSequenceExists, 2},
    {"layer_sequence_x", &SequencePlace<"layer_sequence_x", &Seq::m_x>, 2},
    {"layer_sequence_y", &SequencePlace<"layer_sequence_y", &Seq::m_y>, 2},
    {"layer_sequence_get_x", &ElementGet<"layer_sequence_get_x", &Seq::m_x, -1>, 1},
    {"layer_sequence_get_y", &ElementGet<"layer_sequence_get_y", &Seq::m_y, -1>, 1},
    {"layer_sequence_headpos", &F_LayerSequenceHeadpos, 2},
    {"layer_sequence_get_headpos", &InstanceGet<"layer_sequence_get_headpos", Read::kHeadpos, -1>, 1},
    {"layer_sequence_headdir", &F_LayerSequenceHeaddir, 2},
    {"layer_sequence_get_headdir", &InstanceGet<"layer_sequence_get_headdir", Read::kHeaddir, 1>, 1},
    {"layer_sequence_speedscale", &F_LayerSequenceSpeedscale, 2},
    {"layer_sequence_get_speedscale", &InstanceGet<"layer_sequence_get_speedscale", Read::kSpeedscale, -1>, 1},
    {"layer_sequence_get_length", &InstanceGet<"layer_sequence_get_length", Read::kLength, -1>, 1},
    {"layer_sequence_get_sequence", &InstanceGet<"layer_sequence_get_sequence", Read::kSequence, -1>, 1},
    {"layer_sequence_get_instance", &InstanceGet<"layer_sequence_get_instance", Read::kInstance, -1>, 1},
    {"layer_sequence_pause", &F_LayerSequencePause, 1},
    {"layer_sequence_play", &F_LayerSequencePlay, 1},
    {"layer_sequence_is_paused", &InstanceGet<"layer_sequence_is_paused", Read::kPaused, -1>, 1},
    {"layer_sequence_is_finished", &InstanceGet<"layer_sequence_is_finished", Read::kFinished, -1>, 1},
    {"sequence_instance_exists", &F_SequenceInstanceExists, 1},
};

}  // namespace

void SequenceRows_Add() { Function_AddRows(kSequenceRows); }

}  // namespace layerfn
