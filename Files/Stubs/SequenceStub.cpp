// Stand-in for sequence playback: the SEQN chunk and the sequences that
// sprite records embed are not read, so no sequence exists, instances do
// not play and their events run nothing; the sequence and instance tables
// hold only what tests put there through SequenceStub.h.
#include <map>

#include "Files/Code/GC.h"
#include "Files/Stubs/SequenceStub.h"
#include "Files/Stubs/StandIn.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Files/TimeLine/Sequence_SpriteRecord.h"

namespace {

constinit StandIn s_standIn("Sequences");

struct Played {
  CSequenceInstance* instance = nullptr;
  std::map<int32_t, int32_t> eventsRun;  // by event type
};

int32_t s_nextId = 0;
bool s_refuse = false;

std::map<int32_t, Played>& Instances() {
  static std::map<int32_t, Played> instances;
  return instances;
}

std::map<int32_t, CSequence*>& Sequences() {
  static std::map<int32_t, CSequence*> sequences;
  return sequences;
}

// The tables keep their objects alive through the object container.
void Release(QBObjectBase* o) {
  GCObjectContainer_Remove(o);
  delete o;
}

}  // namespace

CSequenceInstance* CSequenceManager::AddInstance() {
  s_standIn.Missing();
  if (Sequences().empty() || s_refuse) return nullptr;
  CSequenceInstance* inst = new CSequenceInstance();
  inst->id = s_nextId++;
  GCObjectContainer_Add(inst);
  Instances()[inst->id].instance = inst;
  return inst;
}

void CSequenceManager::FreeInstance(CSequenceInstance* instance) {
  if (!instance) return;
  auto it = Instances().find(instance->id);
  if (it == Instances().end()) return;
  Instances().erase(it);
  Release(instance);
}

CSequenceInstance* CSequenceManager::GetInstance(int32_t id) {
  auto it = Instances().find(id);
  return it == Instances().end() ? nullptr : it->second.instance;
}

CSequence* CSequenceManager::GetSequence(int32_t index) {
  auto it = Sequences().find(index);
  return it == Sequences().end() ? nullptr : it->second;
}

void CSequenceManager::PerformInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t) {
  if (!instance) return;
  auto it = Instances().find(instance->id);
  if (it != Instances().end()) it->second.eventsRun[type]++;
}

void CSequenceManager::PerformEvent(CRoom*, int32_t, int32_t) { s_standIn.Missing(); }
void CSequenceManager::Update(CRoom*) { s_standIn.Missing(); }

void CSequenceManager::Clear() {
  for (auto& [id, played] : Instances()) Release(played.instance);
  Instances().clear();
  for (auto& [index, sequence] : Sequences()) Release(sequence);
  Sequences().clear();
  s_nextId = 0;
}

bool Sequence_Load(uint8_t*, uint32_t, uint8_t*) { return s_standIn.IgnoreChunk("SEQN"); }
// No sequence was read, so none has event scripts to bind.
bool Sequence_BindEventScripts() { return true; }

// No sequence record is read, so a sprite that embeds one keeps its record's
// origin.
CSequence* Sequence_ReadRecord(uint32_t) {
  s_standIn.Missing();
  return nullptr;
}
void Sequence_GetOrigin(const CSequence*, float* x, float* y) { *x = *y = 0.0f; }
void Sequence_FreeEmbedded(CSequence*) {}

void SequenceStub_SetCount(int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (!Sequences().count(i)) {
      CSequence* s = new CSequence();
      s->index = i;
      GCObjectContainer_Add(s);
      Sequences()[i] = s;
    }
  for (auto it = Sequences().begin(); it != Sequences().end();) {
    if (it->first >= count) {
      Release(it->second);
      it = Sequences().erase(it);
    } else {
      ++it;
    }
  }
}
void SequenceStub_RefuseInstances(bool refuse) { s_refuse = refuse; }
int32_t SequenceStub_LiveInstances() { return static_cast<int32_t>(Instances().size()); }
int32_t SequenceStub_EventsRun(int32_t instanceId, int32_t type) {
  auto it = Instances().find(instanceId);
  if (it == Instances().end()) return 0;
  auto e = it->second.eventsRun.find(type);
  return e == it->second.eventsRun.end() ? 0 : e->second;
}
void SequenceStub_Reset() {
  g_SequenceManager.Clear();
  s_refuse = false;
}
